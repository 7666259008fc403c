#pragma once
// Typed records, vocabularies and internally tagged unions, declared as tables
// and read from parsed values (or straight from text) and written in their
// member order through a Writer.
//
//     struct StepContext { std::optional<std::string> app; std::string window_title; };
//
//     // In StepContext's namespace; found by argument-dependent lookup.
//     const json::Record<StepContext>& json_record(std::type_identity<StepContext>) {
//         static const json::Record<StepContext> record("StepContext", {
//             json::member("app", &StepContext::app),
//             json::member("windowTitle", &StepContext::window_title),
//         });
//         return record;
//     }
//
//     json::read_value<StepContext>(value);   // or record.read(value)
//     json::write_value(writer, context);      // {"app": null, "windowTitle": "..."}
//
// Reading a record (the rules of serde's derived readers):
// - From an object: members are visited in the object's (sorted) order; a key
//   that is no member is skipped with its value; the first member that fails
//   ends the reading with its message. Then the first required member that
//   did not occur, in member order, fails with "missing field `key`".
// - From an array: the elements are the members' values in member order.
//   Where the array ends, `defaulted` members take their default; any other
//   member fails with "invalid length {index}, expected struct X with N
//   elements". More elements than members fail with "invalid length {size},
//   expected fewer elements in array".
// - Any other value fails with "invalid type: {found}, expected struct X".
// - A member that is not there keeps the value that T{} gives it, so default
//   member initialisers of T are the defaults.
//
// Presence of a member (deduced: std::optional is `optional`, else `required`):
//   required   missing from an object: "missing field"
//   optional   may be missing from an object (null reads as absent for
//              std::optional); in the array form its element must be there
//   defaulted  may be missing from an object, and left off the end of the array
// A `lenient` member whose value fails to read takes its default instead.
//
// Output of a member when written:
//   always            always written (an empty std::optional as null)
//   omit_when_absent  left out when the std::optional is empty
//   omit_when_empty   left out when empty (an empty std::optional or container)
//   only_true         a flag written only when true

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pavix/json/read.h"

namespace pavix::json {

enum class Presence { deduce, required, optional, defaulted };
enum class Output { always, omit_when_absent, omit_when_empty, only_true };

template <class M>
struct MemberRules {
    Presence presence = Presence::deduce;
    Output output = Output::always;
    bool lenient = false;
    // Reads the member's value, null included; the member type's codec when
    // not given.
    Read<M> (*read)(const Value&) = nullptr;
    // Writes the member's value (after its key); the codec when not given.
    void (*write)(Writer&, const M&) = nullptr;
};

// One member of a record, with its type erased.
template <class T>
struct MemberDesc {
    std::string_view key;
    Presence presence = Presence::required;
    // Reads the value into the record; answers the error, if any.
    std::function<std::optional<Error>(T&, const Value&)> read;
    // Whether the member is written for this record.
    std::function<bool(const T&)> written;
    // Writes the value (the key is written by the record).
    std::function<void(Writer&, const T&)> write;
};

namespace detail {

template <class M>
struct IsOptional : std::false_type {};
template <class M>
struct IsOptional<std::optional<M>> : std::true_type {};

template <class M>
bool is_empty_member(const M& value) {
    if constexpr (IsOptional<M>::value) {
        return !value.has_value();
    } else if constexpr (requires { value.empty(); }) {
        return value.empty();
    } else {
        return false;
    }
}

// The document-order reading of a record from text, shared by every record
// type; implemented with the parser.
struct TextRecordHooks {
    std::span<const std::string_view> keys;
    std::function<std::optional<Error>(std::size_t index, const Value& value)> read_member;
    std::function<std::optional<Error>()> finish;
    std::function<std::optional<Error>(const Value& value)> read_whole;
};
std::optional<Error> read_record_text(std::string_view text, const TextRecordHooks& hooks);

}  // namespace detail

template <class T, class M>
MemberDesc<T> member(std::string_view key, M T::*field, MemberRules<M> rules = {}) {
    MemberDesc<T> desc;
    desc.key = key;
    desc.presence = rules.presence != Presence::deduce ? rules.presence
                    : detail::IsOptional<M>::value     ? Presence::optional
                                                       : Presence::required;
    const auto reader = rules.read ? rules.read : &Codec<M>::read;
    const bool lenient = rules.lenient;
    desc.read = [field, reader, lenient](T& out, const Value& value) -> std::optional<Error> {
        Read<M> read = reader(value);
        if (read) {
            out.*field = std::move(*read);
        } else if (lenient) {
            out.*field = M{};
        } else {
            return std::move(read).error();
        }
        return std::nullopt;
    };
    switch (rules.output) {
        case Output::always:
            desc.written = [](const T&) { return true; };
            break;
        case Output::omit_when_absent:
        case Output::omit_when_empty:
            desc.written = [field](const T& record) { return !detail::is_empty_member(record.*field); };
            break;
        case Output::only_true:
            desc.written = [field](const T& record) {
                if constexpr (std::is_convertible_v<const M&, bool>) {
                    return static_cast<bool>(record.*field);
                } else {
                    return true;
                }
            };
            break;
    }
    if (const auto writer = rules.write) {
        desc.write = [field, writer](Writer& w, const T& record) { writer(w, record.*field); };
    } else {
        desc.write = [field](Writer& w, const T& record) { Codec<M>::write(w, record.*field); };
    }
    return desc;
}

template <class T>
class Record {
public:
    // Named "struct {name}" in messages.
    Record(std::string_view name, std::vector<MemberDesc<T>> members)
        : Record("struct " + std::string(name), std::move(members), 0) {}

