#pragma once
// Managed services, one value per type, looked up by type.

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace pavix::framework {

class StateStore {
public:
    // Registers a value; answers false (and keeps the first) when a value of
    // the same type is already managed.
    template <class T>
    bool manage(T value) {
        std::scoped_lock lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value))).second;
    }

    // The managed value of type T, or null when none was registered. The value
    // lives as long as the store.
    template <class T>
    [[nodiscard]] T* try_get() const {
        std::scoped_lock lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace pavix::framework
