#pragma once

#include "pavix/framework/assets.h"

namespace pavix::app {

// The built page, generated into the build tree when the program is built.
[[nodiscard]] framework::AssetSet embedded_assets();

}  // namespace pavix::app