    // A struct variant of an internally tagged union: "struct variant {name}"
    // ("struct variant Mark::Link").
    [[nodiscard]] static Record struct_variant(std::string_view name, std::vector<MemberDesc<T>> members) {
        return Record("struct variant " + std::string(name), std::move(members), 0);
    }

    [[nodiscard]] const std::string& expecting() const noexcept { return expecting_; }
    [[nodiscard]] std::size_t size() const noexcept { return members_.size(); }
    [[nodiscard]] const std::vector<MemberDesc<T>>& members() const noexcept { return members_; }

    [[nodiscard]] Read<T> read(const Value& value) const {
        if (const Object* object = value.as_object()) return read_object(*object);
        if (const Array* array = value.as_array()) return read_array(*array);
        return std::unexpected(invalid_type(value, expecting_));
    }

    [[nodiscard]] Read<T> read_object(const Object& object) const {
        T out{};
        std::vector<bool> seen(members_.size());
        for (const Member& m : object) {
            const std::size_t index = find(m.key);
            if (index == members_.size()) continue;
            if (auto error = members_[index].read(out, m.value)) return std::unexpected(std::move(*error));
            seen[index] = true;
        }
        if (auto error = first_missing(seen)) return std::unexpected(std::move(*error));
        return out;
    }

    [[nodiscard]] Read<T> read_array(std::span<const Value> elements) const {
        T out{};
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i < elements.size()) {
                if (auto error = members_[i].read(out, elements[i])) return std::unexpected(std::move(*error));
            } else if (members_[i].presence != Presence::defaulted) {
                return std::unexpected(invalid_length(i, expecting_ + " with " + std::to_string(members_.size()) +
                                                             (members_.size() == 1 ? " element" : " elements")));
            }
        }
        if (elements.size() > members_.size())
            return std::unexpected(invalid_length(elements.size(), "fewer elements in array"));
        return out;
    }

    // Reads the record straight from JSON text, visiting an object's members
    // in the order of the text: a member given twice fails with "duplicate
    // field `key`". Members of other names are skipped (they must still be
    // valid JSON); an array or any other value is read as by read(). Only
    // white space may follow. Errors carry the position where reading stopped.
    [[nodiscard]] Read<T> read_text(std::string_view text) const {
        T out{};
        std::vector<bool> seen(members_.size());
        std::vector<std::string_view> keys;
        keys.reserve(members_.size());
        for (const auto& m : members_) keys.push_back(m.key);
        detail::TextRecordHooks hooks{
            keys,
            [&](std::size_t index, const Value& value) -> std::optional<Error> {
                seen[index] = true;
                return members_[index].read(out, value);
            },
            [&]() { return first_missing(seen); },
            [&](const Value& value) -> std::optional<Error> {
                Read<T> read = this->read(value);
                if (!read) return std::move(read).error();
                out = std::move(*read);
                return std::nullopt;
            },
        };
        if (auto error = detail::read_record_text(text, hooks)) return std::unexpected(std::move(*error));
        return out;
    }

    // Writes the record as an object, members in member order.
    void write(Writer& writer, const T& record) const {
        writer.begin_object();
        write_members(writer, record);
        writer.end_object();
    }

    // Writes the members into an object that the caller has opened.
    void write_members(Writer& writer, const T& record) const {
        for (const auto& m : members_) {
            if (!m.written(record)) continue;
            writer.key(m.key);
            m.write(writer, record);
        }
    }

