/*
 * Drives StateManager through its whole life: notices lead to debounced saves, an exit save ends
 * them, and a later start clears leftovers and loads the file. Loop wires a manager to a runtime,
 * a notice channel and a FakeSessions source, which numbers every snapshot it hands out. That
 * number ends up in the file as last_saved, so a test can tell which save wrote it. Tests wait for
 * a call count or a log line where something must happen, and sleep only to show that nothing more
 * does. The last test covers the task that turns tab events into such notices.
 */
#include "window_manager_plugin/window_manager/state_manager.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <thread>
#include <vector>

#include "support/async/runtime.hpp"
#include "support/log/capture.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"

namespace wm = window_manager_plugin::window_manager;
using app_cache_test::read_file;
using app_cache_test::TempDir;
using app_cache_test::write_file;
using namespace std::chrono_literals;

namespace {

// The counting helper compares this text with each record's target, so it must equal the target
// the manager logs under.
constexpr const char* kStateManagerTarget = "window_manager_plugin::window_manager::state_manager";

// A session source that counts its calls (each session's last_saved is the call's number) and can hold a
// call until the test lets it go.
class FakeSessions {
public:
    // The returned function keeps a bare pointer to this object, so the object must outlive every
    // manager that was given the provider.
    std::shared_ptr<const wm::SnapshotProvider> provider() {
        return std::make_shared<const wm::SnapshotProvider>([this]() -> sirm::Result<wm::Snapshot, wm::WindowManagerError> {
            std::unique_lock lock(mutex_);
            // The call is counted before it may block, so wait_for_calls() returns once a
            // collection has begun, even if it is being held. The local copy keeps this call's
            // number fixed while later calls raise the counter.
            const int number = ++calls_;
            changed_.notify_all();
            // Waiting gives up the mutex, which lets release() and calls() run meanwhile. With
            // hold_through(1), call 1 stops here and call 2 passes at once.
            changed_.wait(lock, [&] { return !holding_ || number > hold_through_; });
            return wm::Snapshot{.windows = {}, .recent_closed = {}, .last_saved = static_cast<std::uint64_t>(number)};
        });
    }
    // Calls up to number `call` wait until release().
    void hold_through(int call) {
        std::lock_guard lock(mutex_);
        holding_ = true;
        hold_through_ = call;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Returns false if the calls have not begun in time. The limit only bounds a failing test; a
    // passing one goes on as soon as the count is reached.
    bool wait_for_calls(int count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_ >= count; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool holding_ = false;
    int hold_through_ = 0;
};

// The snapshot the fake source returns for call number `seconds`, used to build the expected file
// text.
wm::Snapshot saved_at(std::uint64_t seconds) {
    wm::Snapshot snapshot;
    snapshot.last_saved = seconds;
    return snapshot;
}

wm::WindowStateEvent moved(std::string id) { return wm::state_events::WindowMoved{std::move(id)}; }

// Matches the start of the message only, as many lines go on with a path or an event. Records from
// other targets are left out.
std::size_t count_messages(const sirm::log::Capture& capture, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& record : capture.records())
        if (record.target == kStateManagerTarget && record.message.starts_with(prefix)) ++n;
    return n;
}

// The save's file and its log line come after the session was collected: a busy machine can put any time
// between the two, so a test waits for the line instead of sleeping a fixed time.
bool wait_for_message(const sirm::log::Capture& capture, std::string_view prefix,
                      std::chrono::milliseconds timeout = 5s) {
    // The steady clock keeps the limit correct even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count_messages(capture, prefix) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Member order matters. The manager is built from sessions.provider(), so sessions must come
// first; destruction runs the other way, so the sender and the manager go before the sessions and
// the runtime they use.
struct Loop {
    // `queued`: notices already in the channel when the loop starts reading it.
    explicit Loop(std::filesystem::path path, std::chrono::milliseconds debounce,
                  std::vector<wm::WindowStateEvent> queued = {})
        : manager(std::move(path), sessions.provider()) {
        auto [tx, rx] = wm::StateEventChannel::create(wm::kStateEventCapacity);
        sender.emplace(std::move(tx));
        // The channel has a fixed capacity and nobody reads it yet, so a list too long for it
        // fails here instead of losing notices unseen.
        for (auto& notice : queued) EXPECT_TRUE(sender->try_send(std::move(notice)).has_value());
        manager.listen_for_events(std::move(rx), debounce, runtime);
    }
    sirm::async::Runtime runtime{2, 2};
    FakeSessions sessions;
    wm::StateManager manager;
    // Optional because the channel is created only in the constructor's body, after the members
    // are initialised.
    std::optional<wm::StateEventSender> sender;
};

}  // namespace

TEST(DebouncedSave, ABurstOfNoticesGivesOneSaveAfterTheQuietPeriod) {
    sirm::log::Capture capture;
    TempDir dir;
    constexpr auto debounce = 50ms;
    // The burst is in the channel before the loop reads it, so no pause of a busy machine between two
    // notices can split it over two quiet periods.
    std::vector<wm::WindowStateEvent> burst;
    for (int i = 0; i < 10; ++i) burst.push_back(moved("w" + std::to_string(i)));
    // Taken before the loop exists, so a slow start can only lengthen the measured time and never
    // make a correct save look early.
    const auto sent = std::chrono::steady_clock::now();
    Loop loop(dir / "window-state.json", debounce, std::move(burst));
    ASSERT_TRUE(loop.sessions.wait_for_calls(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, debounce);  // not before the quiet period
    ASSERT_TRUE(wait_for_message(capture, "State saved to "));
    // Three more quiet periods give an unwanted second save time to show up before the calls are
    // counted.
    std::this_thread::sleep_for(3 * debounce);
    EXPECT_EQ(loop.sessions.calls(), 1);
    // Each notice is logged on its own, though the ten together lead to a single save.
    EXPECT_EQ(count_messages(capture, "StateManager received event: "), 10u);
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kStateManagerTarget,
                                 "StateManager received event: WindowMoved { window_id: \"w9\" }"));
    EXPECT_EQ(count_messages(capture, "Debounced save triggered"), 1u);
    EXPECT_EQ(read_file(dir / "window-state.json"), wm::serialize_snapshot(saved_at(1)).value());
    EXPECT_TRUE(capture.contains(sirm::log::Level::info, kStateManagerTarget,
                                 "State saved to " + (dir / "window-state.json").string()));
}

TEST(DebouncedSave, ANoticeDuringASaveLeadsToASecondSave) {
    TempDir dir;
    Loop loop(dir / "window-state.json", 50ms);
    // The hold must be in place before the notice is sent, or the first collection could finish
    // before the second notice arrives.
    loop.sessions.hold_through(1);
    ASSERT_TRUE(loop.sender->try_send(moved("w")).has_value());
    ASSERT_TRUE(loop.sessions.wait_for_calls(1));
    ASSERT_TRUE(loop.sender->try_send(moved("w")).has_value());  // waits in the channel meanwhile
    loop.sessions.release();
    ASSERT_TRUE(loop.sessions.wait_for_calls(2));
    // Four quiet periods, enough for a third save to appear if the one waiting notice were counted
    // twice.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(loop.sessions.calls(), 2);
}

TEST(DebouncedSave, NothingIsSavedWithoutANotice) {
    TempDir dir;
    Loop loop(dir / "window-state.json", 20ms);
    // More than seven quiet periods pass, so a timer that ran without a notice would have saved by
    // now.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(loop.sessions.calls(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "window-state.json"));
}

// The debounced save is held while it collects, and an exit save is started on a second thread.
// The exit save must wait, then collect afresh and write, so the file carries number 2. Notices
// sent afterwards must not lead to another save, which could overwrite that final state.
TEST(ExitSave, WaitsForARunningSaveWritesLastAndEndsDebouncedSaves) {
    TempDir dir;
    Loop loop(dir / "window-state.json", 30ms);
    loop.sessions.hold_through(1);
    ASSERT_TRUE(loop.sender->try_send(moved("w")).has_value());
    ASSERT_TRUE(loop.sessions.wait_for_calls(1));

    // Written by the exit thread and read by this one while both run, hence atomic.
    std::atomic<bool> exit_done = false;
    std::thread exit_thread([&] {
        EXPECT_TRUE(loop.manager.save_snapshot().has_value());
        exit_done = true;
    });
    // Gives the second thread time to reach the manager; without the pause, the checks below could
    // pass before it had even started.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(exit_done);
    EXPECT_EQ(loop.sessions.calls(), 1);  // the exit save has not begun collecting
    loop.sessions.release();
    exit_thread.join();
    EXPECT_EQ(loop.sessions.calls(), 2);
    // Number 2 in the file shows that the exit save's snapshot is the one left on disk.
    EXPECT_EQ(wm::parse_snapshot(read_file(dir / "window-state.json"))->last_saved, 2u);

    // The channel still takes the notice; what has ended is the saving that would follow it.
    ASSERT_TRUE(loop.sender->try_send(moved("w")).has_value());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(loop.sessions.calls(), 2);
}

// Two folder levels are missing, so creating just the last one would not do. The save is called
// directly, and the long debounce plays no part.
TEST(Save, CreatesAMissingFolder) {
    TempDir dir;
    Loop loop(dir / "a" / "b" / "window-state.json", 1s);
    ASSERT_TRUE(loop.manager.save_snapshot().has_value());
    EXPECT_EQ(read_file(dir / "a" / "b" / "window-state.json"),
              wm::serialize_snapshot(saved_at(1)).value());
}

TEST(Save, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const auto path = dir / "window-state.json";
    write_file(path, "the previous session");
    Loop loop(path, 1s);

    // The temporary file cannot grow past 8 bytes: the write fails half-way.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the save can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit small = old_limit;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, including any log the test itself writes to a file,
    // so it is lifted again before the checks.
    auto saved = loop.manager.save_snapshot();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind(), wm::WindowManagerError::Kind::Io);
    EXPECT_EQ(saved.error().text(), std::error_code(EFBIG, std::system_category()).message());
    EXPECT_EQ(read_file(path), "the previous session");
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// A leftover is recognised by the state file's full name, a dot and exactly six letters or digits.
// The kept names each miss this in one way: too short, too long, a dash, another base name, or no
// dot.
TEST(Save, TemporaryFilesOfAnInterruptedSaveAreRemovedAtTheNextStart) {
    sirm::log::Capture capture;
    TempDir dir;
    const auto path = dir / "window-state.json";
    write_file(path, "the previous session");
    // What a save killed between its temporary file and the rename leaves, beside files that are not its.
    const std::vector<std::string> leftovers = {"window-state.json.a1B2c3", "window-state.json.ZZZZZZ"};
    const std::vector<std::string> kept = {"window-state.json.tmp", "window-state.json.a1B2c", "window-state.json.a1B2c3d",
                                           "window-state.json.a1-2c3", "app-state.json.a1B2c3", "window-state.jsonXa1B2c3"};
    for (const auto& name : leftovers) write_file(dir / name, "{\"windows\": [");
    for (const auto& name : kept) write_file(dir / name, "not ours");
    // The suffix dir123 has the right form, but this is a folder, so it must stay.
    std::filesystem::create_directory(dir / "window-state.json.dir123");

    // The removal is complete once the loop has been set up, so the checks below need no waiting.
    Loop loop(path, 1s);
    for (const auto& name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        EXPECT_TRUE(capture.contains(sirm::log::Level::info, kStateManagerTarget, "Removed the unfinished save " + (dir / name).string()));
    }
    for (const auto& name : kept) EXPECT_EQ(read_file(dir / name), "not ours") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "window-state.json.dir123"));
    EXPECT_EQ(read_file(path), "the previous session");
}

