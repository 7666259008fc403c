// The full masker of personal numbers over 10 MB of mixed text, against the
// floor for any scanner: one pass that only classifies each byte.
//
// Reported: the masker's and the floor's MB/s, and "x_floor", the masker's
// time as a multiple of the floor's over the same bytes in the same run.
// Goal: x_floor within 5.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "pavix/capture/sensitive.h"

namespace {

constexpr std::size_t kTextSize = 10 * 1000 * 1000;

// Prose with the things the masker looks for mixed in, about one in twelve
// words: card numbers, telephone and National Insurance numbers, IBANs,
// e-mail addresses, dates, and words in other scripts.
std::string make_mixed_text() {
    static constexpr std::string_view kWords[] = {
        "the",    "click", "Save", "button", "then",  "open",     "settings", "and",    "choose",
        "a",      "file",  "from", "list",   "to",    "continue", "Next",     "window", "user",
        "report", "on",    "is",   "it",     "of",    "account",  "Enter",    "name",   "(see",
        "below)", "value", "42",   "2024",   "x-ray", "e-mail",   "ok",       "in",     "menu"};
    static constexpr std::string_view kSpecial[] = {"0000 0000 0000 0018",
                                                    "+44 (0)20 0000 0000",
                                                    "07000 000000",
                                                    "QQ 00 00 00 A",
                                                    "ZZ66 0000 0000 0000 0000",
                                                    "jo.bloggs@example.com",
                                                    "<help@example.org>",
                                                    "01/02/2000",
                                                    "caf\u00e9",
                                                    "\u00fcber",
                                                    "\u5bc6\u7801\u8bbe\u7f6e",
                                                    "\u041f\u0430\u0440\u043e\u043b\u044c",
                                                    "0000-0000-0000-0018",
                                                    "+1 555 010 9999"};
    static constexpr std::string_view kPunctuation[] = {"", "", "", "", "", ",", ".", ":", "?", "!"};
    std::mt19937 random(2024);
    std::string text;
    text.reserve(kTextSize + 64);
    while (text.size() < kTextSize) {
        const bool special = random() % 12 == 0;
        text += special ? kSpecial[random() % std::size(kSpecial)] : kWords[random() % std::size(kWords)];
        text += kPunctuation[random() % std::size(kPunctuation)];
        text += random() % 16 == 0 ? '\n' : ' ';
    }
    text.resize(kTextSize);
    return text;
}

const std::string& mixed_text() {
    static const std::string text = make_mixed_text();
    return text;
}

// The classes a scanner must tell apart at the least: space, letter, digit,
// punctuation, non-ASCII.
constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c == ' ' || (c >= 0x09 && c <= 0x0D))
            classes[c] = 0;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            classes[c] = 1;
        else if (c >= '0' && c <= '9')
            classes[c] = 2;
        else if (c < 0x80)
            classes[c] = 3;
        else
            classes[c] = 4;
    }
    return classes;
}

constexpr auto kClasses = make_classes();

std::array<std::uint64_t, 5> classify_bytes(std::string_view text) {
    std::array<std::uint64_t, 5> counts{};
    for (const char c : text) ++counts[kClasses[static_cast<unsigned char>(c)]];
    return counts;
}

template <class F>
double seconds_of(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ClassifyBytesFloor(benchmark::State& state) {
    const std::string& text = mixed_text();
    for (auto _ : state) benchmark::DoNotOptimize(classify_bytes(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Times the floor and the masker alternately, so both see the same machine
// state, and keeps the fastest pass of each.
void BM_MaskSensitiveValues(benchmark::State& state) {
    const std::string& text = mixed_text();
    double best_floor = 1e9, best_masker = 1e9;
    for (auto _ : state) {
        best_floor = std::min(best_floor, seconds_of([&] { benchmark::DoNotOptimize(classify_bytes(text)); }));
        best_masker = std::min(
            best_masker, seconds_of([&] { benchmark::DoNotOptimize(pavix::capture::mask_sensitive_values(text)); }));
    }
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    state.counters["masker_MB/s"] = megabytes / best_masker;
    state.counters["floor_MB/s"] = megabytes / best_floor;
    state.counters["x_floor"] = best_masker / best_floor;
}

}  // namespace

BENCHMARK(BM_ClassifyBytesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskSensitiveValues)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
