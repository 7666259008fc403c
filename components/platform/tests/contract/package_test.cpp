// Package identity and activation: this program runs unpackaged, as an
// installed copy of Pavix does when it is not the packaged edition.

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractPackage : public Case {};

TEST_F(ContractPackage, AnUnpackagedProcessHasNoPackageNorActivationKind) {
    UINT32 length = 0;
    EXPECT_EQ(GetCurrentPackageFullName(&length, nullptr), static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE));

    int kind = -7;
    const HRESULT answer = GetActivatedEventArgsKind(&kind);
    EXPECT_LT(answer, 0) << std::hex << answer;  // a failure: not a start by the startup task
    EXPECT_EQ(kind, -7);
    EXPECT_EQ(GetActivatedEventArgsKind(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace pavix::win32::contract
