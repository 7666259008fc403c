#pragma once
// What the independent declarations of our interfaces say, compiled apart
// from ours (independent.c): one entry for each line of abi_list.h, in its
// order. Include after the Windows headers.

#ifdef __cplusplus
extern "C" {
#endif

// Where a method we declare sits in the independent declaration's vtable.
struct pavix_independent_method {
    int slot;            // its index; -1 when nothing here declares the interface
    int slots;           // the vtable's length
    const char* source;  // the declaration, or why there is none here
};

// An interface or class id.
struct pavix_independent_guid {
    const GUID* value;   // null when nothing here declares it
    int derived;         // an instance of a generic: its id follows from its signature
    const char* source;  // the declaration, or why there is none here
};

extern const struct pavix_independent_method pavix_independent_methods[];
extern const int pavix_independent_method_count;
extern const struct pavix_independent_guid pavix_independent_guids[];
extern const int pavix_independent_guid_count;

// Sizes and member offsets of the structures we pass by pointer:
// UIAutomationPropertyInfo {size, guid, pProgrammaticName, type} and
// Windows.Foundation.Rect {size, X, Y, Width, Height}.
extern const int pavix_independent_property_info_layout[4];
extern const int pavix_independent_rect_layout[5];

// Ids the Windows Runtime derives for generic instances, as Wine's IDL
// compiler derived them: AsyncOperationCompletedHandler<Boolean> and
// <SpeechSynthesisStream>, and the latter's default interface.
extern const GUID* const pavix_independent_handler_of_boolean;
extern const GUID* const pavix_independent_handler_of_speech_stream;
extern const GUID* const pavix_independent_speech_stream_default;

// An object whose vtable is `table`, behind a call the compiler cannot see
// through.
void* pavix_probe(void* const* table);

#ifdef __cplusplus
}
#endif