private:
    Record(std::string expecting, std::vector<MemberDesc<T>> members, int)
        : expecting_(std::move(expecting)), members_(std::move(members)) {}

    [[nodiscard]] std::size_t find(std::string_view key) const noexcept {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].key == key) return i;
        }
        return members_.size();
    }

    [[nodiscard]] std::optional<Error> first_missing(const std::vector<bool>& seen) const {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (!seen[i] && members_[i].presence == Presence::required) return missing_field(members_[i].key);
        }
        return std::nullopt;
    }

    std::string expecting_;
    std::vector<MemberDesc<T>> members_;
};

// A fixed vocabulary of words, read from a JSON string or from an object with
// one member whose key is the word and whose value is null (serde's forms of
// a unit enum); written as the string. Messages: "unknown variant `x`,
// expected ...", "invalid value: map, expected map with a single key",
// "invalid type: {found}, expected unit" for a non-null member value and
// "invalid type: {found}, expected string or map" for other JSON types.
template <class E>
class Vocabulary {
public:
    Vocabulary(std::initializer_list<std::pair<std::string_view, E>> words) {
        for (const auto& [word, value] : words) {
            words_.push_back(word);
            values_.push_back(value);
        }
    }

    [[nodiscard]] std::span<const std::string_view> words() const noexcept { return words_; }

    [[nodiscard]] std::optional<E> find(std::string_view word) const noexcept {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (words_[i] == word) return values_[i];
        }
        return std::nullopt;
    }

    [[nodiscard]] std::string_view word(E value) const noexcept {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i] == value) return words_[i];
        }
        return {};
    }

    [[nodiscard]] Read<E> read(const Value& value) const {
        if (const std::string* word = value.as_string()) return lookup(*word);
        if (const Object* object = value.as_object()) {
            if (object->size() != 1) return std::unexpected(invalid_value_described("map", "map with a single key"));
            const Member& only = *object->begin();
            Read<E> found = lookup(only.key);
            if (found && !only.value.is_null()) return std::unexpected(invalid_type(only.value, "unit"));
            return found;
        }
        return std::unexpected(invalid_type(value, "string or map"));
    }

    void write(Writer& writer, E value) const { writer.string(word(value)); }

private:
    [[nodiscard]] Read<E> lookup(std::string_view word) const {
        if (const auto found = find(word)) return *found;
        return std::unexpected(unknown_variant(word, words_));
    }

    std::vector<std::string_view> words_;
    std::vector<E> values_;
};

// One alternative of a TaggedUnion: the tag word and the alternative's record.
template <class A>
struct Tagged {
    std::string_view word;
    Record<A> record;
};

template <class A>
Tagged<A> tagged(std::string_view word, const Record<A>& record) {
    return Tagged<A>{word, record};
}

// An internally tagged union (serde's #[serde(tag = "type")]) over a
// std::variant of records. The tag member may stand anywhere in the object;
// the other members are read as the alternative's record (a member named like
// the tag is skipped there). In the array form the first element is the tag
// and the rest are the record's array form. Messages: "missing field
// `type`" (no tag, or an empty array), "invalid type: {found}, expected
// variant identifier", "unknown variant `x`, expected ..." and "invalid type:
// {found}, expected internally tagged enum {name}". Written as an object that
// starts with the tag member.
template <class V>
class TaggedUnion {
public:
    template <class... A>
    TaggedUnion(std::string_view name, std::string_view tag, Tagged<A>... alternatives)
        : expecting_("internally tagged enum " + std::string(name)), tag_(tag) {
        (add(std::move(alternatives)), ...);
    }

    [[nodiscard]] const std::string& expecting() const noexcept { return expecting_; }
    [[nodiscard]] std::span<const std::string_view> words() const noexcept { return words_; }

