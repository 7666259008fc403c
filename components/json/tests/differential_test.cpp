// Differential test: our parser and nlohmann-json must agree on which texts
// are JSON and on the values they hold, over hand-written and generated
// documents and mutations of them.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"

namespace pavix::json {
namespace {

using Reference = nlohmann::json;

// Empty when equal, else where they differ.
std::string compare(const Value& ours, const Reference& theirs, const std::string& path = "$") {
    switch (ours.kind()) {
        case Kind::null:
            if (theirs.is_null()) return {};
            break;
        case Kind::boolean:
            if (theirs.is_boolean() && theirs.get<bool>() == *ours.as_bool()) return {};
            break;
        case Kind::string:
            if (theirs.is_string() && theirs.get<std::string>() == *ours.as_string()) return {};
            break;
        case Kind::number: {
            const Number& n = *ours.as_number();
            if (n.is_unsigned_integer() && theirs.is_number_unsigned() && theirs.get<std::uint64_t>() == *n.as_u64())
                return {};
            if (n.is_signed_integer() && theirs.is_number_integer() && !theirs.is_number_unsigned() &&
                theirs.get<std::int64_t>() == *n.as_i64())
                return {};
            if (n.is_float() && theirs.is_number_float() && theirs.get<double>() == n.as_f64() &&
                std::signbit(theirs.get<double>()) == std::signbit(n.as_f64()))
                return {};
            // nlohmann reads "-0" as the integer 0; we keep it a float.
            if (n.is_float() && n.as_f64() == 0 && std::signbit(n.as_f64()) && theirs.is_number_integer() &&
                theirs.get<std::int64_t>() == 0)
                return {};
            break;
        }
        case Kind::array: {
            if (!theirs.is_array() || theirs.size() != ours.as_array()->size()) break;
            for (std::size_t i = 0; i < theirs.size(); ++i) {
                if (auto d = compare(ours[i], theirs[i], path + "[" + std::to_string(i) + "]"); !d.empty()) return d;
            }
            return {};
        }
        case Kind::object: {
            if (!theirs.is_object() || theirs.size() != ours.as_object()->size()) break;
            auto it = theirs.begin();
            for (const Member& m : *ours.as_object()) {
                if (it.key() != m.key) return path + ": key " + m.key + " vs " + it.key();
                if (auto d = compare(m.value, it.value(), path + "." + m.key); !d.empty()) return d;
                ++it;
            }
            return {};
        }
    }
    return path + ": " + to_json_compact(ours) + " vs " + theirs.dump();
}

// Random documents, written with random white space and escapes so that the
// text exercises more of the grammar than any one writer produces.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        space(out);
        value(out, 0);
        space(out);
        return out;
    }

    std::string mutate(std::string text) {
        static const std::string kBytes = "{}[],:\"\\ 0123456789-+.eEtrufalsn\x01\x7f\xc3\xa9\xff";
        const int edits = 1 + pick(3);
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
            switch (pick(4)) {
                case 0:
                    text.erase(at, 1);
                    break;
                case 1:
                    text.insert(at, 1, kBytes[static_cast<std::size_t>(pick(static_cast<int>(kBytes.size())))]);
                    break;
                case 2:
                    text[at] = kBytes[static_cast<std::size_t>(pick(static_cast<int>(kBytes.size())))];
                    break;
                default:
                    text.resize(at);
                    break;
            }
        }
        return text;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void space(std::string& out) {
        static const char* kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
        out += kSpaces[pick(7)];
    }

