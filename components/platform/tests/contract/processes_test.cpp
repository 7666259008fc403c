// This process as the browser link's host names it: the account's SID as
// text, the session the process runs in, and opening a named pipe; its app
// identity, and the input desktop it works on.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractProcesses : public Case {};

// The TOKEN_USER block of this process's token, 8-byte aligned.
std::vector<std::uint64_t> own_token_user() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint64_t> block((size + 7) / 8);
    if (block.empty() || !GetTokenInformation(token, TokenUser, block.data(), size, &size)) block.clear();
    CloseHandle(token);
    return block;
}

TEST_F(ContractProcesses, WritesTheAccountsSidAsTextInABlockGivenBackWithLocalFree) {
    const auto block = own_token_user();
    ASSERT_FALSE(block.empty());
    PSID sid = nullptr;  // TOKEN_USER begins with the address of the SID, inside the same block
    std::memcpy(&sid, block.data(), sizeof sid);

    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(sid, &text)) << GetLastError();
    ASSERT_NE(text, nullptr);
    const std::u16string written(text);
    EXPECT_EQ(LocalFree(text), nullptr);

    // An account of this machine or domain: "S-1-5-" and sub-authorities.
    EXPECT_TRUE(written.starts_with(u"S-1-5-")) << std::string(written.begin(), written.end());
    EXPECT_TRUE(
        std::ranges::all_of(written.substr(2), [](char16_t c) { return c == u'-' || (c >= u'0' && c <= u'9'); }));
}

TEST_F(ContractProcesses, RefusesASidOfAnotherRevision) {
    const BYTE sid[12] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    LPWSTR text = nullptr;
    EXPECT_FALSE(ConvertSidToStringSidW(const_cast<BYTE*>(sid), &text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    EXPECT_EQ(text, nullptr);
}

TEST_F(ContractProcesses, KnowsTheSessionOfThisProcessOnly) {
    DWORD session = 0xFFFFFFFF;
    EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session)) << GetLastError();
    EXPECT_NE(session, 0xFFFFFFFF);

    PAVIX_CONTRACT_DIFFERS_ON(wine, "ProcessIdToSessionId answers this process's session for any process id");
    EXPECT_FALSE(ProcessIdToSessionId(0xFFFFFFF0, &session));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ContractProcesses, OpeningAPipeThatNoServerOffersFindsNothing) {
    const HANDLE pipe =
        CreateFileW(u"\\\\.\\pipe\\com.zuvrak.pavix.contract.nobody", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, HANDLE{});
    EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ContractProcesses, TheAccountsSidEqualsItselfAndNoOther) {
    const auto first = own_token_user();
    const auto second = own_token_user();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    PSID a = nullptr;
    PSID b = nullptr;
    std::memcpy(&a, first.data(), sizeof a);
    std::memcpy(&b, second.data(), sizeof b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(EqualSid(a, b));
    BYTE system[12] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};  // S-1-5-18, the system account
    EXPECT_FALSE(EqualSid(a, system));
}

TEST_F(ContractProcesses, AnUnpackagedProcessHasNoAppUserModelId) {
    UINT32 length = 0;
    const LONG answer = GetApplicationUserModelId(GetCurrentProcess(), &length, nullptr);
    EXPECT_NE(answer, static_cast<LONG>(ERROR_SUCCESS));
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine 8 answers ERROR_NOT_SUPPORTED for any process");
    EXPECT_EQ(answer, static_cast<LONG>(APPMODEL_ERROR_NO_APPLICATION));
}

TEST_F(ContractProcesses, AHandleThatIsNoPipeHasNoServer) {
    ULONG server = 0;
    EXPECT_FALSE(GetNamedPipeServerProcessId(GetCurrentProcess(), &server));
    EXPECT_EQ(server, 0u);
}

TEST_F(ContractProcesses, TheInputDesktopIsOpenedReadAndClosed) {
    const HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    ASSERT_TRUE(desktop) << GetLastError();
    DWORD needed = 0;
    char16_t tiny[2];
    EXPECT_FALSE(GetUserObjectInformationW(desktop, UOI_NAME, tiny, sizeof tiny, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char16_t name[64] = {};
    ASSERT_TRUE(GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name, &needed));
    const std::u16string text(name);
    EXPECT_EQ(needed, (text.size() + 1) * sizeof(char16_t));
    EXPECT_TRUE(CloseDesktop(desktop));
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine names its virtual desktop after the session (pavix-contract)");
    EXPECT_EQ(text, u"Default");
}

}  // namespace
}  // namespace pavix::win32::contract
