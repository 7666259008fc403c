#pragma once

#include <memory>

#include "pavix/framework/backend.h"

namespace pavix::framework {

// The backend App uses when the builder was given none.
std::unique_ptr<Backend> make_bridge_backend();

}  // namespace pavix::framework
