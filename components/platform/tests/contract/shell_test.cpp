// The shell's side of the system: the known folders, the environment,
// starting a program, and a thread's COM apartment.

#include <atomic>
#include <string>
#include <thread>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractShell : public Case {};

std::u16string lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

TEST_F(ContractShell, TheSystemFolderIsInsideTheWindowsFolder) {
    std::u16string windows;
    std::u16string system;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Windows, KF_FLAG_DEFAULT, HANDLE{}, windows), S_OK);
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_System, KF_FLAG_DEFAULT, HANDLE{}, system), S_OK);
    EXPECT_EQ(lower(windows).substr(1), u":\\windows");
    EXPECT_EQ(lower(system), lower(windows) + u"\\system32");
}

TEST_F(ContractShell, AVariableIsReadIntoABufferBigEnoughForItsEnd) {
    std::u16string windows;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Windows, KF_FLAG_DEFAULT, HANDLE{}, windows), S_OK);
    char16_t tiny[2];
    const DWORD needed = GetEnvironmentVariableW(u"SystemRoot", tiny, 2);
    EXPECT_EQ(needed, windows.size() + 1);  // with its NUL
    char16_t value[260];
    ASSERT_EQ(GetEnvironmentVariableW(u"SYSTEMROOT", value, 260), windows.size());  // names ignore case
    EXPECT_EQ(lower(value), lower(windows));

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GetEnvironmentVariableW(u"PAVIX_CONTRACT_UNSET", value, 260), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(ContractShell, AProgramIsStartedWithItsHandles) {
    std::u16string system;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_System, KF_FLAG_DEFAULT, HANDLE{}, system), S_OK);
    const std::u16string program = system + u"\\cmd.exe";
    std::u16string line = u"cmd.exe /c exit 0";
    STARTUPINFOW startup;
    PROCESS_INFORMATION started;
    ASSERT_TRUE(
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        << GetLastError();
    EXPECT_NE(started.dwProcessId, 0u);
    EXPECT_NE(started.dwProcessId, GetCurrentProcessId());
    EXPECT_TRUE(CloseHandle(started.hThread));
    EXPECT_TRUE(CloseHandle(started.hProcess));
}

TEST_F(ContractShell, AThreadJoinsTheMultithreadedApartmentOnce) {
    std::atomic<HRESULT> first = E_FAIL, second = E_FAIL, usage = E_FAIL;
    std::atomic<bool> cookie = false;
    std::thread worker([&] {
        first = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        second = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CO_MTA_USAGE_COOKIE kept{};
        usage = CoIncrementMTAUsage(&kept);
        cookie = static_cast<bool>(kept);
        CoUninitialize();
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, S_FALSE);  // already there
    EXPECT_EQ(usage, S_OK);
    EXPECT_TRUE(cookie);
}

}  // namespace
}  // namespace pavix::win32::contract
