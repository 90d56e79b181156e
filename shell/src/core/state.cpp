#include "shell/state.hpp"

namespace shell {

bool StateRegistry::insert(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(mutex_);
    return objects_.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> StateRegistry::find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(type);
    return it == objects_.end() ? nullptr : it->second;
}

void StateRegistry::clear() {
    std::map<std::type_index, std::shared_ptr<void>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(objects_);
    }
    // Released outside the lock: a destructor may look at the registry.
}

}  // namespace shell
