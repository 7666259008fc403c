#pragma once
// What a scenario file expects of the recording it plays. Its member
// "expect" lists every journal entry the recording must make, in order, and
// the texts that must appear in no file of the recording:
//
//   "expect": {
//     "records": [
//       {"kind": "click", "step": 1, "element": {"controlType": "Button", "name": "Save"},
//        "uia": "ok", "window": "notes.txt - Notepad", "program": "notepad.exe"},
//       {"kind": "double"},
//       {"kind": "typing", "step": 2, "element": null, "text": "hello", "approximate": false}
//     ],
//     "absent": ["hunter2"]
//   }
//
// Of an expected record: "kind" is the record's kind (always checked);
// "step" its number among the entries that count as steps (every kind but
// "double" and "state"; for those the member must be left out); "element"
// its element's control type and name, or null for a record without one;
// "uia" the status of its click's element lookup; "window" and "program"
// its window's title and the file name of its executable. Any other member
// must stand in the record exactly as given (say "text", "command" or
// "vkey"). Members an expected record leaves out are not checked.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/value.h"

namespace pavix::app {

struct ScenarioExpectation {
    json::Array records;
    std::vector<std::string> absent;
};

// The member "expect" of a scenario file's JSON text; an error names what
// is missing or wrong.
[[nodiscard]] std::expected<ScenarioExpectation, std::string> read_scenario_expectation(std::string_view scenario_json);

// What differs between the recording's facts (the journal entries as JSON,
// in order) and the expected records, one sentence each; empty when they
// agree.
[[nodiscard]] std::vector<std::string> compare_scenario_records(const ScenarioExpectation& expected,
                                                                std::span<const std::string> facts);

// The absent texts found in the files below `folder`, each as "<text>" in
// <file>; empty when none is there.
[[nodiscard]] std::vector<std::string> find_absent_texts(const ScenarioExpectation& expected,
                                                         const std::filesystem::path& folder);

}  // namespace pavix::app
