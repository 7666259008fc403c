// COM helpers of the win32 backend.

#include "com.h"

#include "pavix/base/utf.h"

namespace pavix::win32::real {

std::optional<std::string> error_info_description() {
    ::IErrorInfo* info = nullptr;
    if (::GetErrorInfo(0, &info) != S_OK || !info) return std::nullopt;
    std::optional<std::string> description;
    ::BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text) {
        std::u16string units(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
        while (!units.empty() && (units.back() == u'\r' || units.back() == u'\n')) units.pop_back();
        if (!units.empty()) description = base::utf16_to_utf8_lossy(units);
        ::SysFreeString(text);
    }
    info->Release();
    return description;
}

std::string utf8(const wchar_t* units, std::size_t count) {
    return base::utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(units), count));
}

}  // namespace pavix::win32::real
