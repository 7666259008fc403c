#pragma once
// Known folders, starting programs, Simple MAPI and COM initialisation.
//
// On Linux the simulated desktop answers these. A test desktop records every
// program start and every mail it was asked to send, and starts nothing. The
// host desktop hands them to the Linux desktop instead, always by argument
// vector and never through a shell: "rundll32.exe url.dll,FileProtocolHandler
// <address>" runs xdg-open with the address, "explorer.exe /select,<file>"
// runs xdg-open with the file's folder, "explorer.exe <folder>" xdg-open with
// the folder, and MAPISendMailW runs xdg-email with the subject, the body,
// the attachments and the recipients. Known folders come from the XDG user
// folders.

#include <string>

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

using KNOWNFOLDERID = GUID;

inline constexpr KNOWNFOLDERID FOLDERID_Documents{
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr KNOWNFOLDERID FOLDERID_Downloads{
    0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
inline constexpr KNOWNFOLDERID FOLDERID_Profile{
    0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData{
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData{
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KNOWNFOLDERID FOLDERID_Windows{
    0xF38BF404, 0x1D43, 0x42F2, {0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23}};
inline constexpr KNOWNFOLDERID FOLDERID_System{
    0x1AC14E77, 0x02E7, 0x4E5D, {0xB7, 0x44, 0x2E, 0xB1, 0xAE, 0x51, 0x98, 0xB7}};

inline constexpr DWORD KF_FLAG_DEFAULT = 0;
inline constexpr DWORD KF_FLAG_CREATE = 0x00008000;

// The folder's path, or a failure when the system does not give it (a test
// desktop gives only the folders it was told, and the Windows and System
// folders). Unlike Windows, the path is answered into a string, so there is
// no buffer to free.
HRESULT SHGetKnownFolderPath(const KNOWNFOLDERID& id, DWORD flags, HANDLE token, std::u16string& path) noexcept;

// Starting a program. Only the fields Pavix sets.
struct STARTUPINFOW {
    DWORD cb = sizeof(STARTUPINFOW);
    DWORD dwFlags = 0;
    WORD wShowWindow = 0;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// As on Windows: `command_line` is the whole command line, the program's own
// name first, written by the Windows quoting rules (the callee splits it
// again). On success both handles in `information` are open and must be
// closed with CloseHandle; the program runs on by itself. On failure FALSE
// with the last error.
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, void* process_attributes, void* thread_attributes,
                    BOOL inherit_handles, DWORD creation_flags, void* environment, LPCWSTR current_directory,
                    const STARTUPINFOW* startup_info, PROCESS_INFORMATION* information) noexcept;

// Loading a library at run time.
inline constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags) noexcept;
// The exported function, or null with the last error.
void* GetProcAddress(HMODULE module, const char* name) noexcept;
BOOL FreeLibrary(HMODULE module) noexcept;

// Simple MAPI, as mapi.h declares it. The records keep Windows' 64-bit layout,
// so the Windows backend hands them to mapi32.dll as they are.
using LHANDLE = ULONG_PTR;
using FLAGS = ULONG;
using PWSTR = char16_t*;

inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
inline constexpr FLAGS MAPI_DIALOG = 0x00000008;
inline constexpr ULONG SUCCESS_SUCCESS = 0;
inline constexpr ULONG MAPI_USER_ABORT = 1;
inline constexpr ULONG MAPI_E_FAILURE = 2;

struct MapiRecipDescW {
    ULONG ulReserved = 0;
    ULONG ulRecipClass = 0;
    PWSTR lpszName = nullptr;
    PWSTR lpszAddress = nullptr;
    ULONG ulEIDSize = 0;
    void* lpEntryID = nullptr;
};

struct MapiFileDescW {
    ULONG ulReserved = 0;
    ULONG flFlags = 0;
    ULONG nPosition = 0;
    PWSTR lpszPathName = nullptr;
    PWSTR lpszFileName = nullptr;
    void* lpFileType = nullptr;
};

struct MapiMessageW {
    ULONG ulReserved = 0;
    PWSTR lpszSubject = nullptr;
    PWSTR lpszNoteText = nullptr;
    PWSTR lpszMessageType = nullptr;
    PWSTR lpszDateReceived = nullptr;
    PWSTR lpszConversationID = nullptr;
    FLAGS flFlags = 0;
    MapiRecipDescW* lpOriginator = nullptr;
    ULONG nRecipCount = 0;
    MapiRecipDescW* lpRecips = nullptr;
    ULONG nFileCount = 0;
    MapiFileDescW* lpFiles = nullptr;
};

// "MAPISendMailW" of "mapi32.dll", found with GetProcAddress.
using LPMAPISENDMAILW = ULONG (*)(LHANDLE session, ULONG_PTR ui_param, MapiMessageW* message, FLAGS flags,
                                  ULONG reserved);

// COM on the calling thread (CoInitializeEx: see runtime.h).
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
void CoUninitialize() noexcept;

}  // namespace pavix::win32
