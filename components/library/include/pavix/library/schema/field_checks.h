#pragma once
// The primitives every document check shares: the id rule, text lengths in
// UTF-16 code units, the language-code rule, the format-version rule, and the
// forms in which a failed check becomes the one English message the user
// reads. A check stops at its first fault and answers that message; these
// primitives never fail and never log.
//
// Labels name the checked field ("the title", "step s1", "its de title");
// phrases describe the fault so that they read after a label ("has an invalid
// sort key"). Both are inserted as they stand: no capital, no full stop.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pavix::json {
class Value;
}

namespace pavix::library {

// The id rule for guides, steps, pictures, recordings, libraries, versions and
// bin entries: 1 to 128 bytes, each an ASCII letter, digit, "-" or "_". Works
// on bytes, so any non-ASCII character fails it.
[[nodiscard]] constexpr bool is_valid_id(std::string_view text) noexcept {
    if (text.empty() || text.size() > 128) return false;
    for (const char c : text) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Nothing when `text` has at most `limit` UTF-16 code units (a character
// beyond U+FFFF counts two); otherwise "{label} is longer than {limit}
// characters". Texts whose byte length is within the limit are not walked.
[[nodiscard]] std::optional<std::string> check_text_length(std::string_view label, std::string_view text,
                                                           std::size_t limit);

// Two or three ASCII letters, then at most two parts of "-" and 2 to 8 ASCII
// letters or digits ("en", "EN-us", "zh-Hant-TW", "de-1996"). Case is kept
// and not checked; "_" is no separator.
[[nodiscard]] bool is_valid_language_code(std::string_view text) noexcept;

enum class FormatVersion { current, newer, invalid };

// The "formatVersion" member of a package document, or nullptr when absent:
// the unsigned integer 1 is current, 2 or more newer; everything else (0, a
// sign, a fraction or exponent such as 1.0, a text, null) is invalid.
[[nodiscard]] FormatVersion classify_format_version(const json::Value* member) noexcept;

// The phrase for FormatVersion::invalid.
inline constexpr std::string_view kNoValidFormatVersion = "it has no valid formatVersion";
// A step whose id fails is_valid_id: it has no label yet.
inline constexpr std::string_view kStepHasInvalidId = "a step has an invalid id";
inline constexpr std::string_view kGuideHasInvalidId = "guide.json has an invalid id";

// The message forms, each filled left to right as its name's comment shows.
// "{} is longer than {} characters": label, limit.
[[nodiscard]] std::string longer_than_message(std::string_view label, std::size_t limit);
// "{} has the wrong type": label of a translated member.
[[nodiscard]] std::string wrong_type_message(std::string_view label);
// "{}: {}": label, the JSON reader's or writer's own message.
[[nodiscard]] std::string reader_message(std::string_view label, std::string_view message);
// "{} {}": label, phrase; the general join.
[[nodiscard]] std::string label_phrase(std::string_view label, std::string_view phrase);
// "step {}": the label of a step whose id passed is_valid_id.
[[nodiscard]] std::string step_label(std::string_view step_id);
// "its {} {}": language code, member name (its de title).
[[nodiscard]] std::string translated_label(std::string_view language, std::string_view member);
// "{} notes {}" and "{} text {}": step label, rich-text phrase.
[[nodiscard]] std::string step_notes_message(std::string_view step_label, std::string_view phrase);
[[nodiscard]] std::string step_text_message(std::string_view step_label, std::string_view phrase);
// "{} names an invalid image": step label.
[[nodiscard]] std::string invalid_image_message(std::string_view step_label);
// "a step: {}": the reader's message or kNoValidFormatVersion.
[[nodiscard]] std::string step_file_message(std::string_view message);
// A step file is named by the id of the step it holds and ".json". The id
// the name `file_name` gives: the part before ".json" (small letters) when
// it passes is_valid_id; nothing for any other name.
[[nodiscard]] std::optional<std::string_view> step_file_id(std::string_view file_name);
// "the step file {}.json holds a step with another id", filled with
// `file_id`, when `step_id` is not that id byte for byte; nothing when it is.
[[nodiscard]] std::optional<std::string> check_step_file_id(std::string_view file_id, std::string_view step_id);
// "guide.json: {}": the reader's message or a guide field's message.
[[nodiscard]] std::string guide_file_message(std::string_view message);
// "guide.json {}": a translations phrase.
[[nodiscard]] std::string guide_translations_message(std::string_view phrase);
// "the guide {} {}": "intro" or "outro", rich-text phrase.
[[nodiscard]] std::string guide_rich_text_message(std::string_view member, std::string_view phrase);
// "zuvpavix.json: {}": the reader's message or kNoValidFormatVersion.
[[nodiscard]] std::string manifest_message(std::string_view message);
// "This guide can't be exported because {}.": a document message.
[[nodiscard]] std::string export_refusal_message(std::string_view message);

}  // namespace pavix::library
