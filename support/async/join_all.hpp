#pragma once
// join_all: await many tasks together.
//
//   co_await async::join_all(std::move(downloads));            // std::vector<Task<void>>
//   std::vector<int> sizes = co_await async::join_all(std::move(fetches));   // std::vector<Task<int>>
//
// The tasks run interleaved on one strand of the caller's executor (never two at the same instant), like
// concurrent waits inside the calling task. All of them run to their end; if any threw, the first
// exception in task order is rethrown afterwards. Results come back in task order.
#include "support/async/runtime.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace sirm::async {

Task<void> join_all(std::vector<Task<void>> tasks);

template <class T>
Task<std::vector<T>> join_all(std::vector<Task<T>> tasks) {
    std::vector<std::optional<T>> slots(tasks.size());
    std::vector<Task<void>> filling;
    filling.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        // The slots live in this frame, which stays suspended until every task has finished.
        filling.push_back([](Task<T> task, std::optional<T>& slot) -> Task<void> {
            slot.emplace(co_await std::move(task));
        }(std::move(tasks[i]), slots[i]));
    }
    co_await join_all(std::move(filling));
    std::vector<T> results;
    results.reserve(slots.size());
    for (auto& slot : slots) results.push_back(std::move(*slot));
    co_return results;
}

}  // namespace sirm::async
