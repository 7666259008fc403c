#include "pavix/base/ascii.h"
#include "pavix/capture/pipeline.h"

namespace pavix::capture {

bool is_ih_window_class(std::string_view class_name) noexcept {
    return base::eq_ignore_ascii_case(class_name, "IHWindowClass");
}

}  // namespace pavix::capture
