// Package identity and activation: this program runs unpackaged, as an
// installed copy of Pavix does when it is not the packaged edition, so it has
// no startup task and no app of its own to name.

#include <optional>
#include <thread>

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

TEST_F(ContractPackage, AnUnpackagedProcessHasNoStartupTaskNorAppInfo) {
    std::optional<runtime::RuntimeError> task_error, app_error;
    std::thread reader([&] {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (auto task = runtime::StartupTask::GetAsync(u"PavixContractStartup"); !task) task_error = task.error();
        if (auto app = runtime::AppInfo::GetFromAppUserModelId(u"Pavix.Contract.Nobody!App"); !app)
            app_error = app.error();
    });
    reader.join();
    ASSERT_TRUE(task_error);
    EXPECT_LT(task_error->code, 0);
    ASSERT_TRUE(app_error);
    EXPECT_LT(app_error->code, 0);
}

}  // namespace
}  // namespace pavix::win32::contract
