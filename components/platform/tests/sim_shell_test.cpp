// The environment, known folders, program starts and Simple MAPI of the
// simulated desktop, and the Linux stand-ins of the host desktop.

#include <gtest/gtest.h>

#include "../sim/src/host_shell.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"

namespace pavix::win32::sim {
namespace {

TEST(SimEnvironment, ReadsLikeWindows) {
    Desktop desktop;
    desktop.set_environment("AppData", "C:\\Users\\ann\\AppData\\Roaming");
    desktop.set_environment("EMPTY", "");
    char16_t buffer[64];

    // Names ignore ASCII case; the value and its length come back.
    EXPECT_EQ(GetEnvironmentVariableW(u"APPDATA", buffer, 64), 28u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Users\\ann\\AppData\\Roaming");
    // Too small: the size needed, NUL included.
    EXPECT_EQ(GetEnvironmentVariableW(u"appdata", buffer, 28), 29u);
    // Unset and empty are told apart by the last error.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetEnvironmentVariableW(u"EMPTY", buffer, 64), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GetEnvironmentVariableW(u"NOSUCH", buffer, 64), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    EXPECT_EQ(environment_variable(u"appData"), std::u16string(u"C:\\Users\\ann\\AppData\\Roaming"));
    EXPECT_EQ(environment_variable(u"EMPTY"), std::u16string());
    EXPECT_EQ(environment_variable(u"NOSUCH"), std::nullopt);
    desktop.set_environment_units("LONE", std::u16string(1, char16_t(0xD800)));
    EXPECT_EQ(environment_variable(u"LONE"), std::u16string(1, char16_t(0xD800)));
    desktop.unset_environment("appdata");
    EXPECT_EQ(environment_variable(u"APPDATA"), std::nullopt);
}

TEST(SimEnvironment, ProgramFilePackageAndActivation) {
    Desktop desktop({.own_exe = "/opt/pavix/zuvrak-pavix"});
    char16_t name[64];
    EXPECT_EQ(GetModuleFileNameW(HMODULE{}, name, 64), 23u);
    EXPECT_EQ(std::u16string(name), u"/opt/pavix/zuvrak-pavix");
    EXPECT_EQ(GetModuleFileNameW(HMODULE{}, name, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    UINT32 length = 0;
    int kind = 0;
    EXPECT_EQ(GetCurrentPackageFullName(&length, nullptr), static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE));
    EXPECT_NE(GetActivatedEventArgsKind(&kind), S_OK);
    desktop.set_package_full_name("Zuvrak.Pavix_1.0.2.0_x64__abc");
    desktop.set_activation_kind(kActivationKindStartupTask);
    EXPECT_EQ(GetCurrentPackageFullName(&length, nullptr), static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 30u);
    EXPECT_EQ(GetCurrentPackageFullName(&length, name), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(name), u"Zuvrak.Pavix_1.0.2.0_x64__abc");
    EXPECT_EQ(GetActivatedEventArgsKind(&kind), S_OK);
    EXPECT_EQ(kind, 1020);
}

TEST(SimShell, KnownFoldersAreOnlyTheOnesGiven) {
    Desktop desktop;
    std::u16string path;
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Windows, 0, HANDLE{}, path), S_OK);
    EXPECT_EQ(path, u"C:\\Windows");
    EXPECT_NE(SHGetKnownFolderPath(FOLDERID_Documents, 0, HANDLE{}, path), S_OK);
    desktop.set_known_folder(FOLDERID_Documents, "/home/ann/Dokumente");
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Documents, 0, HANDLE{}, path), S_OK);
    EXPECT_EQ(path, u"/home/ann/Dokumente");
    desktop.set_known_folder(FOLDERID_Documents, std::nullopt);
    EXPECT_NE(SHGetKnownFolderPath(FOLDERID_Documents, 0, HANDLE{}, path), S_OK);
}

