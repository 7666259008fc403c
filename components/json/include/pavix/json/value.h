#pragma once
// The generic JSON value: null, boolean, number, string, array, object.
//
// What stored files rely on:
// - Numbers keep their kind: a non-negative integer that fits 64 bits is
//   unsigned, a negative one that fits is signed, every other number (a
//   fraction, an exponent, "-0", an integer too large) is a double. So 1 and
//   1.0 stay apart and are written back as they were read.
// - Objects hold each key once and keep their members in ascending byte order
//   of the keys (std::string's order), so everything written from a Value has
//   its members sorted. Where a text repeats a key the last occurrence wins.
// - A double is always finite: building a Value from NaN or infinity gives
//   null, which is also what the writers would print for it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pavix::json {

namespace detail {
class Parser;
}  // namespace detail

enum class NumberKind : std::uint8_t { unsigned_integer, signed_integer, floating };

class Number {
public:
    constexpr Number() noexcept = default;  // unsigned 0

    // Integers are normalised: a non-negative signed value becomes unsigned.
    template <std::integral I>
    requires(!std::is_same_v<I, bool>) constexpr Number(I value) noexcept {  // NOLINT(google-explicit-constructor)
        if constexpr (std::is_signed_v<I>) {
            if (value < 0) {
                kind_ = NumberKind::signed_integer;
                i64_ = value;
                return;
            }
        }
        u64_ = static_cast<std::uint64_t>(value);
    }
    // A double keeps its kind even when it is whole (2.0 is not 2). A Number
    // may hold NaN or infinity (the writers print null); a Value built from a
    // double never does.
    constexpr Number(double value) noexcept : kind_(NumberKind::floating), f64_(value) {}  // NOLINT

    [[nodiscard]] constexpr NumberKind kind() const noexcept { return kind_; }
    [[nodiscard]] constexpr bool is_unsigned_integer() const noexcept { return kind_ == NumberKind::unsigned_integer; }
    [[nodiscard]] constexpr bool is_signed_integer() const noexcept { return kind_ == NumberKind::signed_integer; }
    [[nodiscard]] constexpr bool is_integer() const noexcept { return kind_ != NumberKind::floating; }
    [[nodiscard]] constexpr bool is_float() const noexcept { return kind_ == NumberKind::floating; }

    // The integer when it is one and fits the type; a float never converts.
    [[nodiscard]] constexpr std::optional<std::uint64_t> as_u64() const noexcept {
        if (kind_ == NumberKind::unsigned_integer) return u64_;
        return std::nullopt;
    }
    [[nodiscard]] constexpr std::optional<std::int64_t> as_i64() const noexcept {
        if (kind_ == NumberKind::signed_integer) return i64_;
        if (kind_ == NumberKind::unsigned_integer && u64_ <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(u64_);
        return std::nullopt;
    }
    // Every number as a double (large integers round).
    [[nodiscard]] constexpr double as_f64() const noexcept {
        switch (kind_) {
            case NumberKind::unsigned_integer:
                return static_cast<double>(u64_);
            case NumberKind::signed_integer:
                return static_cast<double>(i64_);
            case NumberKind::floating:
                break;
        }
        return f64_;
    }

    // Equal when of the same kind and value: 1 != 1.0, and 0.0 == -0.0.
    friend constexpr bool operator==(const Number& a, const Number& b) noexcept {
        if (a.kind_ != b.kind_) return false;
        switch (a.kind_) {
            case NumberKind::unsigned_integer:
                return a.u64_ == b.u64_;
            case NumberKind::signed_integer:
                return a.i64_ == b.i64_;
            case NumberKind::floating:
                break;
        }
        return a.f64_ == b.f64_;
    }

private:
    NumberKind kind_ = NumberKind::unsigned_integer;
    union {
        std::uint64_t u64_ = 0;
        std::int64_t i64_;
        double f64_;
    };
};

class Value;
struct Member;

using Array = std::vector<Value>;

// An object: members sorted by key in byte order, one per key.
class Object {
public:
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    Object() = default;
    // Later members replace earlier ones with the same key.
    Object(std::initializer_list<Member> members);

    // Takes members in any order; a repeated key keeps its last occurrence.
    [[nodiscard]] static Object from_members(std::vector<Member> members);

    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] bool empty() const noexcept;
    [[nodiscard]] const_iterator begin() const noexcept;
    [[nodiscard]] const_iterator end() const noexcept;
    [[nodiscard]] iterator begin() noexcept;
    [[nodiscard]] iterator end() noexcept;
    [[nodiscard]] const std::vector<Member>& members() const noexcept { return members_; }

