#include "pavix/library/schema/content_records.h"

#include <algorithm>

#include "pavix/base/utf.h"

namespace pavix::library {

namespace {

template <std::size_t N>
bool is_one_of(const std::string_view (&words)[N], std::string_view word) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

}  // namespace

const json::Record<StepContext>& json_record(std::type_identity<StepContext>) {
    static const json::Record<StepContext> record("StepContext",
                                                  {
                                                      json::member("app", &StepContext::app),
                                                      json::member("windowTitle", &StepContext::window_title),
                                                  });
    return record;
}

const json::Record<TextParts>& json_record(std::type_identity<TextParts>) {
    static const json::Record<TextParts> record(
        "TextParts", {
                         json::member("verb", &TextParts::verb),
                         json::member("target", &TextParts::target),
                         json::member("kind", &TextParts::kind),
                         json::member("value", &TextParts::value, {.output = json::Output::omit_when_absent}),
                     });
    return record;
}

const json::Vocabulary<BlockType>& json_vocabulary(std::type_identity<BlockType>) {
    static const json::Vocabulary<BlockType> words{
        {"header", BlockType::header},   {"text", BlockType::text},       {"tip", BlockType::tip},
        {"callout", BlockType::callout}, {"warning", BlockType::warning}, {"alert", BlockType::alert},
    };
    return words;
}

const json::Record<Block>& json_record(std::type_identity<Block>) {
    static const json::Record<Block> record("Block", {
                                                         json::member("type", &Block::type),
                                                         json::member("heading", &Block::heading),
                                                         json::member("body", &Block::body),
                                                     });
    return record;
}

const json::Record<Code>& json_record(std::type_identity<Code>) {
    static const json::Record<Code> record("Code",
                                           {
                                               json::member("text", &Code::text),
                                               json::member("language", &Code::language, {.read = &read_code_language}),
                                               json::member("output", &Code::output),
                                               json::member("outputShortened", &Code::output_shortened),
                                           });
    return record;
}

const json::Record<Naming>& json_record(std::type_identity<Naming>) {
    static const json::Record<Naming> record("Naming", {
                                                           json::member("name", &Naming::name),
                                                           json::member("kind", &Naming::kind),
                                                           json::member("source", &Naming::source),
                                                           json::member("needsReview", &Naming::needs_review),
                                                       });
    return record;
}

json::Read<StepContext> read_step_context(const json::Value& value) { return json::read_value<StepContext>(value); }

json::Read<TextParts> read_text_parts(const json::Value& value) { return json::read_value<TextParts>(value); }

json::Read<std::optional<Block>> read_block(const json::Value& value) {
    return json::read_value<std::optional<Block>>(value);
}

json::Read<std::optional<Code>> read_code(const json::Value& value) {
    return json::read_value<std::optional<Code>>(value);
}

json::Read<std::string> read_code_language(const json::Value& value) {
    const std::string* language = value.as_string();
    if (!language) return std::unexpected(json::invalid_type(value, "a string"));
    if (is_one_of(kCodeLanguages, *language)) return *language;
    return std::string("plain");
}

json::Read<std::optional<Naming>> read_naming(const json::Value& value) {
    auto naming = json::read_value<std::optional<Naming>>(value);
    if (!naming || !*naming) return std::nullopt;
    const Naming& n = **naming;
    if (!base::fits_utf16_units(n.name, kMaxNamingName)) return std::nullopt;
    if (!is_one_of(kNamingKinds, n.kind) || !is_one_of(kNamingSources, n.source)) return std::nullopt;
    return naming;
}

}  // namespace pavix::library
