#pragma once
// UI Automation, the client side: interfaces in the shape of the COM ones
// (IUIAutomation, IUIAutomationElement, ...) with the members the recorder
// calls, in their documented meaning.
//
// Every member answers one of three things, as on Windows: an error (the
// HRESULT and a text: the description of the COM error information when
// there is one, else the system's message for the code, trailing white space
// removed), a success with nothing (a null object: no element at a point, no
// parent above the root, no such pattern), or a value. BSTRs are UTF-16
// strings; VARIANTs are the small VARIANT below, with the kinds UI
// Automation answers with.
//
// Objects are reference-counted handles (ComPtr): a copy is an AddRef, the
// last handle to go is the Release. An object may be used from any thread in
// the multithreaded apartment, like the real ones; element references are
// still best kept to the thread that made them.
//
// The two handler interfaces are the ones this program implements: UI
// Automation calls them on threads of its own, never on the thread that
// registered them, and keeps a reference while registered. Removing a
// handler waits until its calls in flight have returned.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

using PROPERTYID = INT;
using PATTERNID = INT;
using EVENTID = INT;
using CONTROLTYPEID = INT;
using TEXTATTRIBUTEID = INT;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT UIA_E_ELEMENTNOTAVAILABLE = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT UIA_E_TIMEOUT = static_cast<HRESULT>(0x80131505);

// --- Ids ---------------------------------------------------------------------------

enum TreeScope : INT {
    TreeScope_None = 0x0,
    TreeScope_Element = 0x1,
    TreeScope_Children = 0x2,
    TreeScope_Descendants = 0x4,
    TreeScope_Parent = 0x8,
    TreeScope_Ancestors = 0x10,
    TreeScope_Subtree = TreeScope_Element | TreeScope_Children | TreeScope_Descendants,
};

inline constexpr PROPERTYID UIA_BoundingRectanglePropertyId = 30001;
inline constexpr PROPERTYID UIA_ProcessIdPropertyId = 30002;
inline constexpr PROPERTYID UIA_ControlTypePropertyId = 30003;
inline constexpr PROPERTYID UIA_LocalizedControlTypePropertyId = 30004;
inline constexpr PROPERTYID UIA_NamePropertyId = 30005;
inline constexpr PROPERTYID UIA_HasKeyboardFocusPropertyId = 30008;
inline constexpr PROPERTYID UIA_AutomationIdPropertyId = 30011;
inline constexpr PROPERTYID UIA_ClassNamePropertyId = 30012;
inline constexpr PROPERTYID UIA_HelpTextPropertyId = 30013;
inline constexpr PROPERTYID UIA_LabeledByPropertyId = 30018;
inline constexpr PROPERTYID UIA_IsPasswordPropertyId = 30019;
inline constexpr PROPERTYID UIA_NativeWindowHandlePropertyId = 30020;
inline constexpr PROPERTYID UIA_FrameworkIdPropertyId = 30024;
inline constexpr PROPERTYID UIA_IsTextPatternAvailablePropertyId = 30040;
inline constexpr PROPERTYID UIA_AriaRolePropertyId = 30101;
inline constexpr PROPERTYID UIA_AriaPropertiesPropertyId = 30102;

inline constexpr PATTERNID UIA_ValuePatternId = 10002;
inline constexpr PATTERNID UIA_GridPatternId = 10006;
inline constexpr PATTERNID UIA_GridItemPatternId = 10007;
inline constexpr PATTERNID UIA_TextPatternId = 10014;

inline constexpr EVENTID UIA_ToolTipOpenedEventId = 20000;
inline constexpr EVENTID UIA_MenuOpenedEventId = 20003;
inline constexpr EVENTID UIA_AutomationFocusChangedEventId = 20005;

inline constexpr TEXTATTRIBUTEID UIA_IsReadOnlyAttributeId = 40015;

