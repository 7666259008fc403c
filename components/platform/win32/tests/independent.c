/* The independent declarations of the interfaces the win32 backend declares
 * itself: Wine's headers, generated from Wine's own IDL. This file is
 * compiled against those headers alone (no mingw-w64 header reaches it), in
 * C, where each vtable is a struct with one named member per slot. */

// clang-format off
#include <stddef.h>
#include <windows.h>
#include <initguid.h>
#include <objidl.h>
#include <asyncinfo.h>
#include <uiautomationclient.h>
#include <windows.foundation.h>
#include <windows.media.speechsynthesis.h>

#include "independent.h"
// clang-format on

#define SLOT_IN(vtbl, method) \
    { (int)(offsetof(vtbl, method) / sizeof(void*)), (int)(sizeof(vtbl) / sizeof(void*)), "Wine 8: " #vtbl }
#define NOT_HERE(why) \
    { -1, 0, why }

#define GUID_IN(header, name) \
    { &name, 0, "Wine 8: " header }
#define GUID_DERIVED \
    { NULL, 1, "derived from its signature" }
#define GUID_NOT_HERE(why) \
    { NULL, 0, why }

/* What declares each of our interfaces here. */
#define UIA_CLIENT_SOURCE "id and slots from the UI Automation client reference (UIAutomationClient.idl)"
#define UIA_CLIENT_NOT_HERE "Wine 8 and mingw-w64 10 only forward-declare it; " UIA_CLIENT_SOURCE
#define WINRT_SOURCE "id and slots from the Windows Runtime reference (the ABI of its metadata)"
#define WINRT_NOT_HERE(ns) "Wine 8 and mingw-w64 10 lack " ns "; " WINRT_SOURCE

#define IN_IUIAutomationCacheRequest(m) SLOT_IN(IUIAutomationCacheRequestVtbl, m)
#define IN_IUIAutomationElementArray(m) SLOT_IN(IUIAutomationElementArrayVtbl, m)
#define IN_IUIAutomationElement(m) SLOT_IN(IUIAutomationElementVtbl, m)
#define IN_IUIAutomationTreeWalker(m) SLOT_IN(IUIAutomationTreeWalkerVtbl, m)
#define IN_IUIAutomationValuePattern(m) SLOT_IN(IUIAutomationValuePatternVtbl, m)
#define IN_IUIAutomationGridPattern(m) NOT_HERE(UIA_CLIENT_NOT_HERE)
#define IN_IUIAutomationGridItemPattern(m) NOT_HERE(UIA_CLIENT_NOT_HERE)
#define IN_IUIAutomationTextRange(m) NOT_HERE(UIA_CLIENT_NOT_HERE)
#define IN_IUIAutomationTextRangeArray(m) NOT_HERE(UIA_CLIENT_NOT_HERE)
#define IN_IUIAutomationTextPattern(m) NOT_HERE(UIA_CLIENT_NOT_HERE)
#define IN_IUIAutomationEventHandler(m) SLOT_IN(IUIAutomationEventHandlerVtbl, m)
#define IN_IUIAutomationFocusChangedEventHandler(m) SLOT_IN(IUIAutomationFocusChangedEventHandlerVtbl, m)
#define IN_IUIAutomation(m) SLOT_IN(IUIAutomationVtbl, m)
#define IN_IUIAutomation2(m) SLOT_IN(IUIAutomation2Vtbl, m)
#define IN_IUIAutomationRegistrar(m) SLOT_IN(IUIAutomationRegistrarVtbl, m)
/* A generic's slots are the same in every instance. */
#define IN_AsyncOperationCompletedHandler(m) SLOT_IN(__FIAsyncOperationCompletedHandler_1_booleanVtbl, m)
#define IN_IAsyncOperation(m) SLOT_IN(__FIAsyncOperation_1_booleanVtbl, m)
#define IN_IVectorView(m) SLOT_IN(__FIVectorView_1_HSTRINGVtbl, m)
#define IN_ISoftwareBitmapStatics(m) NOT_HERE(WINRT_NOT_HERE("Windows.Graphics.Imaging"))
#define IN_IDataWriter(m) NOT_HERE(WINRT_NOT_HERE("Windows.Storage.Streams.IDataWriter"))
#define IN_IOcrWord(m) NOT_HERE(WINRT_NOT_HERE("Windows.Media.Ocr"))
#define IN_IOcrLine(m) NOT_HERE(WINRT_NOT_HERE("Windows.Media.Ocr"))
#define IN_IOcrResult(m) NOT_HERE(WINRT_NOT_HERE("Windows.Media.Ocr"))
#define IN_IOcrEngine(m) NOT_HERE(WINRT_NOT_HERE("Windows.Media.Ocr"))
#define IN_IOcrEngineStatics(m) NOT_HERE(WINRT_NOT_HERE("Windows.Media.Ocr"))
#define IN_IStartupTask(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.StartupTask"))
#define IN_IStartupTaskStatics(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.StartupTask"))
#define IN_IAppDisplayInfo(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.AppDisplayInfo"))
#define IN_IAppInfo(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.AppInfo"))
#define IN_IActivatedEventArgs(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.Activation"))
#define IN_IAppInstanceStatics(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.AppInstance"))
#define IN_IAppInfoStatics(m) NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.AppInfo"))

#define ID_kIidUnknown GUID_IN("unknwn.h", IID_IUnknown)
#define ID_kIidAgileObject GUID_IN("objidl.h", IID_IAgileObject)
#define ID_kIidAsyncInfo GUID_IN("asyncinfo.h", IID_IAsyncInfo)
#define ID_kClsidCUIAutomation GUID_IN("uiautomationclient.h", CLSID_CUIAutomation)
#define ID_kClsidCUIAutomation8 GUID_IN("uiautomationclient.h", CLSID_CUIAutomation8)
#define ID_kClsidCUIAutomationRegistrar GUID_IN("uiautomationcore.h", CLSID_CUIAutomationRegistrar)
#define ID_kIidIUIAutomation GUID_IN("uiautomationclient.h", IID_IUIAutomation)
#define ID_kIidIUIAutomation2 GUID_IN("uiautomationclient.h", IID_IUIAutomation2)
#define ID_kIidIUIAutomationRegistrar GUID_IN("uiautomationcore.h", IID_IUIAutomationRegistrar)
#define ID_kIidIUIAutomationElement GUID_IN("uiautomationclient.h", IID_IUIAutomationElement)
#define ID_kIidIUIAutomationEventHandler GUID_IN("uiautomationclient.h", IID_IUIAutomationEventHandler)
#define ID_kIidIUIAutomationFocusChangedEventHandler \
    GUID_IN("uiautomationclient.h", IID_IUIAutomationFocusChangedEventHandler)
#define ID_kIidIUIAutomationValuePattern GUID_IN("uiautomationclient.h", IID_IUIAutomationValuePattern)
#define ID_kIidIUIAutomationGridPattern GUID_NOT_HERE(UIA_CLIENT_NOT_HERE)
#define ID_kIidIUIAutomationGridItemPattern GUID_NOT_HERE(UIA_CLIENT_NOT_HERE)
#define ID_kIidIUIAutomationTextPattern GUID_NOT_HERE(UIA_CLIENT_NOT_HERE)
#define ID_kIidOcrEngineStatics GUID_NOT_HERE(WINRT_NOT_HERE("Windows.Media.Ocr"))
#define ID_kIidSoftwareBitmapStatics GUID_NOT_HERE(WINRT_NOT_HERE("Windows.Graphics.Imaging"))
#define ID_kIidDataWriter GUID_NOT_HERE(WINRT_NOT_HERE("Windows.Storage.Streams.IDataWriter"))
#define ID_kIidStartupTaskStatics GUID_NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.StartupTask"))
#define ID_kIidAppInfoStatics GUID_NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.AppInfo"))
#define ID_kIidAppInstanceStatics GUID_NOT_HERE(WINRT_NOT_HERE("Windows.ApplicationModel.AppInstance"))
#define ID_kIidOcrResultHandler GUID_DERIVED
#define ID_kIidStartupTaskHandler GUID_DERIVED
#define ID_kIidStartupTaskStateHandler GUID_DERIVED

/* An interface or id of ours without a line above does not compile. */
#define PAVIX_ABI_INTERFACE(name, type)
#define PAVIX_ABI_METHOD(name, type, method, member) IN_##name(method),
#define PAVIX_ABI_GUID(name)
const struct pavix_independent_method pavix_independent_methods[] = {
#include "abi_list.h"
};
const int pavix_independent_method_count = sizeof pavix_independent_methods / sizeof pavix_independent_methods[0];
#undef PAVIX_ABI_METHOD
#undef PAVIX_ABI_GUID

#define PAVIX_ABI_METHOD(name, type, method, member)
#define PAVIX_ABI_GUID(name) ID_##name,
const struct pavix_independent_guid pavix_independent_guids[] = {
#include "abi_list.h"
};
const int pavix_independent_guid_count = sizeof pavix_independent_guids / sizeof pavix_independent_guids[0];

const int pavix_independent_property_info_layout[4] = {
    sizeof(struct UIAutomationPropertyInfo), offsetof(struct UIAutomationPropertyInfo, guid),
    offsetof(struct UIAutomationPropertyInfo, pProgrammaticName), offsetof(struct UIAutomationPropertyInfo, type)};
const int pavix_independent_rect_layout[5] = {
    sizeof(struct __x_ABI_CWindows_CFoundation_CRect), offsetof(struct __x_ABI_CWindows_CFoundation_CRect, X),
    offsetof(struct __x_ABI_CWindows_CFoundation_CRect, Y), offsetof(struct __x_ABI_CWindows_CFoundation_CRect, Width),
    offsetof(struct __x_ABI_CWindows_CFoundation_CRect, Height)};

const GUID* const pavix_independent_handler_of_boolean = &IID___FIAsyncOperationCompletedHandler_1_boolean;
const GUID* const pavix_independent_handler_of_speech_stream =
    &IID___FIAsyncOperationCompletedHandler_1_Windows__CMedia__CSpeechSynthesis__CSpeechSynthesisStream;
const GUID* const pavix_independent_speech_stream_default =
    &IID___x_ABI_CWindows_CMedia_CSpeechSynthesis_CISpeechSynthesisStream;

struct probe {
    void* const* vtbl;
};

void* pavix_probe(void* const* table) {
    static struct probe object;
    object.vtbl = table;
    return &object;
}
