// Parse and pretty-write throughput of the JSON kit over about 1 MB of guide
// and step documents, measured beside RapidJSON (its DOM and PrettyWriter,
// the fastest of the common C++ readers) and nlohmann-json in the same run,
// each on one thread, their repetitions interleaved. The closing lines print
// our throughput as a multiple of theirs.
//
// RapidJSON runs twice: with its default flags, and with what our reader
// always does (UTF-8 validated, numbers read to full precision). The goals
// are against the default flags.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/json/writer.h"
#include "rapidjson/document.h"
#include "rapidjson/prettywriter.h"
#include "rapidjson/stringbuffer.h"
#include "ratio_reporter.h"

namespace {

using pavix::json::Writer;

// The prefix followed by the number in decimal.
std::string numbered(std::string_view prefix, int number) {
    std::string out(prefix);
    out += std::to_string(number);
    return out;
}

class CorpusMaker {
public:
    std::vector<std::string> make(std::size_t target_bytes) {
        std::vector<std::string> documents;
        std::size_t total = 0;
        while (total < target_bytes) {
            documents.push_back(guide());
            total += documents.back().size();
            const int steps = 5 + pick(20);
            for (int i = 0; i < steps && total < target_bytes; ++i) {
                documents.push_back(step(i));
                total += documents.back().size();
            }
        }
        return documents;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double percent() { return std::round(std::uniform_real_distribution<double>(0, 100)(rng_) * 1000) / 1000; }

    std::string words(int count) {
        static const char* kWords[] = {"Open",       "the",       "Settings",    "window",         "and",
                                       "click",      "Save",      "Édition",     "Datei",          "ファイル",
                                       "report",     "→",         "customer",    "invoice",        "select",
                                       "\"quoted\"", "tab\there", "line\nbreak", "C:\\Users\\ada", "🙂"};
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i) out += ' ';
            out += kWords[pick(static_cast<int>(std::size(kWords)))];
        }
        return out;
    }

    void rich_doc(Writer& w) {
        w.begin_object().key("type").string("doc").key("content").begin_array();
        const int paragraphs = 1 + pick(3);
        for (int p = 0; p < paragraphs; ++p) {
            w.begin_object().key("type").string("paragraph").key("content").begin_array();
            const int runs = 1 + pick(4);
            for (int r = 0; r < runs; ++r) {
                w.begin_object().key("type").string("text");
                if (pick(3) == 0) {
                    w.key("marks").begin_array().begin_object().key("type").string(pick(2) ? "bold" : "italic");
                    w.end_object().end_array();
                }
                w.key("text").string(words(3 + pick(12))).end_object();
            }
            w.end_array().end_object();
        }
        w.end_array().end_object();
    }

    std::string guide() {
        std::string out;
        Writer w(out);
        w.begin_object();
        w.key("id").string(numbered("g", pick(1'000'000)));
        w.key("title").string(words(4 + pick(6)));
        w.key("description").string(words(10 + pick(30)));
        w.key("intro");
        rich_doc(w);
        w.key("outro").null();
        w.key("brandProfileId").null();
        w.key("tags").begin_array().string("finance").string("onboarding").end_array();
        w.key("owner").string("Ada Lovelace").key("reviewBy").null();
        w.key("createdAt").string("2024-05-01T09:30:00.250Z").key("createdBy").string("Ada Lovelace");
        w.key("updatedAt").string("2024-05-02T10:00:00.000Z").key("updatedBy").string("Ada Lovelace");
        w.key("formatVersion").integer(1);
        w.end_object();
        return out;
    }

    std::string step(int index) {
        std::string out;
        Writer w(out);
        w.begin_object();
        w.key("id").string(numbered("s", pick(1'000'000)));
        w.key("sortKey").string(numbered("a", index));
        w.key("kind").string("interaction").key("action").string("click");
        w.key("actionText").string(words(5 + pick(8)));
        w.key("textParts").begin_object().key("verb").string("Click").key("target").string(words(2));
        w.key("kind").string("button").end_object();
        w.key("showValue").boolean(false).key("textEdited").boolean(pick(2) == 0);
        w.key("notes");
        if (pick(2)) {
            rich_doc(w);
        } else {
            w.null();
        }
        w.key("altText").null();
        w.key("context").begin_object().key("app").string("Excel").key("windowTitle").string(words(4)).end_object();
        w.key("target").begin_object();
        w.key("ancestors").begin_array();
        for (int i = 0; i < 3 + pick(5); ++i) {
            w.begin_object().key("controlType").string("Pane").key("name").string(words(2)).end_object();
        }
        w.end_array();
        w.key("automationId").string(numbered("btn", pick(10000)));
        w.key("bounds").begin_object().key("bottom").integer(pick(2000)).key("left").integer(-pick(1000));
        w.key("right").integer(pick(3000)).key("top").integer(pick(1000)).end_object();
        w.key("className").string("Button").key("controlType").string("Button").key("isPassword").boolean(false);
        w.key("name").string(words(3)).end_object();
        w.key("media").begin_object().key("id").string(numbered("m", pick(100000)));
        w.key("width").integer(1920).key("height").integer(1080).key("scale").f64(1.25);
        w.key("captureRect").begin_array().integer(0).integer(0).integer(1920).integer(1080).end_array().end_object();
        w.key("highlight").begin_object().key("shape").string("box").key("x").f64(percent()).key("y").f64(percent());
        w.key("w").f64(percent() / 10).key("h").f64(percent() / 20).end_object();
        w.key("crop").null();
        w.key("redactions").begin_array();
        for (int i = 0; i < pick(4); ++i) {
            w.begin_object().key("x").f64(percent()).key("y").f64(percent()).key("w").f64(5.5).key("h").f64(2.0);
            w.key("source").string("manual").end_object();
        }
        w.end_array();
        w.key("annotations").begin_array().end_array().key("block").null();
        w.key("capturedAt").string("2024-05-01T09:30:00.250Z").key("updatedAt").string("2024-05-01T09:31:00.000Z");
        w.key("updatedBy").string("Ada Lovelace").key("formatVersion").integer(1);
        w.end_object();
        return out;
    }

