// VARIANT and BSTR values answered by UI Automation, taken into ours and
// freed: strings, numbers, rectangles as arrays, elements and other objects.

#include <cstring>
#include <utility>
#include <vector>

#include "uia_real.h"

namespace pavix::win32::real::uia {

// Takes a BSTR answered by a call and frees it.
std::u16string take_bstr(::BSTR text) {
    if (!text) return {};
    std::u16string units(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
    ::SysFreeString(text);
    return units;
}

// Takes a VARIANT answered by a call and clears it.
VARIANT take_variant(::VARIANT& v) {
    VARIANT out;
    switch (v.vt) {
        case ::VT_EMPTY:
            break;
        case ::VT_I1:
            out = VARIANT::i4(v.cVal);
            break;
        case ::VT_UI1:
            out = VARIANT::i4(v.bVal);
            break;
        case ::VT_I2:
            out = VARIANT::i4(v.iVal);
            break;
        case ::VT_UI2:
            out = VARIANT::i4(v.uiVal);
            break;
        case ::VT_I4:
        case ::VT_INT:
            out = VARIANT::i4(v.lVal);
            break;
        case ::VT_UI4:
        case ::VT_UINT:
            out = VARIANT::i4(static_cast<LONG>(v.ulVal));
            break;
        case ::VT_R4:
            out = VARIANT::r8(v.fltVal);
            break;
        case ::VT_R8:
            out = VARIANT::r8(v.dblVal);
            break;
        case ::VT_BSTR:
            out = VARIANT::bstr(
                v.bstrVal ? std::u16string(reinterpret_cast<const char16_t*>(v.bstrVal), ::SysStringLen(v.bstrVal))
                          : std::u16string());
            break;
        case ::VT_BOOL:
            out = VARIANT::boolean(v.boolVal != VARIANT_FALSE);
            break;
        case ::VT_UNKNOWN: {
            Ref<abi::IUIAutomationElement> element;
            if (v.punkVal && SUCCEEDED(v.punkVal->QueryInterface(abi::kIidIUIAutomationElement,
                                                                 reinterpret_cast<void**>(element.put()))))
                out = VARIANT::unknown(wrap(std::move(element)));
            else
                out = VARIANT::unknown(std::make_shared<RealUnknown>(Ref<::IUnknown>::add_ref(v.punkVal)));
            break;
        }
        case ::VT_ARRAY | ::VT_R8: {
            std::vector<double> values;
            if (v.parray && ::SafeArrayGetDim(v.parray) == 1) {
                ::LONG low = 0, high = -1;
                ::SafeArrayGetLBound(v.parray, 1, &low);
                ::SafeArrayGetUBound(v.parray, 1, &high);
                for (::LONG i = low; i <= high; ++i) {
                    double d = 0;
                    if (FAILED(::SafeArrayGetElement(v.parray, &i, &d))) break;
                    values.push_back(d);
                }
            }
            out = VARIANT::doubles(std::move(values));
            break;
        }
        default:
            out.vt = v.vt;
            break;
    }
    ::VariantClear(&v);
    return out;
}

// A VARIANT to hand to a call; the caller clears it afterwards.
::VARIANT make_variant(const VARIANT& v) {
    ::VARIANT out;
    ::VariantInit(&out);
    switch (v.vt) {
        case VT_I4:
            out.vt = ::VT_I4;
            out.lVal = v.lVal;
            break;
        case VT_R8:
            out.vt = ::VT_R8;
            out.dblVal = v.dblVal;
            break;
        case VT_BSTR:
            out.vt = ::VT_BSTR;
            out.bstrVal = ::SysAllocStringLen(reinterpret_cast<const wchar_t*>(v.bstrVal.data()),
                                              static_cast<::UINT>(v.bstrVal.size()));
            break;
        case VT_BOOL:
            out.vt = ::VT_BOOL;
            out.boolVal = v.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        default:
            break;
    }
    return out;
}

}  // namespace pavix::win32::real::uia
