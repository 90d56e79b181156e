#pragma once
// An insertion-ordered map from tab id to value: its order is the tab order everywhere (listing, session
// file, choice of the next active tab). A window holds a handful of tabs, so a vector with linear lookup
// beats any hashed structure here and keeps the order for free.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace window_manager_plugin::window_manager {

template <class Value>
class TabMap {
public:
    using Entry = std::pair<std::string, Value>;

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }

    [[nodiscard]] Value* find(const std::string& id) {
        auto it = locate(id);
        return it == entries_.end() ? nullptr : &it->second;
    }

    [[nodiscard]] std::optional<std::size_t> position(const std::string& id) const {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
        if (it == entries_.end()) return std::nullopt;
        return static_cast<std::size_t>(it - entries_.begin());
    }

    [[nodiscard]] const std::string& id_at(std::size_t index) const { return entries_.at(index).first; }

    // Inserts at the end, or replaces the value of an id already present in place (keeping its position).
    // Returns the value that was replaced, so the caller can release it where it chooses.
    std::optional<Value> insert(std::string id, Value value) {
        auto it = locate(id);
        if (it != entries_.end()) {
            std::optional<Value> old(std::move(it->second));
            it->second = std::move(value);
            return old;
        }
        entries_.emplace_back(std::move(id), std::move(value));
        return std::nullopt;
    }

    // Removes the id and hands its value back; the others keep their order.
    std::optional<Value> remove(const std::string& id) {
        auto it = locate(id);
        if (it == entries_.end()) return std::nullopt;
        std::optional<Value> removed(std::move(it->second));
        entries_.erase(it);
        return removed;
    }

    // Empties the map and hands every value back in tab order.
    std::vector<Value> take_all() {
        std::vector<Value> values;
        values.reserve(entries_.size());
        for (auto& entry : entries_) values.push_back(std::move(entry.second));
        entries_.clear();
        return values;
    }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    auto locate(const std::string& id) {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
    }

    std::vector<Entry> entries_;
};

}  // namespace window_manager_plugin::window_manager
