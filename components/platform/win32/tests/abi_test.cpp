// Our hand-declared COM and Windows Runtime interfaces (uia_abi.h,
// runtime_abi.h) held against an independent declaration of each, Wine's
// (independent.c): every method we declare, called through our declaration
// on a probe object, lands in the vtable slot that the independent
// declaration gives the method of that name; every interface and class id is
// the same, or, for a generic instance, the one its signature gives; the
// structures we pass have the same layout. What nothing here declares is
// skipped, with where ours came from.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// clang-format off
#include "uia_abi.h"
#include "runtime_abi.h"
#include "independent.h"
#include "winrt_id.h"
// clang-format on

inline void PrintTo(const ::GUID& id, std::ostream* os) { *os << pavix::win32::abi::signature_text(id); }

namespace pavix::win32::abi {
namespace {

// --- What we declare (abi_list.h, read from our headers) ------------------------------------

template <class Interface, class... Args>
void call(void* object, ::HRESULT (Interface::*method)(Args...)) {
    (static_cast<Interface*>(object)->*method)(Args{}...);
}

struct Method {
    std::string_view owner;  // the interface
    std::string_view method;
    void (*call)(void* object);
};

struct Id {
    std::string_view name;
    const ::GUID* value;
};

#define PAVIX_ABI_INTERFACE(name, type)
#define PAVIX_ABI_METHOD(name, type, method, member) {#name, #method, [](void* o) { call(o, &type::member); }},
#define PAVIX_ABI_GUID(name)
const Method kMethods[] = {
#include "abi_list.h"
};
#undef PAVIX_ABI_METHOD
#undef PAVIX_ABI_GUID
#define PAVIX_ABI_METHOD(name, type, method, member)
#define PAVIX_ABI_GUID(name) {#name, &name},
const Id kIds[] = {
#include "abi_list.h"
};
#undef PAVIX_ABI_INTERFACE
#undef PAVIX_ABI_METHOD
#undef PAVIX_ABI_GUID

std::vector<std::string> interfaces() {
    std::vector<std::string> names;
    for (const Method& m : kMethods)
        if (names.empty() || names.back() != m.owner) names.emplace_back(m.owner);
    return names;
}

std::vector<std::string> ids() {
    std::vector<std::string> names;
    for (const Id& id : kIds) names.emplace_back(id.name);
    return names;
}

TEST(Abi, TheIndependentListsFollowOurs) {
    ASSERT_EQ(static_cast<std::size_t>(pavix_independent_method_count), std::size(kMethods));
    ASSERT_EQ(static_cast<std::size_t>(pavix_independent_guid_count), std::size(kIds));
}

// --- Slots -------------------------------------------------------------------------------------------

// The slot the probe was last called in.
int called = -1;

template <int Slot>
::HRESULT STDMETHODCALLTYPE record(void*) {
    called = Slot;
    return S_OK;
}

// A vtable of recorders, longer than any interface's.
template <int... Slot>
std::array<void*, sizeof...(Slot)> recorders(std::integer_sequence<int, Slot...>) {
    return {reinterpret_cast<void*>(&record<Slot>)...};
}
const std::array<void*, 128> kRecorders = recorders(std::make_integer_sequence<int, 128>());

class Slots : public ::testing::TestWithParam<std::string> {};

TEST_P(Slots, AreWhereTheIndependentDeclarationHasTheirNames) {
    ASSERT_EQ(static_cast<std::size_t>(pavix_independent_method_count), std::size(kMethods));
    // The name the independent declaration gives a slot, among the ones we declare.
    const auto name_of = [&](int slot) -> std::string {
        for (std::size_t i = 0; i < std::size(kMethods); ++i)
            if (kMethods[i].owner == GetParam() && pavix_independent_methods[i].slot == slot)
                return std::string(kMethods[i].method);
        return "a method we do not declare";
    };
    for (std::size_t i = 0; i < std::size(kMethods); ++i) {
        if (kMethods[i].owner != GetParam()) continue;
        const pavix_independent_method& independent = pavix_independent_methods[i];
        if (independent.slot < 0)
            GTEST_SKIP() << "no independent declaration here: " << GetParam() << ": " << independent.source;
        ASSERT_LE(independent.slots, static_cast<int>(kRecorders.size()));
        called = -1;
        kMethods[i].call(pavix_probe(kRecorders.data()));
        EXPECT_EQ(called, independent.slot)
            << GetParam() << "::" << kMethods[i].method << " is called in slot " << called << ", which "
            << independent.source << " gives to "
            << (called >= independent.slots ? "nothing (past its end)" : name_of(called));
    }
}

INSTANTIATE_TEST_SUITE_P(Abi, Slots, ::testing::ValuesIn(interfaces()), [](const auto& info) { return info.param; });

// --- Ids ---------------------------------------------------------------------------------------------

// AsyncOperationCompletedHandler<T>'s own id, from Wine's windows.foundation.idl.
constexpr std::string_view kCompletedHandler = "{fcdcf02c-e5d8-4478-915a-4d90b74b83a5}";

std::string handler_of(std::string_view argument) {
    return "pinterface(" + std::string(kCompletedHandler) + ";" + std::string(argument) + ")";
}

// The signatures of the generic instances whose ids we use. The default
// interfaces' ids (IOcrResult, IStartupTask) are the documented ones:
// nothing here declares them.
const std::map<std::string_view, std::string> kSignatures = {
    {"kIidOcrResultHandler", handler_of("rc(Windows.Media.Ocr.OcrResult;{9bd235b2-175b-3d6a-92e2-388c206e2f63})")},
    {"kIidStartupTaskHandler",
     handler_of("rc(Windows.ApplicationModel.StartupTask;{f75c23c8-b5f2-4f6c-88dd-36cb1d599d17})")},
    {"kIidStartupTaskStateHandler", handler_of("enum(Windows.ApplicationModel.StartupTaskState;i4)")},
};

TEST(Abi, TheDerivationGivesWhatWinesIdlCompilerDerived) {
    EXPECT_EQ(generic_instance_id(handler_of("b1")), *pavix_independent_handler_of_boolean);
    EXPECT_EQ(generic_instance_id(handler_of("rc(Windows.Media.SpeechSynthesis.SpeechSynthesisStream;" +
                                             signature_text(*pavix_independent_speech_stream_default) + ")")),
              *pavix_independent_handler_of_speech_stream);
}

class Ids : public ::testing::TestWithParam<std::string> {};

TEST_P(Ids, EqualTheIndependentOnes) {
    ASSERT_EQ(static_cast<std::size_t>(pavix_independent_guid_count), std::size(kIds));
    for (std::size_t i = 0; i < std::size(kIds); ++i) {
        if (kIds[i].name != GetParam()) continue;
        const pavix_independent_guid& independent = pavix_independent_guids[i];
        if (independent.derived) {
            const auto signature = kSignatures.find(kIds[i].name);
            ASSERT_NE(signature, kSignatures.end()) << GetParam() << " is a generic instance without a signature";
            EXPECT_EQ(*kIds[i].value, generic_instance_id(signature->second)) << signature->second;
        } else if (!independent.value) {
            GTEST_SKIP() << "no independent declaration here: " << GetParam() << ": " << independent.source;
        } else {
            EXPECT_EQ(*kIds[i].value, *independent.value) << independent.source;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Abi, Ids, ::testing::ValuesIn(ids()), [](const auto& info) { return info.param; });

// --- Structures --------------------------------------------------------------------------------------

TEST(Abi, TheStructuresWePassHaveTheIndependentLayout) {
    const std::array<int, 4> property_info = {
        sizeof(UIAutomationPropertyInfo), offsetof(UIAutomationPropertyInfo, guid),
        offsetof(UIAutomationPropertyInfo, pProgrammaticName), offsetof(UIAutomationPropertyInfo, type)};
    EXPECT_EQ(property_info, std::to_array(pavix_independent_property_info_layout));
    const std::array<int, 5> rect = {sizeof(WinRect), offsetof(WinRect, X), offsetof(WinRect, Y),
                                     offsetof(WinRect, Width), offsetof(WinRect, Height)};
    EXPECT_EQ(rect, std::to_array(pavix_independent_rect_layout));
}

}  // namespace
}  // namespace pavix::win32::abi
