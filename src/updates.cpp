#include "updates.h"

namespace pavix::app {

bool hand_over_downloaded_update(framework::App&) { return false; }

}  // namespace pavix::app
