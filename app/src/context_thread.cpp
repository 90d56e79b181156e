/*
 * Runs a context-building function on a pthread with a chosen stack size, which std::thread cannot
 * set, and waits for it. The job lives on the caller's stack and is shared by pointer: the new
 * thread writes the result and the caller reads it only after the join, so no lock is needed.
 */
#include "app/src/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "config/context.hpp"

namespace qelt_sirm {
namespace {

struct ThreadJob {
    std::function<std::optional<shell::AppContext>()> body;
    std::optional<shell::AppContext> result;
};

void* run_job(void* argument) {
    auto* job = static_cast<ThreadJob*>(argument);
    // Linux allows 15 characters in a thread name; this one has 12.
    pthread_setname_np(pthread_self(), "sirm-context");
    // An exception leaving a thread's start function would end the process.
    try {
        job->result = job->body();
    } catch (const std::exception&) {
        job->result.reset();  // reported by the joining side as a failed build
    }
    return nullptr;
}

}  // namespace

sirm::Result<std::optional<shell::AppContext>, std::string> run_on_big_stack(
    std::function<std::optional<shell::AppContext>()> body, std::size_t stack_size) {
    ThreadJob job{std::move(body), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int failed = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    // A refused stack size skips the creation, and its error number is the one reported.
    if (failed == 0) failed = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (failed != 0) return sirm::fail(std::string(std::strerror(failed)));
    pthread_join(thread, nullptr);
    return std::move(job.result);
}

std::optional<shell::AppContext> create_context_on_big_stack() { return sirm::config::build_context_entry(); }

}  // namespace qelt_sirm
