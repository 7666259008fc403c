#pragma once
// The UI Automation client's COM interfaces. The headers of this toolchain
// lack them, so they are declared here from their documented definitions:
// each with its interface id and its methods in vtable order, the ones never
// called held as placeholders.

// clang-format off
#include "com.h"
// clang-format on

namespace pavix::win32::abi {

using UIA_HWND = void*;

constexpr ::GUID kClsidCUIAutomation{0xFF48DBA4, 0x60EF, 0x4201, {0xAA, 0x87, 0x54, 0x10, 0x3E, 0xEF, 0x59, 0x4E}};
constexpr ::GUID kClsidCUIAutomation8{0xE22AD333, 0xB25F, 0x460C, {0x83, 0xD0, 0x05, 0x81, 0x10, 0x73, 0x95, 0xC9}};
constexpr ::GUID kClsidCUIAutomationRegistrar{
    0x6E29FABF, 0x9977, 0x42D1, {0x8D, 0x0E, 0xCA, 0x7E, 0x61, 0xAD, 0x87, 0xE6}};
constexpr ::GUID kIidIUIAutomation{0x30CBE57D, 0xD9D0, 0x452A, {0xAB, 0x13, 0x7A, 0xC5, 0xAC, 0x48, 0x25, 0xEE}};
constexpr ::GUID kIidIUIAutomation2{0x34723AFF, 0x0C9D, 0x49D0, {0x98, 0x96, 0x7A, 0xB5, 0x2D, 0xF8, 0xCD, 0x8A}};
constexpr ::GUID kIidIUIAutomationRegistrar{
    0x8609C4EC, 0x4A1A, 0x4D88, {0xA3, 0x57, 0x5A, 0x66, 0xE0, 0x60, 0xE1, 0xCF}};
constexpr ::GUID kIidIUIAutomationElement{0xD22108AA, 0x8AC5, 0x49A5, {0x83, 0x7B, 0x37, 0xBB, 0xB3, 0xD7, 0x59, 0x1E}};
constexpr ::GUID kIidIUIAutomationEventHandler{
    0x146C3C17, 0xF12E, 0x4E22, {0x8C, 0x27, 0xF8, 0x94, 0xB9, 0xB7, 0x9C, 0x69}};
constexpr ::GUID kIidIUIAutomationFocusChangedEventHandler{
    0xC270F6B5, 0x5C69, 0x4290, {0x97, 0x45, 0x7A, 0x7F, 0x97, 0x16, 0x94, 0x68}};
constexpr ::GUID kIidIUIAutomationValuePattern{
    0xA94CD8B1, 0x0844, 0x4CD6, {0x9D, 0x2D, 0x64, 0x05, 0x37, 0xAB, 0x39, 0xE9}};
constexpr ::GUID kIidIUIAutomationGridPattern{
    0x414C3CDC, 0x856B, 0x4F5B, {0x85, 0x38, 0x31, 0x31, 0xC6, 0x30, 0x25, 0x50}};
constexpr ::GUID kIidIUIAutomationGridItemPattern{
    0x78F8EF57, 0x66C3, 0x4E09, {0xBD, 0x7C, 0xE7, 0x9B, 0x20, 0x04, 0x89, 0x4D}};
constexpr ::GUID kIidIUIAutomationTextPattern{
    0x32EBA289, 0x3583, 0x42C9, {0x9C, 0x59, 0x3B, 0x6D, 0x9A, 0x1E, 0x9B, 0x6A}};

struct IUIAutomationElement;
struct IUIAutomationCacheRequest;

struct IUIAutomationCondition : ::IUnknown {};

struct IUIAutomationCacheRequest : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE AddProperty(::INT property) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE AddPattern(::INT pattern) = 0;
    PAVIX_SLOT(Clone);
    PAVIX_SLOT(get_TreeScope);
    virtual ::HRESULT STDMETHODCALLTYPE put_TreeScope(::INT scope) = 0;
    PAVIX_SLOT(get_TreeFilter);
    PAVIX_SLOT(put_TreeFilter);
    PAVIX_SLOT(get_AutomationElementMode);
    PAVIX_SLOT(put_AutomationElementMode);
};

