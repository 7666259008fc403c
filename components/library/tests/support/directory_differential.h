#pragma once
// The walk that finds a package's central directory, beside libzip's own
// open of the same bytes: the walk must read the directory libzip reads,
// entry for entry (with the names libzip finds them by), or refuse the file
// with libzip's own error, unless it finds the file damaged (two
// directories, or end records that would lead a reader over far more
// records than the file holds), the one refusal of its own. A directory it
// finds crowded (names that share libzip's hash, records packed with extra
// fields) is one libzip reads too: the walk must read it as libzip does.
// For the differential fuzz target and its regression files.

#include <fmt/format.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "package/zip_directory.h"

namespace pavix::library::testing {

struct DirectoryComparison {
    package_detail::DirectoryVerdict verdict = package_detail::DirectoryVerdict::refused;
    std::string difference;  // empty when the walk and libzip agree, or the walk found the file damaged
};

inline DirectoryComparison compare_directory_with_libzip(std::string_view bytes) {
    using package_detail::DirectoryVerdict;
    DirectoryComparison result;
    const int fd = ::memfd_create("package", MFD_CLOEXEC);
    if (fd < 0) {
        result.difference = "no memory file";
        return result;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            ::close(fd);
            result.difference = "the memory file cannot be written";
            return result;
        }
        done += static_cast<std::size_t>(wrote);
    }
    const package_detail::DirectoryWalk walk = package_detail::walk_central_directory(fd, bytes.size());
    result.verdict = walk.verdict;
    if (walk.verdict == DirectoryVerdict::damaged) {
        ::close(fd);
        return result;
    }
    // libzip opens the file as the import does: a stdio stream of it.
    (void)::lseek(fd, 0, SEEK_SET);
    std::FILE* stream = ::fdopen(fd, "rb");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = stream == nullptr ? nullptr : zip_source_filep_create(stream, 0, -1, &error);
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        if (walk.verdict != DirectoryVerdict::refused) {
            result.difference = fmt::format("the walk read {} entries; libzip refused the file ({})", walk.entry_count,
                                            zip_error_strerror(&error));
        } else if (zip_error_code_zip(&error) != walk.error || zip_error_code_system(&error) != walk.system_error) {
            result.difference = fmt::format("the walk refused the file with {}/{}, libzip with {}/{} ({})", walk.error,
                                            walk.system_error, zip_error_code_zip(&error),
                                            zip_error_code_system(&error), zip_error_strerror(&error));
        }
        if (source != nullptr)
            zip_source_free(source);  // closes the stream
        else if (stream != nullptr)
            std::fclose(stream);
        else
            ::close(fd);
        zip_error_fini(&error);
        return result;
    }
    zip_error_fini(&error);
    const auto count = static_cast<std::uint64_t>(zip_get_num_entries(archive, 0));
    if (walk.verdict == DirectoryVerdict::refused) {
        result.difference = fmt::format("the walk refused the file with {}; libzip read {} entries", walk.error, count);
    } else if (count != walk.entry_count || count != walk.entries.size()) {
        result.difference = fmt::format("the walk read {} entries, libzip {}", walk.entry_count, count);
    } else {
        for (std::uint64_t index = 0; index < count && result.difference.empty(); ++index) {
            const package_detail::DirectoryEntry& entry = walk.entries[index];
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || stat.name == nullptr) {
                result.difference = fmt::format("libzip gives no facts of entry {}", index);
            } else if (stat.name != entry.reader_name() || stat.size != entry.size ||
                       stat.comp_size != entry.compressed_size || stat.crc != entry.crc) {
                result.difference = fmt::format(
                    "entry {}: the walk read \"{}\" ({} of {} bytes, CRC {:08x}), libzip \"{}\" ({} of {}, {:08x})",
                    index, entry.reader_name(), entry.compressed_size, entry.size, entry.crc, stat.name, stat.comp_size,
                    stat.size, stat.crc);
            } else if (const char* lookup = zip_get_name(archive, index, 0);
                       lookup == nullptr || lookup != package_detail::libzip_lookup_name(entry)) {
                result.difference = fmt::format("entry {}: the walk finds it by \"{}\", libzip by \"{}\"", index,
                                                package_detail::libzip_lookup_name(entry), lookup ? lookup : "");
            }
        }
    }
    zip_discard(archive);  // closes the stream
    return result;
}

}  // namespace pavix::library::testing