    [[nodiscard]] Read<V> read(const Value& value) const {
        if (const Object* object = value.as_object()) {
            const Value* tag = object->find(tag_);
            if (!tag) return std::unexpected(missing_field(tag_));
            Read<std::size_t> index = alternative(*tag);
            if (!index) return std::unexpected(std::move(index).error());
            return alternatives_[*index].read_object(*object);
        }
        if (const Array* array = value.as_array()) {
            if (array->empty()) return std::unexpected(missing_field(tag_));
            Read<std::size_t> index = alternative(array->front());
            if (!index) return std::unexpected(std::move(index).error());
            return alternatives_[*index].read_array(std::span<const Value>(*array).subspan(1));
        }
        return std::unexpected(invalid_type(value, expecting_));
    }

    void write(Writer& writer, const V& value) const {
        const Alternative& alt = alternatives_[value.index()];
        writer.begin_object().key(tag_).string(alt.word);
        alt.write_members(writer, value);
        writer.end_object();
    }

private:
    struct Alternative {
        std::string_view word;
        std::function<Read<V>(const Object&)> read_object;
        std::function<Read<V>(std::span<const Value>)> read_array;
        std::function<void(Writer&, const V&)> write_members;
    };

    template <class A>
    void add(Tagged<A> alternative) {
        static_assert(std::is_constructible_v<V, A>, "each alternative must be a type of the variant");
        auto record = std::make_shared<const Record<A>>(std::move(alternative.record));
        words_.push_back(alternative.word);
        alternatives_.push_back(Alternative{
            alternative.word,
            [record](const Object& object) -> Read<V> {
                Read<A> read = record->read_object(object);
                if (!read) return std::unexpected(std::move(read).error());
                return V(std::in_place_type<A>, std::move(*read));
            },
            [record](std::span<const Value> elements) -> Read<V> {
                Read<A> read = record->read_array(elements);
                if (!read) return std::unexpected(std::move(read).error());
                return V(std::in_place_type<A>, std::move(*read));
            },
            [record](Writer& writer, const V& value) { record->write_members(writer, std::get<A>(value)); },
        });
    }

    [[nodiscard]] Read<std::size_t> alternative(const Value& tag) const {
        const std::string* word = tag.as_string();
        if (!word) return std::unexpected(invalid_type(tag, "variant identifier"));
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (words_[i] == *word) return i;
        }
        return std::unexpected(unknown_variant(*word, words_));
    }

    std::string expecting_;
    std::string_view tag_;
    std::vector<std::string_view> words_;
    std::vector<Alternative> alternatives_;
};

// ---- Codecs found by argument-dependent lookup ---------------------------------
//
// Declare in the type's namespace, returning a long-lived object:
//   const Record<T>& json_record(std::type_identity<T>);
//   const Vocabulary<E>& json_vocabulary(std::type_identity<E>);
//   const TaggedUnion<V>& json_tagged_union(std::type_identity<V>);

template <class T>
concept HasRecord = requires {
    json_record(std::type_identity<T>{});
};
template <class T>
concept HasVocabulary = requires {
    json_vocabulary(std::type_identity<T>{});
};
template <class T>
concept HasTaggedUnion = requires {
    json_tagged_union(std::type_identity<T>{});
};

template <class T>
requires HasRecord<T>
struct Codec<T> {
    static Read<T> read(const Value& value) { return json_record(std::type_identity<T>{}).read(value); }
    static void write(Writer& writer, const T& value) { json_record(std::type_identity<T>{}).write(writer, value); }
};

template <class T>
requires HasVocabulary<T>
struct Codec<T> {
    static Read<T> read(const Value& value) { return json_vocabulary(std::type_identity<T>{}).read(value); }
    static void write(Writer& writer, const T& value) { json_vocabulary(std::type_identity<T>{}).write(writer, value); }
};

template <class T>
requires HasTaggedUnion<T>
struct Codec<T> {
    static Read<T> read(const Value& value) { return json_tagged_union(std::type_identity<T>{}).read(value); }
    static void write(Writer& writer, const T& value) {
        json_tagged_union(std::type_identity<T>{}).write(writer, value);
    }
};

}  // namespace pavix::json