    std::mt19937 rng_{42};
};

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> documents = CorpusMaker().make(1 << 20);
    return documents;
}

std::int64_t corpus_bytes() {
    std::int64_t total = 0;
    for (const auto& d : corpus()) total += static_cast<std::int64_t>(d.size());
    return total;
}

void BM_ParsePavix(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& d : corpus()) {
            auto value = pavix::json::parse_json_value(d);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

template <unsigned Flags>
void parse_rapidjson(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& d : corpus()) {
            rapidjson::Document value;
            value.Parse<Flags>(d.data(), d.size());
            if (value.HasParseError()) state.SkipWithError("RapidJSON refused the corpus");
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_ParseRapidJson(benchmark::State& state) { parse_rapidjson<rapidjson::kParseDefaultFlags>(state); }
void BM_ParseRapidJsonChecked(benchmark::State& state) {
    parse_rapidjson<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag>(state);
}

void BM_ParseNlohmann(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& d : corpus()) {
            auto value = nlohmann::json::parse(d);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_PrettyWritePavix(benchmark::State& state) {
    std::vector<pavix::json::Value> values;
    for (const auto& d : corpus()) values.push_back(*pavix::json::parse_json_value(d));
    for (auto _ : state) {
        for (const auto& v : values) {
            std::string out;
            pavix::json::write_json_value_pretty(v, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_PrettyWriteRapidJson(benchmark::State& state) {
    std::vector<std::unique_ptr<rapidjson::Document>> values;
    for (const auto& d : corpus()) {
        values.push_back(std::make_unique<rapidjson::Document>());
        values.back()->Parse(d.data(), d.size());
    }
    for (auto _ : state) {
        for (const auto& v : values) {
            rapidjson::StringBuffer out;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
            writer.SetIndent(' ', 2);
            v->Accept(writer);
            benchmark::DoNotOptimize(out.GetString());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_PrettyWriteNlohmann(benchmark::State& state) {
    std::vector<nlohmann::json> values;
    for (const auto& d : corpus()) values.push_back(nlohmann::json::parse(d));
    for (auto _ : state) {
        for (const auto& v : values) {
            std::string out = v.dump(2);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ParsePavix)->Apply(settings);
BENCHMARK(BM_ParseRapidJson)->Apply(settings);
BENCHMARK(BM_ParseRapidJsonChecked)->Apply(settings);
BENCHMARK(BM_ParseNlohmann)->Apply(settings);
BENCHMARK(BM_PrettyWritePavix)->Apply(settings);
BENCHMARK(BM_PrettyWriteRapidJson)->Apply(settings);
BENCHMARK(BM_PrettyWriteNlohmann)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf("corpus: %zu documents, %lld bytes\n", corpus().size(), static_cast<long long>(corpus_bytes()));
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto print = [&](const char* what, const std::string& ours, const std::string& theirs, const char* whose,
                           double goal) {
        if (const auto speed = reporter.ratio(theirs, ours)) {
            if (goal > 0) {
                std::printf("%s: %.2fx the throughput of %s (1 thread each; goal: at least %.2fx)\n", what, *speed,
                            whose, goal);
            } else {
                std::printf("%s: %.2fx the throughput of %s (1 thread each)\n", what, *speed, whose);
            }
        }
    };
    print("parse", "BM_ParsePavix", "BM_ParseRapidJson", "RapidJSON", 0.6);
    print("parse", "BM_ParsePavix", "BM_ParseRapidJsonChecked", "RapidJSON validating UTF-8, full precision", 0);
    print("parse", "BM_ParsePavix", "BM_ParseNlohmann", "nlohmann-json", 0);
    print("pretty write", "BM_PrettyWritePavix", "BM_PrettyWriteRapidJson", "RapidJSON", 1.0);
    print("pretty write", "BM_PrettyWritePavix", "BM_PrettyWriteNlohmann", "nlohmann-json", 0);
    pavix::bench::finish();
    return 0;
}