TEST(Save, ADebouncedFailureIsLoggedAndTheNextNoticeTriesAgain) {
    sirm::log::Capture capture;
    TempDir dir;
    write_file(dir / "not-a-folder", "");
    // A plain file stands where the folder should be, so the folder cannot be created and every
    // save fails.
    Loop loop(dir / "not-a-folder" / "window-state.json", 30ms);
    ASSERT_TRUE(loop.sender->try_send(moved("w")).has_value());
    ASSERT_TRUE(loop.sessions.wait_for_calls(1));
    ASSERT_TRUE(loop.sender->try_send(moved("w")).has_value());
    // A second collection shows that the loop outlived the failed save and still acts on notices.
    ASSERT_TRUE(loop.sessions.wait_for_calls(2));
    EXPECT_TRUE(wait_for_message(capture, "Failed to save state (debounced): "));
}

TEST(Load, ReportsAMissingUnreadableOrCorruptFile) {
    sirm::log::Capture capture;
    TempDir dir;
    FakeSessions sessions;
    // Each path gets its own short-lived manager, and loading needs no running loop. The sessions
    // are there because the constructor asks for a provider.
    auto load = [&](const std::filesystem::path& path) {
        return wm::StateManager(path, sessions.provider()).load_window_state();
    };
    const auto missing = dir / "missing.json";
    const auto not_utf8 = dir / "latin1.json";
    const auto corrupt = dir / "corrupt.json";
    const auto folder = dir / "folder.json";
    // The byte 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which the quote
    // after it breaks off.
    write_file(not_utf8, "{\"windows\": [], \"recent_closed\": [], \"last_saved\": 0, \"k\": \"\xE9\"}");
    write_file(corrupt, R"({"windows": [], "last_saved": 0})");
    std::filesystem::create_directory(folder);

    struct Case {
        std::filesystem::path path;
        wm::WindowManagerError::Kind kind;
        std::string text;
    };
    // Any failure to get text out of the file counts as not found, with the reason added unless
    // the file is simply absent; only text that does not parse counts as corrupted. Column 32 is
    // the closing brace of the 32-character text, the point where the missing field becomes
    // certain.
    const Case cases[] = {
        {missing, wm::WindowManagerError::Kind::StateFileNotFound, "State file not found: " + missing.string()},
        {not_utf8, wm::WindowManagerError::Kind::StateFileNotFound,
         "State file not found: " + not_utf8.string() + ": stream did not contain valid UTF-8"},
        {folder, wm::WindowManagerError::Kind::StateFileNotFound,
         "State file not found: " + folder.string() + ": " + std::error_code(EISDIR, std::system_category()).message()},
        {corrupt, wm::WindowManagerError::Kind::StateFileCorrupted,
         "State file corrupted: " + corrupt.string() + ": missing field `recent_closed` at line 1 column 32"},
    };
    for (const auto& c : cases) {
        auto loaded = load(c.path);
        ASSERT_FALSE(loaded.has_value()) << c.path;
        EXPECT_EQ(loaded.error().kind(), c.kind);
        EXPECT_EQ(loaded.error().text(), c.text);
    }
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kStateManagerTarget,
                                 "Loading state for all windows from " + missing.string()));
}