// Control types 50000 (Button) to 50040 (AppBar).
inline constexpr CONTROLTYPEID UIA_ButtonControlTypeId = 50000;
inline constexpr CONTROLTYPEID UIA_ComboBoxControlTypeId = 50003;
inline constexpr CONTROLTYPEID UIA_EditControlTypeId = 50004;
inline constexpr CONTROLTYPEID UIA_ListItemControlTypeId = 50007;
inline constexpr CONTROLTYPEID UIA_ListControlTypeId = 50008;
inline constexpr CONTROLTYPEID UIA_MenuControlTypeId = 50009;
inline constexpr CONTROLTYPEID UIA_MenuItemControlTypeId = 50011;
inline constexpr CONTROLTYPEID UIA_TextControlTypeId = 50020;
inline constexpr CONTROLTYPEID UIA_ToolBarControlTypeId = 50021;
inline constexpr CONTROLTYPEID UIA_ToolTipControlTypeId = 50022;
inline constexpr CONTROLTYPEID UIA_CustomControlTypeId = 50025;
inline constexpr CONTROLTYPEID UIA_GroupControlTypeId = 50026;
inline constexpr CONTROLTYPEID UIA_DataItemControlTypeId = 50029;
inline constexpr CONTROLTYPEID UIA_DocumentControlTypeId = 50030;
inline constexpr CONTROLTYPEID UIA_WindowControlTypeId = 50032;
inline constexpr CONTROLTYPEID UIA_PaneControlTypeId = 50033;
inline constexpr CONTROLTYPEID UIA_AppBarControlTypeId = 50040;

// The name of a control type as the platform's constants spell it without
// prefix and suffix: 50000 "Button" to 50040 "AppBar"; empty for other ids.
[[nodiscard]] std::string_view control_type_name(CONTROLTYPEID id) noexcept;
// The id of such a name; 0 when it is none of them.
[[nodiscard]] CONTROLTYPEID control_type_id(std::string_view name) noexcept;

// --- Errors, handles and values -----------------------------------------------------

struct ComError {
    HRESULT code = E_FAIL;
    std::string message;
    friend bool operator==(const ComError&, const ComError&) = default;
};

template <class T>
using ComResult = std::expected<T, ComError>;

// The error of a failed call: the error information's description when
// there is one, else the system's message for the code, else "error 0x…";
// trailing white space removed.
[[nodiscard]] ComError com_error(HRESULT code, std::string_view description = {});

// The root of every interface; a ComPtr to it stands for an IUnknown*.
class IUnknown {
public:
    virtual ~IUnknown() = default;
};

template <class I>
using ComPtr = std::shared_ptr<I>;

// QueryInterface: the same object as `I`, or E_NOINTERFACE.
template <class I>
[[nodiscard]] ComResult<ComPtr<I>> query_interface(const ComPtr<IUnknown>& object) {
    if (auto typed = std::dynamic_pointer_cast<I>(object)) return typed;
    return std::unexpected(com_error(E_NOINTERFACE));
}

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_ARRAY = 0x2000,
};

// A VARIANT of the kinds UI Automation answers with: empty, a 32-bit integer
// (smaller integer kinds arrive as VT_I4), a double, a string, a boolean, an
// object (an element, say the LabeledBy property), or an array of doubles
// (VT_ARRAY | VT_R8: a rectangle as left, top, width, height). Any other
// kind keeps its VARTYPE and carries no value.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    LONG lVal = 0;
    double dblVal = 0;
    std::u16string bstrVal;
    VARIANT_BOOL boolVal = VARIANT_FALSE;
    ComPtr<IUnknown> punkVal;
    std::vector<double> parray;

    [[nodiscard]] static VARIANT i4(LONG value);
    [[nodiscard]] static VARIANT r8(double value);
    [[nodiscard]] static VARIANT bstr(std::u16string value);
    [[nodiscard]] static VARIANT boolean(bool value);
    [[nodiscard]] static VARIANT unknown(ComPtr<IUnknown> value);
    [[nodiscard]] static VARIANT doubles(std::vector<double> values);
    friend bool operator==(const VARIANT&, const VARIANT&) = default;
};

// --- The interfaces -------------------------------------------------------------------

class IUIAutomationElement;

class IUIAutomationCondition : public IUnknown {};

class IUIAutomationCacheRequest : public IUnknown {
public:
    virtual ComResult<void> AddProperty(PROPERTYID property) = 0;
    virtual ComResult<void> AddPattern(PATTERNID pattern) = 0;
    virtual ComResult<void> put_TreeScope(TreeScope scope) = 0;
};

class IUIAutomationElementArray : public IUnknown {
public:
    virtual ComResult<int> get_Length() = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> GetElement(int index) = 0;
};