    [[nodiscard]] const Value* find(std::string_view key) const noexcept;
    [[nodiscard]] Value* find(std::string_view key) noexcept;
    [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }

    // The member's value, inserting null first when the key is new.
    Value& operator[](std::string_view key);
    // Sets the member; answers true when the key was new.
    bool insert_or_assign(std::string key, Value value);
    // Answers whether a member was removed.
    bool erase(std::string_view key);
    void clear() noexcept;

    friend bool operator==(const Object& a, const Object& b);

private:
    friend class detail::Parser;  // hands over members it has sorted already
    std::vector<Member> members_;
};

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

class Value {
public:
    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}                                      // NOLINT(google-explicit-constructor)
    Value(bool value) noexcept : kind_(Kind::boolean), boolean_(value) {}  // NOLINT
    Value(Number value) noexcept : kind_(Kind::number), number_(value) {}  // NOLINT
    template <std::integral I>
    requires(!std::is_same_v<I, bool>) Value(I value)
    noexcept : kind_(Kind::number), number_(Number(value)) {}  // NOLINT
    // NaN and infinity give null.
    Value(double value) noexcept;                                                          // NOLINT
    Value(float value) noexcept : Value(static_cast<double>(value)) {}                     // NOLINT
    Value(std::string value) noexcept : kind_(Kind::string), string_(std::move(value)) {}  // NOLINT
    Value(std::string_view value) : kind_(Kind::string), string_(value) {}                 // NOLINT
    Value(const char* value) : kind_(Kind::string), string_(value) {}                      // NOLINT
    Value(Array value) noexcept;                                                           // NOLINT
    Value(Object value) noexcept;                                                          // NOLINT
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool is_null() const noexcept { return kind_ == Kind::null; }
    [[nodiscard]] bool is_bool() const noexcept { return kind_ == Kind::boolean; }
    [[nodiscard]] bool is_number() const noexcept { return kind_ == Kind::number; }
    [[nodiscard]] bool is_string() const noexcept { return kind_ == Kind::string; }
    [[nodiscard]] bool is_array() const noexcept { return kind_ == Kind::array; }
    [[nodiscard]] bool is_object() const noexcept { return kind_ == Kind::object; }

    // Each accessor answers nothing (nullopt or nullptr) for another kind.
    [[nodiscard]] std::optional<bool> as_bool() const noexcept {
        if (kind_ == Kind::boolean) return boolean_;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<std::uint64_t> as_u64() const noexcept;
    [[nodiscard]] std::optional<std::int64_t> as_i64() const noexcept;
    [[nodiscard]] std::optional<double> as_f64() const noexcept;
    [[nodiscard]] std::optional<std::string_view> as_str() const noexcept {
        if (kind_ == Kind::string) return std::string_view(string_);
        return std::nullopt;
    }
    [[nodiscard]] const Number* as_number() const noexcept { return kind_ == Kind::number ? &number_ : nullptr; }
    [[nodiscard]] const std::string* as_string() const noexcept { return kind_ == Kind::string ? &string_ : nullptr; }
    [[nodiscard]] std::string* as_string() noexcept { return kind_ == Kind::string ? &string_ : nullptr; }
    [[nodiscard]] const Array* as_array() const noexcept { return kind_ == Kind::array ? &array_ : nullptr; }
    [[nodiscard]] Array* as_array() noexcept { return kind_ == Kind::array ? &array_ : nullptr; }
    [[nodiscard]] const Object* as_object() const noexcept { return kind_ == Kind::object ? &object_ : nullptr; }
    [[nodiscard]] Object* as_object() noexcept { return kind_ == Kind::object ? &object_ : nullptr; }

    // An object's member, or nullptr (also when this is no object).
    [[nodiscard]] const Value* find(std::string_view key) const noexcept;
    [[nodiscard]] Value* find(std::string_view key) noexcept;
    // An array's element, or nullptr.
    [[nodiscard]] const Value* at(std::size_t index) const noexcept;
    [[nodiscard]] Value* at(std::size_t index) noexcept;
    // Like find and at, but a missing member or element reads as null.
    [[nodiscard]] const Value& operator[](std::string_view key) const noexcept;
    [[nodiscard]] const Value& operator[](const char* key) const noexcept { return (*this)[std::string_view(key)]; }
    template <std::integral I>
    requires(!std::is_same_v<I, bool>) [[nodiscard]] const Value& operator[](I index) const noexcept {
        if constexpr (std::is_signed_v<I>) {
            if (index < 0) return null_element();
        }
        return element(static_cast<std::size_t>(index));
    }

    // JSON Pointer (RFC 6901) lookup: "" is this value, "/a/0" the first
    // element of member "a"; "~1" stands for "/" and "~0" for "~" in a
    // token. An array index is "0" or digits without a leading zero. Answers
    // nullptr for a malformed pointer or a path that does not exist.
    [[nodiscard]] const Value* pointer(std::string_view path) const noexcept;
    [[nodiscard]] Value* pointer(std::string_view path) noexcept;

    friend bool operator==(const Value& a, const Value& b);

private:
    friend class detail::Parser;  // builds values in place

    [[nodiscard]] const Value& element(std::size_t index) const noexcept;
    [[nodiscard]] static const Value& null_element() noexcept;

    // Ends the lifetime of what this holds; it is null afterwards.
    void reset() noexcept;
    // The same for a string, an array or an object.
    void release() noexcept;
    // Takes over what `other` holds, leaving `other` null; this holds nothing.
    void take(Value&& other) noexcept;
    // A new value of that kind in place of what this holds.
    void become_bool(bool value) noexcept {
        reset();
        boolean_ = value;
        kind_ = Kind::boolean;
    }
    void become_number(Number value) noexcept {
        reset();
        new (&number_) Number(value);
        kind_ = Kind::number;
    }
    std::string& become_string() noexcept {
        reset();
        new (&string_) std::string();
        kind_ = Kind::string;
        return string_;
    }
    // Defined below Member: clang needs Member complete before it
    // instantiates the members of the containers.
    Array& become_array(Array&& elements) noexcept;
    Object& become_object() noexcept;

    // One of these lives, as kind_ says; the order of Kind is the order of
    // the alternatives a Value may hold.
    Kind kind_ = Kind::null;
    union {
        bool boolean_;
        Number number_;
        std::string string_;
        Array array_;
        Object object_;
    };
};

