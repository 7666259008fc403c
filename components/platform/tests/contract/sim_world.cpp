// The sim side of the contract: a fresh simulated desktop for each case,
// shaped like the session the Windows side runs in.

#include <cstdio>

#include "contract.h"
#include "pavix/platform/sim/desktop.h"
#include "version_info.h"

namespace pavix::win32::contract {

std::shared_ptr<void> enter_world() {
    sim::Desktop::Options options;
    options.default_monitor = false;
    options.own_exe = R"(C:\pavix\pavix_platform_contract_tests.exe)";
    auto desktop = std::make_shared<sim::Desktop>(options);
    sim::MonitorDesc monitor;
    monitor.bounds = {0, 0, kScreenWidth, kScreenHeight};
    monitor.primary = true;
    monitor.friendly_name = "Contract Monitor";
    desktop->add_monitor(monitor);
    desktop->set_environment("SystemRoot", R"(C:\Windows)");

    char block[9];
    std::snprintf(block, sizeof block, "%04x%04x", PAVIX_CONTRACT_LANGUAGE, PAVIX_CONTRACT_CODE_PAGE);
    sim::VersionInfoDesc version;
    version.translations = {{PAVIX_CONTRACT_LANGUAGE, PAVIX_CONTRACT_CODE_PAGE}};
    version.strings[block] = {{"FileDescription", u"" PAVIX_CONTRACT_FILE_DESCRIPTION},
                              {"FileVersion", u"" PAVIX_CONTRACT_FILE_VERSION},
                              {"ProductName", u"" PAVIX_CONTRACT_PRODUCT_NAME}};
    desktop->add_version_info(options.own_exe, std::move(version));
    return desktop;
}

}  // namespace pavix::win32::contract