TEST(Load, ReadsASavedSession) {
    sirm::log::Capture capture;
    TempDir dir;
    wm::WindowSnapshot window;
    window.id = "w";
    window.tabs = {{"t", wm::Url::parse("http://a.test").value()}};
    wm::Snapshot saved = saved_at(9);
    saved.windows = {window};
    write_file(dir / "s.json", wm::serialize_snapshot(saved).value());
    FakeSessions sessions;
    auto loaded = wm::StateManager(dir / "s.json", sessions.provider()).load_window_state();
    ASSERT_TRUE(loaded.has_value());
    // Compares the whole snapshot, so the window's default values must survive the file as well.
    EXPECT_EQ(*loaded, saved);
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kStateManagerTarget, "State loaded successfully"));
}

// The task gets the only receiver still in use and a copy of the notice sender. After the overflow
// it must report the gap first, then pass on the surviving events in order.
TEST(ReportTabEvents, TurnsTabEventsIntoNoticesAndSurvivesALag) {
    sirm::async::Runtime runtime(2, 2);
    auto [tab_sender, unused] = wm::TabEventBroadcast::create(wm::kTabEventCapacity);
    auto [notice_sender, notices] = wm::StateEventChannel::create(wm::kStateEventCapacity);
    // Subscribed before anything is sent, so the receiver's backlog starts with event 0.
    wm::TabEventReceiver events = tab_sender.subscribe();
    { auto drop = std::move(unused); }
    // 130 events before the task reads any: the first two are overwritten.
    for (int i = 0; i < 130; ++i) ASSERT_TRUE(tab_sender.send(wm::tab_events::TabClosed{std::to_string(i)}).has_value());
    // The task is given its own copy of the sender. The test's copy is dropped right after, so the
    // channel's life depends on the task alone.
    runtime.spawn(wm::report_tab_events("w", std::move(events), notice_sender));
    { auto drop = std::move(notice_sender); }

    // Blocks this thread until a notice arrives or the channel closes; a closed channel gives an
    // empty result.
    auto next = [&] { return runtime.block_on(notices.recv()); };
    auto first = next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(wm::describe(*first), "TabEventsMissed { window_id: \"w\", missed: 2 }");
    // Events 0 and 1 are the two reported as missed, so the other 128 follow, from 2 to 129.
    for (int i = 2; i < 130; ++i) {
        auto notice = next();
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(wm::describe(*notice), "TabClosed { window_id: \"w\", tab_id: \"" + std::to_string(i) + "\" }");
    }
    const wm::Url url = wm::Url::parse("http://a.test/x").value();
    (void)tab_sender.send(wm::tab_events::TabAdded{"t", url});
    (void)tab_sender.send(wm::tab_events::ActiveTabChanged{"t"});
    (void)tab_sender.send(wm::tab_events::UrlChanged{"t", url});
    EXPECT_EQ(wm::describe(*next()), "TabAdded { window_id: \"w\", tab_id: \"t\", url: \"http://a.test/x\" }");
    EXPECT_EQ(wm::describe(*next()), "ActiveTabChanged { window_id: \"w\", active_tab_id: \"t\" }");
    EXPECT_EQ(wm::describe(*next()), "UrlChanged { window_id: \"w\", tab_id: \"t\", url: \"http://a.test/x\" }");

    // The last sender gone: the task ends and releases its notice sender, which closes the channel.
    { auto drop = std::move(tab_sender); }
    EXPECT_FALSE(next().has_value());
}
