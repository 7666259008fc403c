// The Windows side of the contract: the cases run in the session as it is.

#include "contract.h"

namespace pavix::win32::contract {

std::shared_ptr<void> enter_world() { return nullptr; }

}  // namespace pavix::win32::contract
