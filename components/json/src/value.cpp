#include "pavix/json/value.h"

#include <algorithm>
#include <cmath>

namespace pavix::json {

namespace {

bool key_less(const Member& m, std::string_view key) noexcept { return std::string_view(m.key) < key; }

}  // namespace

Object::Object(std::initializer_list<Member> members) : Object(from_members(std::vector<Member>(members))) {}

Object Object::from_members(std::vector<Member> members) {
    Object object;
    // Parsed documents usually list their keys in order already.
    const bool ascending = std::adjacent_find(members.begin(), members.end(), [](const Member& a, const Member& b) {
                               return !(a.key < b.key);
                           }) == members.end();
    if (!ascending) {
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.key < b.key; });
        // Keep the last member of each run of equal keys.
        auto out = members.begin();
        for (auto it = members.begin(); it != members.end();) {
            auto last = it;
            while (last + 1 != members.end() && (last + 1)->key == it->key) ++last;
            if (out != last) *out = std::move(*last);
            ++out;
            it = last + 1;
        }
        members.erase(out, members.end());
    }
    object.members_ = std::move(members);
    return object;
}

std::size_t Object::size() const noexcept { return members_.size(); }
bool Object::empty() const noexcept { return members_.empty(); }
Object::const_iterator Object::begin() const noexcept { return members_.begin(); }
Object::const_iterator Object::end() const noexcept { return members_.end(); }
Object::iterator Object::begin() noexcept { return members_.begin(); }
Object::iterator Object::end() noexcept { return members_.end(); }

const Value* Object::find(std::string_view key) const noexcept {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) noexcept {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value& Object::operator[](std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it == members_.end() || it->key != key) it = members_.insert(it, Member{std::string(key), Value()});
    return it->value;
}

bool Object::insert_or_assign(std::string key, Value value) {
    auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
    if (it != members_.end() && it->key == key) {
        it->value = std::move(value);
        return false;
    }
    members_.insert(it, Member{std::move(key), std::move(value)});
    return true;
}

bool Object::erase(std::string_view key) {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it == members_.end() || it->key != key) return false;
    members_.erase(it);
    return true;
}

void Object::clear() noexcept { members_.clear(); }

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

void Value::release() noexcept {
    switch (kind_) {
        case Kind::string:
            string_.~basic_string();
            break;
        case Kind::array:
            array_.~Array();
            break;
        case Kind::object:
            object_.~Object();
            break;
        default:
            break;
    }
}

Value::Value(double value) noexcept {
    if (std::isfinite(value)) {
        new (&number_) Number(value);
        kind_ = Kind::number;
    }
}

std::optional<std::uint64_t> Value::as_u64() const noexcept {
    if (const Number* n = as_number()) return n->as_u64();
    return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const noexcept {
    if (const Number* n = as_number()) return n->as_i64();
    return std::nullopt;
}

std::optional<double> Value::as_f64() const noexcept {
    if (const Number* n = as_number()) return n->as_f64();
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const noexcept {
    const Object* object = as_object();
    return object ? object->find(key) : nullptr;
}

Value* Value::find(std::string_view key) noexcept {
    Object* object = as_object();
    return object ? object->find(key) : nullptr;
}

const Value* Value::at(std::size_t index) const noexcept {
    const Array* array = as_array();
    return array && index < array->size() ? &(*array)[index] : nullptr;
}

Value* Value::at(std::size_t index) noexcept {
    Array* array = as_array();
    return array && index < array->size() ? &(*array)[index] : nullptr;
}

const Value& Value::operator[](std::string_view key) const noexcept {
    const Value* found = find(key);
    return found ? *found : null_value();
}

const Value& Value::element(std::size_t index) const noexcept {
    const Value* found = at(index);
    return found ? *found : null_value();
}

const Value& Value::null_element() noexcept { return null_value(); }

namespace {

// RFC 6901: an index is "0" or a non-zero digit followed by digits.
std::optional<std::size_t> parse_index(std::string_view token) noexcept {
    if (token.empty() || token.size() > 19 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
    std::size_t index = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index;
}

// Undoes "~1" and "~0" (in that order of meaning: "~01" is "~1").
std::optional<std::string> unescape_token(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '~') {
            out.push_back(token[i]);
            continue;
        }
        if (i + 1 == token.size()) return std::nullopt;
        const char next = token[++i];
        if (next == '0') {
            out.push_back('~');
        } else if (next == '1') {
            out.push_back('/');
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

const Value* Value::pointer(std::string_view path) const noexcept {
    if (path.empty()) return this;
    if (path.front() != '/') return nullptr;
    const Value* current = this;
    path.remove_prefix(1);
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view raw = path.substr(0, slash);
        if (const Array* array = current->as_array()) {
            const auto index = parse_index(raw);
            if (!index || *index >= array->size()) return nullptr;
            current = &(*array)[*index];
        } else if (const Object* object = current->as_object()) {
            const auto token = unescape_token(raw);
            if (!token) return nullptr;
            current = object->find(*token);
            if (!current) return nullptr;
        } else {
            return nullptr;
        }
        if (slash == std::string_view::npos) return current;
        path.remove_prefix(slash + 1);
    }
}

Value* Value::pointer(std::string_view path) noexcept {
    return const_cast<Value*>(static_cast<const Value&>(*this).pointer(path));
}

const Value& null_value() noexcept {
    static const Value null;
    return null;
}

}  // namespace pavix::json
