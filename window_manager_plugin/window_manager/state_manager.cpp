#include "window_manager_plugin/window_manager/state_manager.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

#include "support/fs/replacement_file.hpp"
#include "support/log/log.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kStateManagerTarget = "window_manager_plugin::window_manager::state_manager";

using Clock = std::chrono::steady_clock;

sirm::Result<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sirm::fail(std::error_code(errno, std::system_category()));
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const std::error_code error(errno, std::system_category());
            ::close(fd);
            return sirm::fail(error);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (lead < 0x80) { ++i; continue; }
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

struct StateManager::Saver {
    Saver(std::filesystem::path path, std::shared_ptr<const SnapshotProvider> source)
        : state_path(std::move(path)), provider(std::move(source)) {}

    // Collect, serialize, replace the file. The caller holds save_mutex, so no two saves overlap.
    sirm::Result<void, WindowManagerError> write_session() {
        SIRM_TRY(Snapshot snapshot, (*provider)());
        auto text = serialize_snapshot(snapshot);
        if (!text) return sirm::fail(WindowManagerError::json(text.error().text()));
        if (auto written = sirm::fs::replace_file_atomically(state_path, *text); !written)
            return sirm::fail(WindowManagerError(written.error()));
        SIRM_LOG_INFO(kStateManagerTarget, "State saved to {}", state_path.string());
        return {};
    }

    void debounced_save() {
        std::lock_guard lock(save_mutex);
        if (exit_saved) return;  // the exit save wrote the final session; nothing may follow it
        SIRM_LOG_DEBUG(kStateManagerTarget, "Debounced save triggered");
        if (auto saved = write_session(); !saved)
            SIRM_LOG_ERROR(kStateManagerTarget, "Failed to save state (debounced): {}", saved.error().text());
    }

    sirm::Result<void, WindowManagerError> exit_save() {
        std::lock_guard lock(save_mutex);
        exit_saved = true;
        return write_session();
    }

    const std::filesystem::path state_path;
    const std::shared_ptr<const SnapshotProvider> provider;
    std::mutex save_mutex;
    bool exit_saved = false;  // guarded by save_mutex
};

namespace {

sirm::async::Task<void> run_state_manager(std::shared_ptr<StateManager::Saver> saver, StateEventReceiver receiver,
                                          Clock::duration debounce, sirm::async::Runtime* runtime) {
    std::optional<Clock::time_point> last_event;
    for (;;) {
        // The wait restarts from zero with every notice; a notice that arrives as the time runs out is kept.
        auto notice = co_await receiver.recv_for(debounce);
        if (notice) {
            SIRM_LOG_DEBUG(kStateManagerTarget, "StateManager received event: {}", describe(*notice));
            last_event = Clock::now();
            continue;
        }
        if (notice.error() == sirm::async::ChannelError::closed) co_return;  // no sender can change anything
        if (!last_event || Clock::now() - *last_event < debounce) continue;
        // File writes and the collection block: keep them off the task threads. The work is named before
        // co_await: g++ 12 destroys a temporary argument of an awaited call twice.
        auto save = [saver] { saver->debounced_save(); };
        co_await runtime->spawn_blocking(std::move(save));
        last_event.reset();
    }
}

}  // namespace

StateManager::StateManager(std::filesystem::path state_path, std::shared_ptr<const SnapshotProvider> provider)
    : saver_(std::make_shared<Saver>(std::move(state_path), std::move(provider))) {
    // A save that a crash interrupted leaves its temporary file; nothing else will ever remove it.
    for (const auto& leftover : sirm::fs::remove_interrupted_replacements(saver_->state_path))
        SIRM_LOG_INFO(kStateManagerTarget, "Removed the unfinished save {}", leftover.string());
}

void StateManager::listen_for_events(StateEventReceiver receiver, Clock::duration debounce,
                                     sirm::async::Runtime& runtime) {
    SIRM_LOG_DEBUG(kStateManagerTarget, "Listening for events");
    runtime.spawn(run_state_manager(saver_, std::move(receiver), debounce, &runtime), "state manager");
}

sirm::Result<void, WindowManagerError> StateManager::save_snapshot() { return saver_->exit_save(); }

const std::filesystem::path& StateManager::state_path() const { return saver_->state_path; }

sirm::Result<Snapshot, WindowManagerError> StateManager::load_window_state() const {
    const std::filesystem::path& path = saver_->state_path;
    const std::string path_text = path.string();
    SIRM_LOG_DEBUG(kStateManagerTarget, "Loading state for all windows from {}", path_text);

    std::error_code lookup;
    if (!std::filesystem::exists(path, lookup) || lookup)
        return sirm::fail(WindowManagerError::state_file_not_found(path_text));

    auto content = read_whole_file(path);
    if (!content)
        return sirm::fail(WindowManagerError::state_file_not_found(path_text + ": " + content.error().message()));
    if (!is_valid_utf8(*content))
        return sirm::fail(
            WindowManagerError::state_file_not_found(path_text + ": stream did not contain valid UTF-8"));

    auto snapshot = parse_snapshot(*content);
    if (!snapshot)
        return sirm::fail(WindowManagerError::state_file_corrupted(path_text + ": " + snapshot.error().text()));
    SIRM_LOG_DEBUG(kStateManagerTarget, "State loaded successfully");
    return std::move(snapshot).value();
}

namespace {

// The change notice for a tab event; TabsInitialized never travels on the broadcast and gives none.
std::optional<WindowStateEvent> notice_for(const std::string& window_id, TabEvent event) {
    struct Convert {
        const std::string& window_id;
        std::optional<WindowStateEvent> operator()(tab_events::TabAdded& e) const {
            return state_events::TabAdded{window_id, std::move(e.tab_id), std::move(e.url)};
        }
        std::optional<WindowStateEvent> operator()(tab_events::TabClosed& e) const {
            return state_events::TabClosed{window_id, std::move(e.tab_id)};
        }
        std::optional<WindowStateEvent> operator()(tab_events::ActiveTabChanged& e) const {
            return state_events::ActiveTabChanged{window_id, std::move(e.active_tab_id)};
        }
        std::optional<WindowStateEvent> operator()(tab_events::UrlChanged& e) const {
            return state_events::UrlChanged{window_id, std::move(e.tab_id), std::move(e.url)};
        }
        std::optional<WindowStateEvent> operator()(tab_events::TabsInitialized&) const { return std::nullopt; }
    };
    return std::visit(Convert{window_id}, event);
}

}  // namespace

sirm::async::Task<void> report_tab_events(std::string window_id, TabEventReceiver events,
                                          StateEventSender notices) {
    for (;;) {
        auto event = co_await events.recv();
        std::optional<WindowStateEvent> notice;
        if (event) {
            notice = notice_for(window_id, std::move(*event));
        } else if (event.error().kind == sirm::async::BroadcastError::Kind::lagged) {
            // Events were lost, but only the fact of a change matters to the saver: report it and keep
            // reading, so later changes of this window still lead to a save.
            notice = state_events::TabEventsMissed{window_id, event.error().missed};
        } else {
            co_return;  // closed: the window and all its tabs are gone
        }
        if (notice) (void)co_await notices.send(std::move(*notice));  // a closed channel drops it
    }
}

}  // namespace window_manager_plugin::window_manager
