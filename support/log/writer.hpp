#pragma once
// Internal: the background writer of the log sinks. Callers hand a record over and go on; one thread writes
// the records in the order they were handed over, a batch at a time, and flushes the sinks after each
// batch, so a thread that logs (the UI thread above all) never makes a system call for it. After a batch
// the writer lingers before it sleeps: records that keep coming meanwhile wake nobody, and are written at
// the end of the linger; only the first record after a quiet spell wakes the writer.
#include <spdlog/common.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/log_msg_buffer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sirm::log::facility {

class Writer {
public:
    Writer(std::vector<spdlog::sink_ptr> sinks, std::chrono::milliseconds linger);
    // Writes everything handed over, then ends the thread; stop() does the same earlier.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Copies the record; never waits for the sinks.
    void post(const spdlog::details::log_msg& record);
    // Returns once every record handed over before the call is written and the sinks are flushed.
    void flush();
    // Writes everything handed over and ends the thread; records posted later are not written. Once the
    // call returns, nothing touches the sinks any more.
    void stop() noexcept;

private:
    void run();
    void write_batch(std::vector<spdlog::details::log_msg_buffer>& batch) noexcept;

    const std::vector<spdlog::sink_ptr> sinks_;  // touched by the writer thread only
    const std::chrono::milliseconds linger_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<spdlog::details::log_msg_buffer> queue_;
    std::uint64_t posted_ = 0;
    std::uint64_t written_count_ = 0;
    bool sleeping_ = false;  // in the untimed wait: the next record must wake it
    bool hurry_ = false;     // a flush waits: end the linger now
    bool stopping_ = false;
    std::once_flag joined_;
    std::thread thread_;
};

}  // namespace sirm::log::facility