TEST(SimShell, RecordsProgramStartsAndFailsOnRequest) {
    Desktop desktop;
    std::u16string line = uR"("C:\Windows\explorer.exe" /select,"C:\a b.zip")";
    PROCESS_INFORMATION info;
    STARTUPINFOW startup;
    ASSERT_TRUE(CreateProcessW(u"C:\\Windows\\explorer.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
    const auto started = desktop.started_processes();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].application, "C:\\Windows\\explorer.exe");
    EXPECT_EQ(started[0].command_line, R"("C:\Windows\explorer.exe" /select,"C:\a b.zip")");

    desktop.fail("CreateProcessW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(desktop.started_processes().size(), 1u);
}

TEST(SimShell, SimpleMapiByTheMailClientItHas) {
    Desktop desktop;
    EXPECT_FALSE(LoadLibraryExW(u"mapi32.dll", HANDLE{}, LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    desktop.set_mail_client({MailClient::Kind::no_send_function});
    HMODULE mapi = LoadLibraryExW(u"MAPI32.DLL", HANDLE{}, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_TRUE(mapi);
    EXPECT_EQ(GetProcAddress(mapi, "MAPISendMailW"), nullptr);
    EXPECT_TRUE(FreeLibrary(mapi));

    desktop.set_mail_client({MailClient::Kind::answers, MAPI_USER_ABORT});
    mapi = LoadLibraryExW(u"mapi32.dll", HANDLE{}, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto send = reinterpret_cast<LPMAPISENDMAILW>(GetProcAddress(mapi, "MAPISendMailW"));
    ASSERT_NE(send, nullptr);
    std::u16string subject = u"Hello", address = u"SMTP:help@example.com", file = u"/tmp/b.zip", shown = u"b.zip";
    MapiRecipDescW to{.ulRecipClass = MAPI_TO, .lpszName = address.data() + 5, .lpszAddress = address.data()};
    MapiFileDescW attached{
        .nPosition = static_cast<ULONG>(-1), .lpszPathName = file.data(), .lpszFileName = shown.data()};
    MapiMessageW message{
        .lpszSubject = subject.data(), .nRecipCount = 1, .lpRecips = &to, .nFileCount = 1, .lpFiles = &attached};
    EXPECT_EQ(send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0), MAPI_USER_ABORT);
    EXPECT_TRUE(FreeLibrary(mapi));
    const auto sent_mail = desktop.sent_mail();
    ASSERT_EQ(sent_mail.size(), 1u);
    const SentMail& sent = sent_mail[0];
    EXPECT_EQ(sent.flags, 9u);
    EXPECT_EQ(sent.subject, "Hello");
    EXPECT_EQ(sent.recipients[0].address, "SMTP:help@example.com");
    EXPECT_EQ(sent.attachments[0].file_name, "b.zip");
    EXPECT_EQ(sent.attachments[0].position, 0xFFFFFFFFu);
}

TEST(HostShell, SplitsCommandLinesAsWindowsProgramsDo) {
    const std::pair<std::u16string_view, std::vector<std::u16string>> cases[] = {
        {uR"("C:\Program Files\x.exe" a "b c")", {uR"(C:\Program Files\x.exe)", u"a", u"b c"}},
        {uR"(x.exe /select,"C:\a b\c.zip")", {u"x.exe", uR"(/select,C:\a b\c.zip)"}},
        {uR"(x.exe "" a\\b "a\"b" a\\\"b "c\\")", {u"x.exe", u"", uR"(a\\b)", uR"(a"b)", uR"(a\"b)", uR"(c\)"}},
        {uR"(x.exe "a""b")", {u"x.exe", uR"(a"b)"}},
    };
    for (const auto& [line, args] : cases) {
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        EXPECT_EQ(detail::split_command_line(line), args);
    }
}

TEST(HostShell, MapsWindowsProgramsToXdgOpen) {
    using Argv = std::optional<std::vector<std::string>>;
    EXPECT_EQ(detail::host_stand_in(u"C:\\Windows\\System32\\rundll32.exe",
                                    uR"("C:\Windows\System32\rundll32.exe" url.dll,FileProtocolHandler "https://a b")"),
              (Argv{{"xdg-open", "https://a b"}}));
    EXPECT_EQ(detail::host_stand_in(u"C:\\Windows\\explorer.exe",
                                    uR"("C:\Windows\explorer.exe" /select,"/home/ann/support/b.zip")"),
              (Argv{{"xdg-open", "/home/ann/support"}}));
    EXPECT_EQ(detail::host_stand_in(u"", uR"(explorer.exe "/home/ann/logs")"), (Argv{{"xdg-open", "/home/ann/logs"}}));
    EXPECT_EQ(detail::host_stand_in(u"", uR"(cmd.exe /c calc)"), std::nullopt);
    EXPECT_EQ(detail::host_stand_in(u"", uR"(rundll32.exe shell32.dll,Control_RunDLL)"), std::nullopt);
}

TEST(RegistryFixture, RawDataAndBigEndianNumbers) {
    Desktop desktop;
    ASSERT_TRUE(load_registry_fixture(desktop, R"({"HKLM\\k": {
        "Big": {"type": "REG_DWORD_BIG_ENDIAN", "value": 1},
        "Long": {"type": "REG_DWORD", "hex": "0d00000000000000"},
        "Odd": {"type": "REG_SZ", "hex": "610062"}}})")
                    .has_value());
    EXPECT_EQ(desktop.registry_value(HKEY_LOCAL_MACHINE, "k", "Big")->data, (std::vector<BYTE>{0, 0, 0, 1}));
    EXPECT_EQ(desktop.registry_value(HKEY_LOCAL_MACHINE, "k", "Long")->type, REG_DWORD);
    EXPECT_EQ(desktop.registry_value(HKEY_LOCAL_MACHINE, "k", "Long")->data.size(), 8u);
    EXPECT_EQ(desktop.registry_value(HKEY_LOCAL_MACHINE, "k", "Odd")->data, (std::vector<BYTE>{0x61, 0, 0x62}));
    EXPECT_FALSE(load_registry_fixture(desktop, R"({"HKLM\\k": {"a": {"type": "REG_SZ", "value": "", "hex": ""}}})"));
}

}  // namespace
}  // namespace pavix::win32::sim
