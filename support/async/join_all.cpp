/*
 * Starts a batch of void tasks together and resumes the caller once the last has ended. join_all
 * makes a fresh strand and runs join_on_strand on it, which waits for the whole group and only
 * then looks at the failures.
 */
#include "support/async/join_all.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace sirm::async {

namespace asio = boost::asio;

namespace {

// Runs on the strand that also runs the tasks, so none of them can finish while the group is still
// starting the others.
Task<void> join_on_strand(std::vector<Task<void>> tasks) {
    auto strand = co_await asio::this_coro::executor;
    using Operation = decltype(asio::co_spawn(strand, std::declval<Task<void>>(), asio::deferred));
    std::vector<Operation> operations;
    operations.reserve(tasks.size());
    // Deferred: this only packs each task up; the group's async_wait below starts them.
    for (auto& task : tasks) operations.push_back(asio::co_spawn(strand, std::move(task), asio::deferred));
    auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(operations))
                                 .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    (void)order;
    // Indexed by task, not by finishing time: if tasks 2 and 0 throw in that order, task 0's
    // exception is rethrown and the other is dropped.
    for (auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace

Task<void> join_all(std::vector<Task<void>> tasks) {
    if (tasks.empty()) co_return;
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    co_await asio::co_spawn(strand, join_on_strand(std::move(tasks)), asio::use_awaitable);
}

}  // namespace sirm::async
