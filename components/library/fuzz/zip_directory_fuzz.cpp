// libFuzzer entry point: the walk that finds a package's central directory
// and libzip's own open, on the same bytes, agree: the same entries with the
// same names (those libzip finds them by as well), sizes and CRCs, or the
// same error, unless the walk finds the file damaged (two directories that
// can be read, or end records that would lead a reader over far more
// records than the file holds). A directory the walk finds crowded (names
// sharing libzip's hash, records packed with extra fields) is one libzip
// reads as the walk does.
//
// Its mutator knows the records that lead to a directory (end records,
// zip64 locators and end records, central records) and changes them as a
// crafted package would: counts, sizes and offsets set to other records'
// places, end records and zip64 records added behind or inside comments,
// directories copied into comments, data put before the archive (with its
// offsets moved along or not), the file grown past the 64 KiB that libzip
// reads of its end, names rewritten to share libzip's hash, empty extra
// fields put into records. Half the time it leaves the bytes to libFuzzer's
// own mutations.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "package/zip_format.h"
#include "support/directory_differential.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

using namespace pavix::library::package_detail;

using Bytes = std::string;

std::uint64_t get(const Bytes& b, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

void put(Bytes& b, std::size_t at, int width, std::uint64_t v) {
    for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

Bytes field(int width, std::uint64_t v) {
    Bytes out(static_cast<std::size_t>(width), '\0');
    put(out, 0, width, v);
    return out;
}

struct Places {
    std::vector<std::size_t> central, end, locator, zip64_end;
};

Places find_places(const Bytes& b) {
    Places places;
    for (std::size_t at = 0; at + 4 <= b.size(); ++at) {
        if (b[at] != 'P' || b[at + 1] != 'K') continue;
        const auto signature = static_cast<std::uint32_t>(get(b, at, 4));
        if (signature == kCentralSignature && at + kCentralHeaderBytes <= b.size()) places.central.push_back(at);
        if (signature == kEndSignature && at + kEndBytes <= b.size()) places.end.push_back(at);
        if (signature == kZip64LocatorSignature && at + kZip64LocatorBytes <= b.size()) places.locator.push_back(at);
        if (signature == kZip64EndSignature && at + kZip64EndBytes <= b.size()) places.zip64_end.push_back(at);
    }
    return places;
}

class Mutator {
public:
    Mutator(Bytes& bytes, std::size_t max_size, unsigned seed)
        : b_(bytes), max_size_(max_size), rng_(seed), places_(find_places(bytes)) {}

    void run() {
        switch (pick(12)) {
            case 0:
                set_end_field();
                break;
            case 1:
                set_zip64_field();
                break;
            case 2:
                set_central_field();
                break;
            case 3:
                add_end_record();
                break;
            case 4:
                add_zip64_records();
                break;
            case 5:
                copy_directory_into_comment();
                break;
            case 6:
                put_data_before();
                break;
            case 7:
                grow_past_tail();
                break;
            case 8:
                set_comment_length();
                break;
            case 9:
                collide_names();
                break;
            case 10:
                crowd_extra_fields();
                break;
            default:
                cut_or_extend();
                break;
        }
    }

private:
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool coin() { return pick(2) == 0; }
    template <class T>
    std::size_t one_of(const std::vector<T>& v) {
        return v[pick(v.size())];
    }
    std::size_t any_place() {
        std::vector<std::size_t> all;
        for (const auto* list : {&places_.central, &places_.end, &places_.locator, &places_.zip64_end})
            all.insert(all.end(), list->begin(), list->end());
        return all.empty() ? pick(b_.size() + 1) : one_of(all);
    }

    // A value a crafted record would hold: a record's place, a distance
    // between two, the file's size, a marker, or the old value nudged.
    std::uint64_t interesting(std::uint64_t old) {
        switch (pick(9)) {
            case 0:
                return any_place();
            case 1: {
                const std::size_t a = any_place(), c = any_place();
                return a > c ? a - c : c - a;
            }
            case 2:
                return b_.size() - pick(std::min<std::size_t>(b_.size(), 100) + 1);
            case 3:
                return old + 1;
            case 4:
                return old - 1;
            case 5:
                return 0;
            case 6:
                return coin() ? 0xFFFF : 0xFFFFFFFF;
            case 7:
                return pick(16);
            default:
                return old + (pick(2000) - 1000);
        }
    }

    void set_end_field() {
        if (places_.end.empty()) return;
        const std::size_t at = one_of(places_.end);
        switch (pick(5)) {
            case 0:
                put(b_, at + 4, coin() ? 2 : 4, interesting(get(b_, at + 4, 2)));
                break;
            case 1: {
                const std::uint64_t count = interesting(get(b_, at + 10, 2));
                put(b_, at + 10, 2, count);
                if (coin()) put(b_, at + 8, 2, count);
                break;
            }
            case 2:
                put(b_, at + 12, 4, interesting(get(b_, at + 12, 4)));
                break;
            case 3:
                put(b_, at + 16, 4, interesting(get(b_, at + 16, 4)));
                break;
            default:
                put(b_, at + 20, 2, interesting(get(b_, at + 20, 2)));
                break;
        }
    }

    void set_zip64_field() {
        if (!places_.locator.empty() && coin()) {
            const std::size_t at = one_of(places_.locator);
            const std::size_t offsets[] = {4, 6, 8, 16};
            const int widths[] = {2, 2, 8, 4};
            const std::size_t which = pick(4);
            put(b_, at + offsets[which], widths[which], interesting(get(b_, at + offsets[which], widths[which])));
            return;
        }
        if (places_.zip64_end.empty()) return;
        const std::size_t at = one_of(places_.zip64_end);
        const std::size_t offsets[] = {16, 20, 24, 32, 40, 48};
        const int widths[] = {4, 4, 8, 8, 8, 8};
        const std::size_t which = pick(6);
        const std::uint64_t value = interesting(get(b_, at + offsets[which], widths[which]));
        put(b_, at + offsets[which], widths[which], value);
        if ((which == 2 || which == 3) && coin()) put(b_, at + (which == 2 ? 32 : 24), 8, value);
    }

    void set_central_field() {
        if (places_.central.empty()) return;
        const std::size_t at = one_of(places_.central);
        switch (pick(8)) {
            case 0:  // names in UTF-8, or not
                put(b_, at + 8, 2, get(b_, at + 8, 2) ^ 0x0800);
                break;
            case 1:  // the method: WinZip AES, or another
                put(b_, at + 10, 2, coin() ? 99 : pick(13));
                break;
            case 2:  // sizes and offset in the zip64 extra field
                put(b_, at + 20, 4, 0xFFFFFFFF);
                break;
            case 3:
                put(b_, at + 24, 4, 0xFFFFFFFF);
                break;
            case 4:
                put(b_, at + 42, 4, coin() ? 0xFFFFFFFF : interesting(get(b_, at + 42, 4)));
                break;
            case 5:  // the disk
                put(b_, at + 34, 2, coin() ? 0xFFFF : pick(3));
                break;
            case 6: {
                const std::size_t length = 28 + pick(3) * 2;
                put(b_, at + length, 2, interesting(get(b_, at + length, 2)));
                break;
            }
            default: {
                // A byte of the name or of what follows it.
                const std::size_t byte = at + kCentralHeaderBytes + pick(8);
                if (byte < b_.size()) b_[byte] = static_cast<char>(pick(256));
                break;
            }
        }
    }

    bool insert(std::size_t at, const Bytes& bytes) {
        if (b_.size() + bytes.size() > max_size_ || at > b_.size()) return false;
        b_.insert(at, bytes);
        return true;
    }

    // A directory for a new end record: from a central record to another
    // record's place, with the records counted between, or the count nudged.
    void choose_directory(std::uint64_t& offset, std::uint64_t& size, std::uint64_t& count) {
        if (places_.central.empty() || pick(6) == 0) {
            offset = interesting(0);
            size = interesting(0);
            count = pick(6);
            return;
        }
        const std::size_t first = pick(places_.central.size());
        offset = places_.central[first];
        std::size_t last = first + pick(places_.central.size() - first);
        const std::size_t end = coin() && last + 1 < places_.central.size() ? places_.central[last + 1] : any_place();
        size = end > offset ? end - offset : interesting(0);
        count = last - first + 1;
        if (pick(4) == 0) count = interesting(count);
    }

    Bytes end_record(std::uint64_t offset, std::uint64_t size, std::uint64_t count, std::uint64_t comment) {
        Bytes out = field(4, kEndSignature) + field(4, pick(8) == 0 ? 1 : 0) + field(2, count) + field(2, count) +
                    field(4, size) + field(4, offset) + field(2, comment);
        return out;
    }

    // A new end record at the file's end, or among the last bytes; the end
    // record before it made to hold it in its comment, or not.
    void add_end_record() {
        std::uint64_t offset = 0, size = 0, count = 0;
        choose_directory(offset, size, count);
        const Bytes record = end_record(offset, size, count, coin() ? 0 : pick(40));
        const std::size_t at = coin() ? b_.size() : b_.size() - pick(std::min<std::size_t>(b_.size(), 300) + 1);
        if (!insert(at, record)) return;
        if (!places_.end.empty() && coin()) {
            const std::size_t last = places_.end.back();
            if (last < at) put(b_, last + 20, 2, b_.size() - last - kEndBytes);
        }
    }

    // A zip64 end record and its locator, before an end record: the record
    // just before the locator, or inside the comment of a central record or
    // elsewhere before it.
    void add_zip64_records() {
        if (places_.end.empty()) return;
        const std::size_t end = one_of(places_.end);
        std::uint64_t offset = 0, size = 0, count = 0;
        choose_directory(offset, size, count);
        Bytes record = field(4, kZip64EndSignature) + field(8, 44) + field(2, 45) + field(2, 45) + field(4, 0) +
                       field(4, 0) + field(8, count) + field(8, count) + field(8, size) + field(8, offset);
        const std::size_t record_at = coin() ? end : end - pick(std::min<std::size_t>(end, 400) + 1);
        if (!insert(record_at, record)) return;
        const std::size_t locator_at = end + record.size();
        const Bytes locator = field(4, kZip64LocatorSignature) + field(4, 0) + field(8, record_at) + field(4, 1);
        if (!insert(locator_at, locator)) return;
        // What the zip64 record now covers: its directory runs to the end record.
        if (coin() && offset <= record_at) put(b_, record_at + 40, 8, locator_at + locator.size() - offset);
        if (coin() && !places_.central.empty()) {
            // The last central record before the zip64 record holds both in its comment.
            std::size_t holder = b_.size();
            for (const std::size_t c : places_.central) {
                if (c < record_at) holder = c;
            }
            if (holder < b_.size()) {
                const std::size_t name_extra = get(b_, holder + 28, 2) + get(b_, holder + 30, 2);
                const std::size_t comment_end = locator_at + locator.size();
                if (holder + kCentralHeaderBytes + name_extra <= comment_end)
                    put(b_, holder + 32, 2, comment_end - holder - kCentralHeaderBytes - name_extra);
            }
        }
    }

    // The central directory copied behind the last end record (in its
    // comment), with an end record of its own naming the copy.
    void copy_directory_into_comment() {
        if (places_.central.empty() || places_.end.empty()) return;
        const std::size_t first = places_.central.front();
        const std::size_t end = places_.end.back();
        if (first >= end) return;
        const Bytes copy = b_.substr(first, end - first);
        const std::size_t at = b_.size();
        std::uint64_t count = places_.central.size();
        if (coin()) count = interesting(count);
        if (!insert(at, copy + end_record(at, copy.size(), count, 0))) return;
        if (coin()) put(b_, end + 20, 2, b_.size() - end - kEndBytes);
    }

    // Data before the archive, as a self-extractor has: the offsets moved
    // along, or left.
    void put_data_before() {
        const std::size_t length = pick(4) == 0 ? 65'600 + pick(200) : 1 + pick(400);
        shift(length, coin());
    }

    // The file grown just past what libzip reads of its end.
    void grow_past_tail() {
        if (b_.size() >= kTailBytes) return;
        shift(kTailBytes - b_.size() + pick(400), pick(4) != 0);
    }

    void shift(std::size_t length, bool move_offsets) {
        if (!insert(0, Bytes(length, coin() ? '\0' : static_cast<char>(pick(256))))) return;
        if (!move_offsets) return;
        for (const std::size_t at : places_.end) {
            if (get(b_, at + length + 16, 4) != 0xFFFFFFFF)
                put(b_, at + length + 16, 4, get(b_, at + length + 16, 4) + length);
        }
        for (const std::size_t at : places_.central) {
            if (get(b_, at + length + 42, 4) != 0xFFFFFFFF)
                put(b_, at + length + 42, 4, get(b_, at + length + 42, 4) + length);
        }
        for (const std::size_t at : places_.zip64_end)
            put(b_, at + length + 48, 8, get(b_, at + length + 48, 8) + length);
        for (const std::size_t at : places_.locator) put(b_, at + length + 8, 8, get(b_, at + length + 8, 8) + length);
    }

    void set_comment_length() {
        if (places_.end.empty()) return;
        const std::size_t at = one_of(places_.end);
        const std::uint64_t exact = b_.size() - at - kEndBytes;
        put(b_, at + 20, 2, exact + pick(3) - 1);
    }

    // The names of the central records as long as a chosen one's, rewritten
    // alike: one filler byte, then blocks of "Aa" or "B@" (which libzip's
    // name hash takes alike) by the record's number.
    void collide_names() {
        if (places_.central.empty()) return;
        const std::size_t length = get(b_, one_of(places_.central) + 28, 2);
        const std::size_t blocks = std::min<std::size_t>(length / 2, 8);
        const char filler = coin() ? 'n' : static_cast<char>(pick(256));
        std::size_t number = pick(4);
        for (const std::size_t at : places_.central) {
            const std::size_t name = at + kCentralHeaderBytes;
            if (get(b_, at + 28, 2) != length || name + length > b_.size()) continue;
            std::fill_n(b_.begin() + static_cast<std::ptrdiff_t>(name), length - 2 * blocks, filler);
            for (std::size_t k = 0; k < blocks; ++k)
                b_.replace(name + length - 2 * (k + 1), 2, (number >> k & 1) != 0 ? "B@" : "Aa");
            ++number;
        }
    }

    // Empty extra fields put before a central record's others; its extra
    // length, and the size of each directory that holds it, grown to match,
    // and what lies behind moved along.
    void crowd_extra_fields() {
        if (places_.central.empty()) return;
        const std::size_t at = one_of(places_.central);
        const std::size_t extra_length = get(b_, at + 30, 2);
        const std::size_t added = 4 * (1 + pick(coin() ? 24 : 2000));
        const std::size_t into = at + kCentralHeaderBytes + get(b_, at + 28, 2);
        if (extra_length + added > 0xFFFF || !insert(into, Bytes(added, '\0'))) return;
        put(b_, at + 30, 2, extra_length + added);
        const auto moved = [&](std::size_t place) { return place >= into ? place + added : place; };
        const auto fix = [&](std::size_t record, std::size_t size_at, std::size_t offset_at, int width) {
            const std::uint64_t offset = get(b_, record + offset_at, width);
            if (width == 4 && offset == 0xFFFFFFFF) return;  // in the zip64 end record
            if (offset >= into) {
                put(b_, record + offset_at, width, offset + added);
            } else if (offset <= at && get(b_, record + size_at, width) > at - offset) {
                put(b_, record + size_at, width, get(b_, record + size_at, width) + added);
            }
        };
        for (const std::size_t end : places_.end) fix(moved(end), 12, 16, 4);
        for (const std::size_t end : places_.zip64_end) fix(moved(end), 40, 48, 8);
        for (const std::size_t locator : places_.locator) {
            const std::size_t place = moved(locator);
            if (get(b_, place + 8, 8) >= into) put(b_, place + 8, 8, get(b_, place + 8, 8) + added);
        }
    }

    void cut_or_extend() {
        if (coin() && b_.size() > 1) {
            b_.resize(b_.size() - 1 - pick(std::min<std::size_t>(b_.size() - 1, 64)));
        } else {
            insert(b_.size(), Bytes(1 + pick(64), static_cast<char>(pick(256))));
        }
    }

    Bytes& b_;
    std::size_t max_size_;
    std::mt19937 rng_;
    Places places_;
};

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    if (seed % 2 == 0 || size == 0) return LLVMFuzzerMutate(data, size, max_size);
    Bytes bytes(reinterpret_cast<const char*>(data), size);
    Mutator(bytes, max_size, seed).run();
    if (bytes.size() > max_size) bytes.resize(max_size);
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto comparison = pavix::library::testing::compare_directory_with_libzip(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!comparison.difference.empty()) {
        std::fprintf(stderr, "the walk and libzip differ: %s\n", comparison.difference.c_str());
        std::abort();
    }
    return 0;
}
