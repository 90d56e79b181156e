#pragma once
// The typed shared-state registry: one shared object per type, registered once and found by type from any
// thread. The registry holds its objects until the application ends.
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace shell {

class StateRegistry {
public:
    // False (and nothing changes) when an object of this type is registered already.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return insert(typeid(T), std::static_pointer_cast<void>(std::move(value)));
    }

    // The registered object, or null.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get() const {
        return std::static_pointer_cast<T>(find(typeid(T)));
    }

    // Drops every object (at the application's end).
    void clear();

private:
    bool insert(std::type_index type, std::shared_ptr<void> value);
    [[nodiscard]] std::shared_ptr<void> find(std::type_index type) const;

    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace shell
