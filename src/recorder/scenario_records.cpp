#include "recorder/scenario_records.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"

namespace pavix::app {

namespace {

namespace fs = std::filesystem;

std::string shown(const json::Value* value) { return value ? json::to_json_compact(*value) : "nothing"; }

// The last component of an executable's path.
std::string_view file_name(std::string_view path) {
    const auto at = path.find_last_of("\\/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool counts_as_step(std::string_view kind) { return kind != "double" && kind != "state"; }

// One expected record against the record of entry `number`; adds what differs.
void compare_record(const json::Object& expected, const json::Value& record, std::size_t number,
                    std::optional<std::uint64_t> step, std::vector<std::string>& out) {
    const auto differs = [&](std::string_view what, const std::string& want, const std::string& got) {
        out.push_back("entry " + std::to_string(number) + ": " + std::string(what) + " is " + got + ", expected " +
                      want);
    };
    for (const auto& [key, want] : expected) {
        if (key == "step") {
            const std::string got = step ? std::to_string(*step) : "no step";
            if (json::to_json_compact(want) != got) differs("the step", json::to_json_compact(want), got);
        } else if (key == "element") {
            const json::Value* element = record.find("element");
            json::Value got = nullptr;
            if (element && !element->is_null()) {
                json::Object pair;
                for (const char* member : {"controlType", "name"})
                    if (const json::Value* v = element->find(member)) pair.insert_or_assign(member, *v);
                got = json::Value(std::move(pair));
            }
            if (got != want) differs("the element", shown(&want), shown(&got));
        } else if (key == "uia") {
            const json::Value* uia = record.find("uia");
            const json::Value* status = uia ? uia->find("status") : nullptr;
            if (!status || *status != want) differs("the lookup status", shown(&want), shown(status));
        } else if (key == "window" || key == "program") {
            const json::Value* window = record.find("window");
            const json::Value* member = window ? window->find(key == "window" ? "title" : "exe") : nullptr;
            json::Value got = member ? *member : json::Value(nullptr);
            if (key == "program" && member && member->as_str()) got = std::string(file_name(*member->as_str()));
            if (!member || got != want)
                differs(key == "window" ? "the window" : "the program", shown(&want), shown(&got));
        } else {
            const json::Value* got = record.find(key);
            if (!got || *got != want) differs(key, shown(&want), shown(got));
        }
    }
}

}  // namespace

std::expected<ScenarioExpectation, std::string> read_scenario_expectation(std::string_view scenario_json) {
    const auto scenario = json::parse_json_value(scenario_json);
    if (!scenario) return std::unexpected("the scenario is not JSON: " + scenario.error().to_string());
    const json::Value* expect = scenario->find("expect");
    if (!expect || !expect->as_object()) return std::unexpected("the scenario expects nothing (no \"expect\" object)");
    ScenarioExpectation out;
    const json::Value* records = expect->find("records");
    if (!records || !records->as_array()) return std::unexpected("\"expect\" has no \"records\" list");
    for (const json::Value& record : *records->as_array()) {
        const json::Value* kind = record.find("kind");
        if (!record.as_object() || !kind || !kind->as_str())
            return std::unexpected("an expected record without \"kind\": " + json::to_json_compact(record));
        out.records.push_back(record);
    }
    if (const json::Value* absent = expect->find("absent")) {
        if (!absent->as_array()) return std::unexpected("\"absent\" is not a list of texts");
        for (const json::Value& text : *absent->as_array()) {
            if (!text.as_str() || text.as_str()->empty()) return std::unexpected("\"absent\" is not a list of texts");
            out.absent.emplace_back(*text.as_str());
        }
    }
    return out;
}

std::vector<std::string> compare_scenario_records(const ScenarioExpectation& expected,
                                                  std::span<const std::string> facts) {
    std::vector<std::string> out;
    std::uint64_t steps = 0;
    const std::size_t both = std::min(expected.records.size(), facts.size());
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const auto envelope = json::parse_json_value(facts[i]);
        const json::Value* record = envelope ? envelope->find("record") : nullptr;
        const json::Value* kind = record ? record->find("kind") : nullptr;
        if (!kind || !kind->as_str()) {
            out.push_back("entry " + std::to_string(i + 1) + " is no record: " + facts[i]);
            continue;
        }
        std::optional<std::uint64_t> step;
        if (counts_as_step(*kind->as_str())) step = ++steps;
        if (i >= both) {
            out.push_back("entry " + std::to_string(i + 1) + " was not expected: " + json::to_json_compact(*record));
            continue;
        }
        compare_record(*expected.records[i].as_object(), *record, i + 1, step, out);
    }
    for (std::size_t i = both; i < expected.records.size(); ++i)
        out.push_back("entry " + std::to_string(i + 1) + " is missing: " + json::to_json_compact(expected.records[i]));
    return out;
}

std::vector<std::string> find_absent_texts(const ScenarioExpectation& expected, const fs::path& folder) {
    std::vector<std::string> out;
    if (expected.absent.empty()) return out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const std::string& text : expected.absent)
            if (bytes.find(text) != std::string::npos) out.push_back("\"" + text + "\" in " + it->path().string());
    }
    if (ec) out.push_back("the folder " + folder.string() + " could not be read: " + ec.message());
    return out;
}

}  // namespace pavix::app
