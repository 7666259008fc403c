// Building the font index over 2,000 generated TrueType files (one in ten a
// collection of two faces, spread over nested folders), as a ratio to only
// opening each of the same files and reading its first 268 bytes, measured
// in the same run. Indexing reads each face's table directory and 'name'
// table after that first read; the ratio shows what that costs on top. Both
// on one thread, their repetitions interleaved, each counting with its median.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "export_files/font_index.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::app::FontFileReader;
using pavix::app::FontFolder;
using pavix::app::scan_font_folders;

constexpr int kFonts = 2'000;
constexpr std::size_t kGlyphBytes = 16 * 1024;  // a table no reader of the index touches

void put_u16(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}
void put_u32(std::string& out, std::uint32_t value) {
    put_u16(out, value >> 16);
    put_u16(out, value & 0xFFFF);
}

std::string name_table(const std::string& family, const std::string& subfamily) {
    std::string strings;
    std::string table;
    const std::pair<int, const std::string*> names[] = {{1, &family}, {2, &subfamily}};
    put_u16(table, 0);
    put_u16(table, 4);
    put_u16(table, 6 + 12 * 4);
    std::string records;
    for (const std::uint32_t language : {0x0407u, 0x0409u}) {
        for (const auto& [id, text] : names) {
            put_u16(records, 3);
            put_u16(records, 1);
            put_u16(records, language);
            put_u16(records, id);
            put_u16(records, static_cast<std::uint32_t>(text->size() * 2));
            put_u16(records, static_cast<std::uint32_t>(strings.size()));
            for (const char c : *text) put_u16(strings, static_cast<unsigned char>(c));
        }
    }
    return table + records + strings;
}

// One face's offset table and tables, its table offsets counted from `base`.
std::string face(const std::string& family, const std::string& subfamily, std::uint32_t base) {
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"OS/2", std::string(96, '\0')},
        {"glyf", std::string(kGlyphBytes, '\x11')},
        {"head", std::string(54, '\0')},
        {"name", name_table(family, subfamily)},
    };
    std::string out;
    put_u32(out, 0x00010000);
    put_u16(out, static_cast<std::uint32_t>(tables.size()));
    put_u16(out, 64);
    put_u16(out, 2);
    put_u16(out, 0);
    std::uint32_t offset = base + 12 + 16 * static_cast<std::uint32_t>(tables.size());
    std::string data;
    for (const auto& [tag, bytes] : tables) {
        out += tag;
        put_u32(out, 0);
        put_u32(out, offset + static_cast<std::uint32_t>(data.size()));
        put_u32(out, static_cast<std::uint32_t>(bytes.size()));
        data += bytes;
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    return out + data;
}

class Fonts {
public:
    Fonts() {
        for (int i = 0; i < kFonts; ++i) {
            const stdfs::path folder = root_.path() / fmt::format("vendor{}", i % 20) / fmt::format("set{}", i % 7);
            stdfs::create_directories(folder);
            const std::string family = fmt::format("Bench Family {}", i / 4);
            const char* styles[] = {"Regular", "Bold", "Italic", "Bold Italic"};
            std::string bytes;
            stdfs::path file;
            if (i % 10 == 9) {
                file = folder / fmt::format("font{}.ttc", i);
                std::string header = "ttcf";
                put_u32(header, 0x00010000);
                put_u32(header, 2);
                const std::string first = face(family, "Regular", 20);
                put_u32(header, 20);
                put_u32(header, 20 + static_cast<std::uint32_t>(first.size()));
                bytes = header + first + face(family, "Bold", 20 + static_cast<std::uint32_t>(first.size()));
            } else {
                file = folder / fmt::format("font{}.ttf", i);
                bytes = face(family, styles[i % 4], 0);
            }
            pavix::bench::write_file(file, bytes);
            files_.push_back(file);
        }
    }
    [[nodiscard]] const stdfs::path& root() const { return root_.path(); }
    [[nodiscard]] const std::vector<stdfs::path>& files() const { return files_; }

private:
    pavix::bench::BenchFolder root_;
    std::vector<stdfs::path> files_;
};

const Fonts& fonts() {
    static const Fonts made;
    return made;
}

void BM_ReadFirst268Bytes(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& file : fonts().files()) {
            auto reader = FontFileReader::open(file);
            if (!reader) continue;
            if (const auto start = reader->read_start(pavix::app::kFontStartBytes)) bytes += start->size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_BuildFontIndex(benchmark::State& state) {
    const FontFolder folders[] = {{fonts().root(), 3}};
    for (auto _ : state) {
        const auto index = scan_font_folders(folders);
        if (index.size() != kFonts / 4) state.SkipWithError("the index misses families");
        benchmark::DoNotOptimize(index);
    }
}

BENCHMARK(BM_ReadFirst268Bytes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildFontIndex)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf("fonts: %d files in nested folders, one in ten a collection of two faces\n", kFonts);
    (void)fonts();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("font index", "BM_BuildFontIndex", "BM_ReadFirst268Bytes",
                         "reading the first 268 bytes of the same files", "1 thread each");
    pavix::bench::finish();
    return 0;
}
