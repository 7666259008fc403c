// Version resources, read from this program's own file.

#include <cstring>
#include <string>
#include <vector>

#include "contract.h"
#include "version_info.h"

namespace pavix::win32::contract {
namespace {

class ContractVersion : public Case {};

TEST_F(ContractVersion, TheProgramsOwnVersionResourceReadsBack) {
    const std::u16string path = own_path();
    ASSERT_FALSE(path.empty());
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), handle, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, sizeof translation);
    EXPECT_EQ(translation[0], PAVIX_CONTRACT_LANGUAGE);
    EXPECT_EQ(translation[1], PAVIX_CONTRACT_CODE_PAGE);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileDescription", &value, &length));
    const auto* text = static_cast<const char16_t*>(value);
    EXPECT_EQ(std::u16string(text), u"" PAVIX_CONTRACT_FILE_DESCRIPTION);
    EXPECT_EQ(length, std::u16string(text).size() + 1);  // units, the NUL included
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"" PAVIX_CONTRACT_PRODUCT_NAME);

    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\NoSuchName", &value, &length));
    EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\no\\such\\program.exe", &handle), 0u);
}

}  // namespace
}  // namespace pavix::win32::contract
