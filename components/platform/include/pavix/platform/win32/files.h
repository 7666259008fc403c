#pragma once
// Looking at one file the way Windows lists it, and asking the cloud files
// API whether it is a placeholder of a sync client (OneDrive and the like)
// and whether its content is in sync.
//
// On Linux the simulated desktop answers these from the real file (found
// without following a symbolic link), unless a test marked the path as a
// cloud placeholder: see sim::Desktop::mark_cloud_placeholder.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000;
inline constexpr DWORD FILE_ATTRIBUTE_PINNED = 0x00080000;
inline constexpr DWORD FILE_ATTRIBUTE_UNPINNED = 0x00100000;
inline constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x00040000;
inline constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x00400000;

// Reparse tags (the dwReserved0 of a found entry that is a reparse point).
inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;
inline constexpr DWORD IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
// The cloud files tags: IO_REPARSE_TAG_CLOUD and its sixteen variants
// 0x9000x01A, which differ only in the bits of this mask.
inline constexpr DWORD IO_REPARSE_TAG_CLOUD = 0x9000001A;
inline constexpr DWORD IO_REPARSE_TAG_CLOUD_MASK = 0x0000F000;

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;

// One entry as FindFirstFileW reports it, in Windows' own layout.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;  // the reparse tag when the entry is a reparse point
    DWORD dwReserved1 = 0;
    WCHAR cFileName[MAX_PATH] = {};
    WCHAR cAlternateFileName[14] = {};
};

// As on Windows: a search handle and the first entry that matches
// `file_name`, or INVALID_HANDLE_VALUE with the last error
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND …). The handle must be closed
// with FindClose. Pavix passes one path, never a wildcard pattern.
HANDLE FindFirstFileW(LPCWSTR file_name, WIN32_FIND_DATAW* find_data) noexcept;
BOOL FindClose(HANDLE find_file) noexcept;

// CF_PLACEHOLDER_STATE: a set of these bits, or CF_PLACEHOLDER_STATE_INVALID.
using CF_PLACEHOLDER_STATE = DWORD;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_NO_STATES = 0x00000000;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_PLACEHOLDER = 0x00000001;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_SYNC_ROOT = 0x00000002;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_ESSENTIAL_PROP_PRESENT = 0x00000004;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_IN_SYNC = 0x00000008;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_PARTIAL = 0x00000010;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_PARTIALLY_ON_DISK = 0x00000020;
inline constexpr CF_PLACEHOLDER_STATE CF_PLACEHOLDER_STATE_INVALID = 0xFFFFFFFF;

// The placeholder state told by a file's attributes and reparse tag (as a
// folder listing or FindFirstFileW gives them). On a Windows without the
// cloud files API (cldapi.dll) nothing can be a placeholder: NO_STATES.
CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromAttributeTag(DWORD file_attributes, DWORD reparse_tag) noexcept;

}  // namespace pavix::win32