    void value(std::string& out, int depth) {
        const int kind = depth > 6 ? pick(5) : pick(8);
        switch (kind) {
            case 0:
                out += "null";
                break;
            case 1:
                out += pick(2) ? "true" : "false";
                break;
            case 2:
                number(out);
                break;
            case 3:
            case 4:
                string(out);
                break;
            case 5:
            case 6: {
                out += '[';
                const int n = pick(5);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    space(out);
                    value(out, depth + 1);
                    space(out);
                }
                out += ']';
                break;
            }
            default: {
                out += '{';
                const int n = pick(5);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    space(out);
                    string(out);
                    space(out);
                    out += ':';
                    space(out);
                    value(out, depth + 1);
                }
                out += '}';
                break;
            }
        }
    }

    void number(std::string& out) {
        static const char* kNumbers[] = {"0",
                                         "-0",
                                         "1",
                                         "-1",
                                         "18446744073709551615",
                                         "18446744073709551616",
                                         "-9223372036854775808",
                                         "-9223372036854775809",
                                         "0.5",
                                         "1e5",
                                         "1E-5",
                                         "2.5e+300",
                                         "1e-400",
                                         "4.9e-324",
                                         "123456789012345678901234567890"};
        if (pick(3) == 0) {
            out += kNumbers[pick(static_cast<int>(std::size(kNumbers)))];
            return;
        }
        if (pick(2)) out += '-';
        out += std::to_string(pick(100000));
        if (pick(2)) out += "." + std::to_string(pick(1000));
        if (pick(3) == 0) out += std::string(pick(2) ? "e" : "E") + (pick(2) ? "-" : "+") + std::to_string(pick(300));
    }

    void string(std::string& out) {
        static const char* kPieces[] = {"a",
                                        "key",
                                        "Z",
                                        " ",
                                        "\\\"",
                                        "\\\\",
                                        "\\/",
                                        "\\n",
                                        "\\t",
                                        "\\b\\f\\r",
                                        "\\u0000",
                                        "\\u00e9",
                                        "\\u20AC",
                                        "\\ud83d\\ude00",
                                        "\xc3\xa9",
                                        "\xe2\x82\xac",
                                        "\xf0\x9f\x98\x80",
                                        "\x7f",
                                        "b",
                                        "a"};
        out += '"';
        const int n = pick(6);
        for (int i = 0; i < n; ++i) out += kPieces[pick(static_cast<int>(std::size(kPieces)))];
        out += '"';
    }

    std::mt19937 rng_;
};

void expect_agreement(const std::string& text) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto ours = parse_json_value(text);
    const Reference theirs = Reference::parse(text, nullptr, /*allow_exceptions=*/false);
    ASSERT_EQ(ours.has_value(), !theirs.is_discarded()) << (ours ? "we accept" : ours.error().to_string());
    if (ours) {
        EXPECT_EQ(compare(*ours, theirs), "");
        // What we write, both read back as the same value.
        const std::string pretty = to_json_pretty(*ours);
        EXPECT_EQ(compare(*ours, Reference::parse(pretty)), "") << pretty;
        EXPECT_EQ(*parse_json_value(pretty), *ours);
    }
}

TEST(JsonDifferential, AgreesWithNlohmannOnHandWrittenDocuments) {
    const char* const cases[] = {
        "null",
        "true",
        "false",
        "0",
        "-0",
        "-0.0",
        "1",
        "1.0",
        "-1",
        "1e2",
        "1E+2",
        "1e-2",
        "0.1",
        "[]",
        "{}",
        "[[],{}]",
        R"({"a":1,"b":[true,null],"c":{"d":"e"}})",
        R"({"b":1,"a":2,"b":3})",
        R"("\u00e9\ud83d\ude00")",
        R"("\/\\\"\b\f\n\r\t")",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1e308",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "5e-324",
        "1e-400",
        " \t\n\r1\n",
        "123456789012345678901234567890e-10",
        "0.0000000000000000000000000001",
        // Refused by both.
        "",
        " ",
        "01",
        "-01",
        "+1",
        ".5",
        "1.",
        "1.e3",
        "1e",
        "1e+",
        "-",
        "--1",
        "0x10",
        "NaN",
        "Infinity",
        "[1,]",
        "[,]",
        "[1 2]",
        "{,}",
        R"({"a"})",
        R"({"a":})",
        R"({"a":1,})",
        R"({a:1})",
        "{1:1}",
        R"({"a":1 "b":2})",
        "\"abc",
        R"("\x")",
        R"("\u12")",
        R"("\uZZZZ")",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        "\"\x01\"",
        "\"\t\"",
        "\"\xff\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe2\x82\"",
        "nul",
        "tru",
        "fals",
        "nulll",
        "[1]x",
        "1 2",
        "{}{}",
        "[",
        "]",
        "{",
        "}",
        "1e400",
        "-1e400",
        "[1e309]",
        "'a'",
        "\"a\"\f",
        "\xc2\xa0"
        "1",
    };
    for (const char* text : cases) expect_agreement(text);
}

TEST(JsonDifferential, AgreesWithNlohmannOnGeneratedDocumentsAndMutations) {
    Generator generator(20240501);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string document = generator.document();
        expect_agreement(document);
        for (int j = 0; j < 3; ++j) {
            const std::string mutated = generator.mutate(document);
            expect_agreement(mutated);
            (parse_json_value(mutated) ? accepted : refused)++;
        }
        if (HasFatalFailure()) return;
    }
    // The mutations must exercise both sides.
    EXPECT_GT(accepted, 50);
    EXPECT_GT(refused, 300);
}

}  // namespace
}  // namespace pavix::json