class IUIAutomationElement : public IUnknown {
public:
    virtual ComResult<ComPtr<IUIAutomationElement>> FindFirst(TreeScope scope,
                                                              const IUIAutomationCondition& condition) = 0;
    virtual ComResult<ComPtr<IUIAutomationElementArray>> FindAll(TreeScope scope,
                                                                 const IUIAutomationCondition& condition) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> FindFirstBuildCache(TreeScope scope,
                                                                        const IUIAutomationCondition& condition,
                                                                        const IUIAutomationCacheRequest& cache) = 0;
    virtual ComResult<ComPtr<IUIAutomationElementArray>> FindAllBuildCache(TreeScope scope,
                                                                           const IUIAutomationCondition& condition,
                                                                           const IUIAutomationCacheRequest& cache) = 0;
    // A new element for the same one, with the cache request's properties read now.
    virtual ComResult<ComPtr<IUIAutomationElement>> BuildUpdatedCache(const IUIAutomationCacheRequest& cache) = 0;
    virtual ComResult<VARIANT> GetCurrentPropertyValue(PROPERTYID property) = 0;
    // Fails for a property the element's cache request did not ask for.
    virtual ComResult<VARIANT> GetCachedPropertyValue(PROPERTYID property) = 0;
    // The pattern object (use query_interface for its interface); null when
    // the element does not support the pattern.
    virtual ComResult<ComPtr<IUnknown>> GetCurrentPattern(PATTERNID pattern) = 0;

    virtual ComResult<int> get_CurrentProcessId() = 0;
    virtual ComResult<CONTROLTYPEID> get_CurrentControlType() = 0;
    virtual ComResult<std::u16string> get_CurrentName() = 0;
    virtual ComResult<std::u16string> get_CurrentAutomationId() = 0;
    virtual ComResult<std::u16string> get_CurrentClassName() = 0;
    virtual ComResult<RECT> get_CurrentBoundingRectangle() = 0;

    virtual ComResult<int> get_CachedProcessId() = 0;
    virtual ComResult<CONTROLTYPEID> get_CachedControlType() = 0;
    virtual ComResult<std::u16string> get_CachedLocalizedControlType() = 0;
    virtual ComResult<std::u16string> get_CachedName() = 0;
    virtual ComResult<std::u16string> get_CachedAutomationId() = 0;
    virtual ComResult<std::u16string> get_CachedClassName() = 0;
    virtual ComResult<std::u16string> get_CachedHelpText() = 0;
    virtual ComResult<BOOL> get_CachedIsPassword() = 0;
    virtual ComResult<HWND> get_CachedNativeWindowHandle() = 0;
    virtual ComResult<std::u16string> get_CachedFrameworkId() = 0;
    virtual ComResult<RECT> get_CachedBoundingRectangle() = 0;
    // Null when no element labels this one.
    virtual ComResult<ComPtr<IUIAutomationElement>> get_CachedLabeledBy() = 0;
};

class IUIAutomationTreeWalker : public IUnknown {
public:
    virtual ComResult<ComPtr<IUIAutomationElement>> GetParentElement(const IUIAutomationElement& element) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> GetFirstChildElement(const IUIAutomationElement& element) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> GetNextSiblingElement(const IUIAutomationElement& element) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> GetParentElementBuildCache(
        const IUIAutomationElement& element, const IUIAutomationCacheRequest& cache) = 0;
};

class IUIAutomationValuePattern : public IUnknown {
public:
    virtual ComResult<std::u16string> get_CurrentValue() = 0;
    virtual ComResult<BOOL> get_CurrentIsReadOnly() = 0;
};

class IUIAutomationGridPattern : public IUnknown {
public:
    virtual ComResult<ComPtr<IUIAutomationElement>> GetItem(int row, int column) = 0;
    virtual ComResult<int> get_CurrentRowCount() = 0;
    virtual ComResult<int> get_CurrentColumnCount() = 0;
};

class IUIAutomationGridItemPattern : public IUnknown {
public:
    virtual ComResult<ComPtr<IUIAutomationElement>> get_CurrentContainingGrid() = 0;
    virtual ComResult<int> get_CurrentRow() = 0;
    virtual ComResult<int> get_CurrentColumn() = 0;
};

class IUIAutomationTextRange : public IUnknown {
public:
    // At most `max_length` characters (UTF-16 units); -1: all of them.
    virtual ComResult<std::u16string> GetText(int max_length) = 0;
    virtual ComResult<VARIANT> GetAttributeValue(TEXTATTRIBUTEID attribute) = 0;
};

class IUIAutomationTextRangeArray : public IUnknown {
public:
    virtual ComResult<int> get_Length() = 0;
    virtual ComResult<ComPtr<IUIAutomationTextRange>> GetElement(int index) = 0;
};

class IUIAutomationTextPattern : public IUnknown {
public:
    virtual ComResult<ComPtr<IUIAutomationTextRangeArray>> GetSelection() = 0;
    virtual ComResult<ComPtr<IUIAutomationTextRangeArray>> GetVisibleRanges() = 0;
    virtual ComResult<ComPtr<IUIAutomationTextRange>> get_DocumentRange() = 0;
};