struct Member {
    std::string key;
    Value value;

    friend bool operator==(const Member& a, const Member& b);
};

inline Array& Value::become_array(Array&& elements) noexcept {
    reset();
    new (&array_) Array(std::move(elements));
    kind_ = Kind::array;
    return array_;
}

inline Object& Value::become_object() noexcept {
    reset();
    new (&object_) Object();
    kind_ = Kind::object;
    return object_;
}

inline Value::Value(Array value) noexcept : kind_(Kind::array), array_(std::move(value)) {}
inline Value::Value(Object value) noexcept : kind_(Kind::object), object_(std::move(value)) {}

inline void Value::reset() noexcept {
    // Null, booleans and numbers own nothing.
    if (kind_ >= Kind::string) release();
    kind_ = Kind::null;
}

inline void Value::take(Value&& other) noexcept {
    switch (other.kind_) {
        case Kind::null:
            break;
        case Kind::boolean:
            boolean_ = other.boolean_;
            break;
        case Kind::number:
            number_ = other.number_;
            break;
        case Kind::string:
            new (&string_) std::string(std::move(other.string_));
            break;
        case Kind::array:
            new (&array_) Array(std::move(other.array_));
            break;
        case Kind::object:
            new (&object_) Object(std::move(other.object_));
            break;
    }
    kind_ = other.kind_;
    other.reset();
}

inline Value::Value(Value&& other) noexcept { take(std::move(other)); }

inline Value::Value(const Value& other) : kind_(other.kind_) {
    switch (kind_) {
        case Kind::null:
            break;
        case Kind::boolean:
            boolean_ = other.boolean_;
            break;
        case Kind::number:
            number_ = other.number_;
            break;
        case Kind::string:
            new (&string_) std::string(other.string_);
            break;
        case Kind::array:
            new (&array_) Array(other.array_);
            break;
        case Kind::object:
            new (&object_) Object(other.object_);
            break;
    }
}

inline Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // `other` may live inside this value (an element taking the place of
        // its array): it is moved out before this lets go of what it holds.
        Value moved(std::move(other));
        reset();
        take(std::move(moved));
    }
    return *this;
}

inline Value& Value::operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
}

inline Value::~Value() { reset(); }

inline bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Kind::null:
            return true;
        case Kind::boolean:
            return a.boolean_ == b.boolean_;
        case Kind::number:
            return a.number_ == b.number_;
        case Kind::string:
            return a.string_ == b.string_;
        case Kind::array:
            return a.array_ == b.array_;
        case Kind::object:
            return a.object_ == b.object_;
    }
    return false;
}

inline bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }

// A shared null for lookups that find nothing.
const Value& null_value() noexcept;

}  // namespace pavix::json