struct IUIAutomationElementArray : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE get_Length(int* length) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetElement(int index, IUIAutomationElement** element) = 0;
};

struct IUIAutomationElement : ::IUnknown {
    PAVIX_SLOT(SetFocus);
    PAVIX_SLOT(GetRuntimeId);
    virtual ::HRESULT STDMETHODCALLTYPE FindFirst(::INT scope, IUIAutomationCondition* condition,
                                                  IUIAutomationElement** found) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE FindAll(::INT scope, IUIAutomationCondition* condition,
                                                IUIAutomationElementArray** found) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE FindFirstBuildCache(::INT scope, IUIAutomationCondition* condition,
                                                            IUIAutomationCacheRequest* cache,
                                                            IUIAutomationElement** found) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE FindAllBuildCache(::INT scope, IUIAutomationCondition* condition,
                                                          IUIAutomationCacheRequest* cache,
                                                          IUIAutomationElementArray** found) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE BuildUpdatedCache(IUIAutomationCacheRequest* cache,
                                                          IUIAutomationElement** updated) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(::INT property, ::VARIANT* value) = 0;
    PAVIX_SLOT(GetCurrentPropertyValueEx);
    virtual ::HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(::INT property, ::VARIANT* value) = 0;
    PAVIX_SLOT(GetCachedPropertyValueEx);
    PAVIX_SLOT(GetCurrentPatternAs);
    PAVIX_SLOT(GetCachedPatternAs);
    virtual ::HRESULT STDMETHODCALLTYPE GetCurrentPattern(::INT pattern, ::IUnknown** object) = 0;
    PAVIX_SLOT(GetCachedPattern);
    PAVIX_SLOT(GetCachedParent);
    PAVIX_SLOT(GetCachedChildren);
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentControlType(::INT* value) = 0;
    PAVIX_SLOT(get_CurrentLocalizedControlType);
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentName(::BSTR* value) = 0;
    PAVIX_SLOT(get_CurrentAcceleratorKey);
    PAVIX_SLOT(get_CurrentAccessKey);
    PAVIX_SLOT(get_CurrentHasKeyboardFocus);
    PAVIX_SLOT(get_CurrentIsKeyboardFocusable);
    PAVIX_SLOT(get_CurrentIsEnabled);
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentAutomationId(::BSTR* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentClassName(::BSTR* value) = 0;
    PAVIX_SLOT(get_CurrentHelpText);
    PAVIX_SLOT(get_CurrentCulture);
    PAVIX_SLOT(get_CurrentIsControlElement);
    PAVIX_SLOT(get_CurrentIsContentElement);
    PAVIX_SLOT(get_CurrentIsPassword);
    PAVIX_SLOT(get_CurrentNativeWindowHandle);
    PAVIX_SLOT(get_CurrentItemType);
    PAVIX_SLOT(get_CurrentIsOffscreen);
    PAVIX_SLOT(get_CurrentOrientation);
    PAVIX_SLOT(get_CurrentFrameworkId);
    PAVIX_SLOT(get_CurrentIsRequiredForForm);
    PAVIX_SLOT(get_CurrentItemStatus);
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentBoundingRectangle(::RECT* value) = 0;
    PAVIX_SLOT(get_CurrentLabeledBy);
    PAVIX_SLOT(get_CurrentAriaRole);
    PAVIX_SLOT(get_CurrentAriaProperties);
    PAVIX_SLOT(get_CurrentIsDataValidForForm);
    PAVIX_SLOT(get_CurrentControllerFor);
    PAVIX_SLOT(get_CurrentDescribedBy);
    PAVIX_SLOT(get_CurrentFlowsTo);
    PAVIX_SLOT(get_CurrentProviderDescription);
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedProcessId(int* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedControlType(::INT* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedLocalizedControlType(::BSTR* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedName(::BSTR* value) = 0;
    PAVIX_SLOT(get_CachedAcceleratorKey);
    PAVIX_SLOT(get_CachedAccessKey);
    PAVIX_SLOT(get_CachedHasKeyboardFocus);
    PAVIX_SLOT(get_CachedIsKeyboardFocusable);
    PAVIX_SLOT(get_CachedIsEnabled);
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedAutomationId(::BSTR* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedClassName(::BSTR* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedHelpText(::BSTR* value) = 0;
    PAVIX_SLOT(get_CachedCulture);
    PAVIX_SLOT(get_CachedIsControlElement);
    PAVIX_SLOT(get_CachedIsContentElement);
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedIsPassword(::BOOL* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedNativeWindowHandle(UIA_HWND* value) = 0;
    PAVIX_SLOT(get_CachedItemType);
    PAVIX_SLOT(get_CachedIsOffscreen);
    PAVIX_SLOT(get_CachedOrientation);
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedFrameworkId(::BSTR* value) = 0;
    PAVIX_SLOT(get_CachedIsRequiredForForm);
    PAVIX_SLOT(get_CachedItemStatus);
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedBoundingRectangle(::RECT* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CachedLabeledBy(IUIAutomationElement** value) = 0;
    PAVIX_SLOT(get_CachedAriaRole);
    PAVIX_SLOT(get_CachedAriaProperties);
    PAVIX_SLOT(get_CachedIsDataValidForForm);
    PAVIX_SLOT(get_CachedControllerFor);
    PAVIX_SLOT(get_CachedDescribedBy);
    PAVIX_SLOT(get_CachedFlowsTo);
    PAVIX_SLOT(get_CachedProviderDescription);
    PAVIX_SLOT(GetClickablePoint);
};

struct IUIAutomationTreeWalker : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE GetParentElement(IUIAutomationElement* element,
                                                         IUIAutomationElement** parent) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetFirstChildElement(IUIAutomationElement* element,
                                                             IUIAutomationElement** first) = 0;
    PAVIX_SLOT(GetLastChildElement);
    virtual ::HRESULT STDMETHODCALLTYPE GetNextSiblingElement(IUIAutomationElement* element,
                                                              IUIAutomationElement** next) = 0;
    PAVIX_SLOT(GetPreviousSiblingElement);
    PAVIX_SLOT(NormalizeElement);
    virtual ::HRESULT STDMETHODCALLTYPE GetParentElementBuildCache(IUIAutomationElement* element,
                                                                   IUIAutomationCacheRequest* cache,
                                                                   IUIAutomationElement** parent) = 0;
    PAVIX_SLOT(GetFirstChildElementBuildCache);
    PAVIX_SLOT(GetLastChildElementBuildCache);
    PAVIX_SLOT(GetNextSiblingElementBuildCache);
    PAVIX_SLOT(GetPreviousSiblingElementBuildCache);
    PAVIX_SLOT(NormalizeElementBuildCache);
    PAVIX_SLOT(get_Condition);
};

struct IUIAutomationValuePattern : ::IUnknown {
    PAVIX_SLOT(SetValue);
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentValue(::BSTR* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentIsReadOnly(::BOOL* value) = 0;
    PAVIX_SLOT(get_CachedValue);
    PAVIX_SLOT(get_CachedIsReadOnly);
};

struct IUIAutomationGridPattern : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE GetItem(int row, int column, IUIAutomationElement** element) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentRowCount(int* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentColumnCount(int* value) = 0;
    PAVIX_SLOT(get_CachedRowCount);
    PAVIX_SLOT(get_CachedColumnCount);
};

struct IUIAutomationGridItemPattern : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentContainingGrid(IUIAutomationElement** value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentRow(int* value) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_CurrentColumn(int* value) = 0;
    PAVIX_SLOT(get_CurrentRowSpan);
    PAVIX_SLOT(get_CurrentColumnSpan);
    PAVIX_SLOT(get_CachedContainingGrid);
    PAVIX_SLOT(get_CachedRow);
    PAVIX_SLOT(get_CachedColumn);
    PAVIX_SLOT(get_CachedRowSpan);
    PAVIX_SLOT(get_CachedColumnSpan);
};

struct IUIAutomationTextRange : ::IUnknown {
    PAVIX_SLOT(Clone);
    PAVIX_SLOT(Compare);
    PAVIX_SLOT(CompareEndpoints);
    PAVIX_SLOT(ExpandToEnclosingUnit);
    PAVIX_SLOT(FindAttribute);
    PAVIX_SLOT(FindText);
    virtual ::HRESULT STDMETHODCALLTYPE GetAttributeValue(::INT attribute, ::VARIANT* value) = 0;
    PAVIX_SLOT(GetBoundingRectangles);
    PAVIX_SLOT(GetEnclosingElement);
    virtual ::HRESULT STDMETHODCALLTYPE GetText(int max_length, ::BSTR* text) = 0;
    PAVIX_SLOT(Move);
    PAVIX_SLOT(MoveEndpointByUnit);
    PAVIX_SLOT(MoveEndpointByRange);
    PAVIX_SLOT(Select);
    PAVIX_SLOT(AddToSelection);
    PAVIX_SLOT(RemoveFromSelection);
    PAVIX_SLOT(ScrollIntoView);
    PAVIX_SLOT(GetChildren);
};

struct IUIAutomationTextRangeArray : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE get_Length(int* length) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetElement(int index, IUIAutomationTextRange** range) = 0;
};

struct IUIAutomationTextPattern : ::IUnknown {
    PAVIX_SLOT(RangeFromPoint);
    PAVIX_SLOT(RangeFromChild);
    virtual ::HRESULT STDMETHODCALLTYPE GetSelection(IUIAutomationTextRangeArray** ranges) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetVisibleRanges(IUIAutomationTextRangeArray** ranges) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_DocumentRange(IUIAutomationTextRange** range) = 0;
    PAVIX_SLOT(get_SupportedTextSelection);
};

struct IUIAutomationEventHandler : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE HandleAutomationEvent(IUIAutomationElement* sender, ::INT event) = 0;
};

struct IUIAutomationFocusChangedEventHandler : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUIAutomationElement* sender) = 0;
};

struct IUIAutomation : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE CompareElements(IUIAutomationElement* a, IUIAutomationElement* b,
                                                        ::BOOL* same) = 0;
    PAVIX_SLOT(CompareRuntimeIds);
    virtual ::HRESULT STDMETHODCALLTYPE GetRootElement(IUIAutomationElement** root) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE ElementFromHandle(UIA_HWND window, IUIAutomationElement** element) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE ElementFromPoint(::POINT point, IUIAutomationElement** element) = 0;
    PAVIX_SLOT(GetFocusedElement);
    PAVIX_SLOT(GetRootElementBuildCache);
    PAVIX_SLOT(ElementFromHandleBuildCache);
    virtual ::HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache(::POINT point, IUIAutomationCacheRequest* cache,
                                                                   IUIAutomationElement** element) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache(IUIAutomationCacheRequest* cache,
                                                                    IUIAutomationElement** element) = 0;
    PAVIX_SLOT(CreateTreeWalker);
    virtual ::HRESULT STDMETHODCALLTYPE get_ControlViewWalker(IUIAutomationTreeWalker** walker) = 0;
    PAVIX_SLOT(get_ContentViewWalker);
    virtual ::HRESULT STDMETHODCALLTYPE get_RawViewWalker(IUIAutomationTreeWalker** walker) = 0;
    PAVIX_SLOT(get_RawViewCondition);
    PAVIX_SLOT(get_ControlViewCondition);
    PAVIX_SLOT(get_ContentViewCondition);
    virtual ::HRESULT STDMETHODCALLTYPE CreateCacheRequest(IUIAutomationCacheRequest** request) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE CreateTrueCondition(IUIAutomationCondition** condition) = 0;
    PAVIX_SLOT(CreateFalseCondition);
    virtual ::HRESULT STDMETHODCALLTYPE CreatePropertyCondition(::INT property, ::VARIANT value,
                                                                IUIAutomationCondition** condition) = 0;
    PAVIX_SLOT(CreatePropertyConditionEx);
    virtual ::HRESULT STDMETHODCALLTYPE CreateAndCondition(IUIAutomationCondition* a, IUIAutomationCondition* b,
                                                           IUIAutomationCondition** condition) = 0;
    PAVIX_SLOT(CreateAndConditionFromArray);
    PAVIX_SLOT(CreateAndConditionFromNativeArray);
    virtual ::HRESULT STDMETHODCALLTYPE CreateOrCondition(IUIAutomationCondition* a, IUIAutomationCondition* b,
                                                          IUIAutomationCondition** condition) = 0;
    PAVIX_SLOT(CreateOrConditionFromArray);
    PAVIX_SLOT(CreateOrConditionFromNativeArray);
    PAVIX_SLOT(CreateNotCondition);
    virtual ::HRESULT STDMETHODCALLTYPE AddAutomationEventHandler(::INT event, IUIAutomationElement* element,
                                                                  ::INT scope, IUIAutomationCacheRequest* cache,
                                                                  IUIAutomationEventHandler* handler) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE RemoveAutomationEventHandler(::INT event, IUIAutomationElement* element,
                                                                     IUIAutomationEventHandler* handler) = 0;
    PAVIX_SLOT(AddPropertyChangedEventHandlerNativeArray);
    PAVIX_SLOT(AddPropertyChangedEventHandler);
    PAVIX_SLOT(RemovePropertyChangedEventHandler);
    PAVIX_SLOT(AddStructureChangedEventHandler);
    PAVIX_SLOT(RemoveStructureChangedEventHandler);
    virtual ::HRESULT STDMETHODCALLTYPE AddFocusChangedEventHandler(IUIAutomationCacheRequest* cache,
                                                                    IUIAutomationFocusChangedEventHandler* handler) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE
    RemoveFocusChangedEventHandler(IUIAutomationFocusChangedEventHandler* handler) = 0;
    PAVIX_SLOT(RemoveAllEventHandlers);
    PAVIX_SLOT(IntNativeArrayToSafeArray);
    PAVIX_SLOT(IntSafeArrayToNativeArray);
    PAVIX_SLOT(RectToVariant);
    PAVIX_SLOT(VariantToRect);
    PAVIX_SLOT(SafeArrayToRectNativeArray);
    PAVIX_SLOT(CreateProxyFactoryEntry);
    PAVIX_SLOT(get_ProxyFactoryMapping);
    PAVIX_SLOT(GetPropertyProgrammaticName);
    PAVIX_SLOT(GetPatternProgrammaticName);
    PAVIX_SLOT(PollForPotentialSupportedPatterns);
    PAVIX_SLOT(PollForPotentialSupportedProperties);
    PAVIX_SLOT(CheckNotSupported);
    PAVIX_SLOT(get_ReservedNotSupportedValue);
    PAVIX_SLOT(get_ReservedMixedAttributeValue);
    PAVIX_SLOT(ElementFromIAccessible);
    PAVIX_SLOT(ElementFromIAccessibleBuildCache);
};

struct IUIAutomation2 : IUIAutomation {
    PAVIX_SLOT(get_AutoSetFocus);
    PAVIX_SLOT(put_AutoSetFocus);
    virtual ::HRESULT STDMETHODCALLTYPE get_ConnectionTimeout(::DWORD* ms) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE put_ConnectionTimeout(::DWORD ms) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_TransactionTimeout(::DWORD* ms) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE put_TransactionTimeout(::DWORD ms) = 0;
};

struct UIAutomationPropertyInfo {
    ::GUID guid;
    const wchar_t* pProgrammaticName;
    ::INT type;
};

struct IUIAutomationRegistrar : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE RegisterProperty(const UIAutomationPropertyInfo* property, ::INT* id) = 0;
    PAVIX_SLOT(RegisterEvent);
    PAVIX_SLOT(RegisterPattern);
};

}  // namespace pavix::win32::abi
