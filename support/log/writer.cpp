#include "support/log/writer.hpp"

#include <spdlog/sinks/sink.h>

#include <utility>

namespace sirm::log::facility {

Writer::Writer(std::vector<spdlog::sink_ptr> sinks, std::chrono::milliseconds linger)
    : sinks_(std::move(sinks)), linger_(linger), thread_([this] { run(); }) {}

Writer::~Writer() { stop(); }

void Writer::stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    std::call_once(joined_, [this] { thread_.join(); });
}

void Writer::post(const spdlog::details::log_msg& record) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        queue_.emplace_back(record);
        ++posted_;
        wake = std::exchange(sleeping_, false);
    }
    if (wake) wake_.notify_one();
}

void Writer::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = posted_;
    if (written_count_ >= target) return;
    hurry_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return written_count_ >= target; });
}

void Writer::run() {
    std::vector<spdlog::details::log_msg_buffer> batch;
    std::unique_lock lock(mutex_);
    bool lingered = false;
    for (;;) {
        if (!queue_.empty() && (lingered || hurry_ || stopping_)) {
            batch.swap(queue_);
            const std::uint64_t upto = posted_;
            hurry_ = false;
            lock.unlock();
            write_batch(batch);
            batch.clear();
            lock.lock();
            written_count_ = upto;
            written_.notify_all();
            lingered = false;
            continue;
        }
        if (stopping_) return;
        if (!lingered) {
            // Gather what comes in the next moments into one batch; nobody wakes us for it.
            wake_.wait_for(lock, linger_, [&] { return hurry_ || stopping_; });
            lingered = true;
            continue;
        }
        sleeping_ = true;
        wake_.wait(lock, [&] { return !queue_.empty() || hurry_ || stopping_; });
        sleeping_ = false;
        hurry_ = hurry_ && !queue_.empty();
        // A record after a quiet spell is written at once: it may be the last one for a while.
        lingered = true;
    }
}

void Writer::write_batch(std::vector<spdlog::details::log_msg_buffer>& batch) noexcept {
    for (const auto& sink : sinks_) {
        try {
            for (const auto& record : batch) sink->log(record);
            sink->flush();
        } catch (...) {
            // A full disk or closed standard output loses these records, not the process.
        }
    }
}

}  // namespace sirm::log::facility