// Implemented by the program. The answer is what UI Automation is told.
class IUIAutomationEventHandler : public IUnknown {
public:
    virtual HRESULT HandleAutomationEvent(const ComPtr<IUIAutomationElement>& sender, EVENTID event) = 0;
};

class IUIAutomationFocusChangedEventHandler : public IUnknown {
public:
    virtual HRESULT HandleFocusChangedEvent(const ComPtr<IUIAutomationElement>& sender) = 0;
};

class IUIAutomation : public IUnknown {
public:
    virtual ComResult<BOOL> CompareElements(const IUIAutomationElement& a, const IUIAutomationElement& b) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> GetRootElement() = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> ElementFromHandle(HWND window) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> ElementFromPoint(POINT point) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> ElementFromPointBuildCache(
        POINT point, const IUIAutomationCacheRequest& cache) = 0;
    virtual ComResult<ComPtr<IUIAutomationElement>> GetFocusedElementBuildCache(
        const IUIAutomationCacheRequest& cache) = 0;
    virtual ComResult<ComPtr<IUIAutomationTreeWalker>> get_ControlViewWalker() = 0;
    virtual ComResult<ComPtr<IUIAutomationTreeWalker>> get_RawViewWalker() = 0;
    virtual ComResult<ComPtr<IUIAutomationCacheRequest>> CreateCacheRequest() = 0;
    virtual ComResult<ComPtr<IUIAutomationCondition>> CreateTrueCondition() = 0;
    virtual ComResult<ComPtr<IUIAutomationCondition>> CreatePropertyCondition(PROPERTYID property,
                                                                              const VARIANT& value) = 0;
    virtual ComResult<ComPtr<IUIAutomationCondition>> CreateAndCondition(const IUIAutomationCondition& a,
                                                                         const IUIAutomationCondition& b) = 0;
    virtual ComResult<ComPtr<IUIAutomationCondition>> CreateOrCondition(const IUIAutomationCondition& a,
                                                                        const IUIAutomationCondition& b) = 0;
    // `cache` may be null: the sender then carries no cached properties.
    virtual ComResult<void> AddAutomationEventHandler(EVENTID event, const IUIAutomationElement& element,
                                                      TreeScope scope, const IUIAutomationCacheRequest* cache,
                                                      const ComPtr<IUIAutomationEventHandler>& handler) = 0;
    virtual ComResult<void> RemoveAutomationEventHandler(EVENTID event, const IUIAutomationElement& element,
                                                         const ComPtr<IUIAutomationEventHandler>& handler) = 0;
    virtual ComResult<void> AddFocusChangedEventHandler(
        const IUIAutomationCacheRequest* cache, const ComPtr<IUIAutomationFocusChangedEventHandler>& handler) = 0;
    virtual ComResult<void> RemoveFocusChangedEventHandler(
        const ComPtr<IUIAutomationFocusChangedEventHandler>& handler) = 0;
};

// CUIAutomation8's interface: the client with time-outs for providers that
// do not answer (milliseconds).
class IUIAutomation2 : public IUIAutomation {
public:
    virtual ComResult<DWORD> get_ConnectionTimeout() = 0;
    virtual ComResult<void> put_ConnectionTimeout(DWORD milliseconds) = 0;
    virtual ComResult<DWORD> get_TransactionTimeout() = 0;
    virtual ComResult<void> put_TransactionTimeout(DWORD milliseconds) = 0;
};

enum UIAutomationType : INT {
    UIAutomationType_Int = 1,
    UIAutomationType_Bool = 2,
    UIAutomationType_String = 3,
};

struct UIAutomationPropertyInfo {
    GUID guid;
    std::u16string pProgrammaticName;
    UIAutomationType type = UIAutomationType_Bool;
};

class IUIAutomationRegistrar : public IUnknown {
public:
    // The id of a custom property, the same one for every caller in the process.
    virtual ComResult<PROPERTYID> RegisterProperty(const UIAutomationPropertyInfo& property) = 0;
};

// CoCreateInstance of the three classes: CUIAutomation as IUIAutomation
// (CLSCTX_ALL), CUIAutomation8 as IUIAutomation2 and the registrar as
// IUIAutomationRegistrar (both in-process). The calling thread must have
// joined an apartment (CoInitializeEx, runtime.h); a success may answer no
// object.
[[nodiscard]] ComResult<ComPtr<IUIAutomation>> CoCreateCUIAutomation();
[[nodiscard]] ComResult<ComPtr<IUIAutomation2>> CoCreateCUIAutomation8();
[[nodiscard]] ComResult<ComPtr<IUIAutomationRegistrar>> CoCreateCUIAutomationRegistrar();

}  // namespace pavix::win32
