/*
 * Checks the log from the macros down to the file, standard output and an in-memory capture. The
 * logger is shared by the whole process: init() attaches the outputs, the macros send records to
 * them, and shutdown() detaches them, so tests that call init() clean up through the LogFile
 * fixture. Records are written either directly or, with write_behind, by a separate thread, in
 * which case flush(), shutdown() or a normal exit brings them to the file. Capture needs no init()
 * and lets a test look at records without a file.
 */
#include "support/log/capture.hpp"
#include "support/log/escape.hpp"
#include "support/log/init.hpp"
#include "support/log/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sirm::log::Level;

// Gives each test its own folder, named after the process id and the test, so that test processes
// running side by side do not share a log. The log itself lies one level below, in logs/app.log.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("sirm-log-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a crashed earlier run may have left a folder of the same
        // name.
        fs::remove_all(folder_);
    }
    void TearDown() override {
        // The log is shut down before its folder is removed, so that no record is written there
        // afterwards and the next test starts without outputs.
        sirm::log::shutdown();
        fs::remove_all(folder_);
    }

    // Standard output is off unless a test turns it on; the maximum level is left at its default.
    sirm::log::Settings settings() const {
        sirm::log::Settings s;
        s.folder = folder_ / "logs";
        s.to_stdout = false;
        return s;
    }
    // Returns an empty string if the file does not exist.
    std::string file_text() const {
        std::ifstream in(folder_ / "logs" / "app.log", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Replaces any earlier log with exactly size bytes of x. No record starts with that letter, so
    // old and new content are easy to tell apart.
    void write_file(std::size_t size) const {
        fs::create_directories(folder_ / "logs");
        std::ofstream(folder_ / "logs" / "app.log", std::ios::binary) << std::string(size, 'x');
    }

    fs::path folder_;
};

TEST_F(LogFile, WritesTheRecordLayoutInUtcToFileAndStandardOutput) {
    auto s = settings();
    s.to_stdout = true;
    ASSERT_TRUE(sirm::log::init(s));
    ::testing::internal::CaptureStdout();
    SIRM_LOG_INFO("qelt_sirm", "Application started - version: {}", "0.84.0");
    SIRM_LOG_WARN("window_manager_plugin::app_cache", "port {} busy", 5000);
    const std::string out = ::testing::internal::GetCapturedStdout();

    const std::regex layout(
        R"(\[(\d{4})-(\d{2})-(\d{2})\]\[(\d{2}):(\d{2}):(\d{2})\]\[qelt_sirm\]\[INFO\] Application started - version: 0\.84\.0
\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[window_manager_plugin::app_cache\]\[WARN\] port 5000 busy
)");
    EXPECT_TRUE(std::regex_match(file_text(), layout)) << file_text();
    // Both outputs must receive the same bytes, time stamps included, so a record has to be
    // stamped once and not once per output.
    EXPECT_EQ(out, file_text());

    // The stamp is UTC: compare with the clock around the write (allowing for a second boundary).
    std::smatch m;
    // The matches in m point into this string, so it has to outlive them; a temporary from
    // file_text() would not.
    const std::string text = file_text();
    ASSERT_TRUE(std::regex_search(text, m, layout));
    const auto now = std::chrono::system_clock::now();
    bool matched = false;
    // The record was written a little before now was taken. If it was stamped 12:00:00 and the
    // clock has since moved to 12:00:01, only the second candidate matches.
    for (const auto when : {now, now - std::chrono::seconds(1)}) {
        const std::time_t t = std::chrono::system_clock::to_time_t(when);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
        matched = matched || (m[1].str() + "-" + m[2].str() + "-" + m[3].str() + " " + m[4].str() + ":" +
                              m[5].str() + ":" + m[6].str()) == stamp;
    }
    EXPECT_TRUE(matched) << text;
}

TEST_F(LogFile, AtStartAFileOverTheLimitIsBegunAnewOtherwiseAppended) {
    // The limit itself is still allowed: a file of 40000 bytes is kept and appended to, and one of
    // 40001 is replaced. The shutdown at the end of each round lets the next init() judge a new
    // file.
    for (const std::size_t size : {40000u, 40001u}) {
        write_file(size);
        ASSERT_TRUE(sirm::log::init(settings()));
        SIRM_LOG_INFO("t", "first");
        sirm::log::shutdown();
        const std::string text = file_text();
        if (size == 40000u) {
            EXPECT_EQ(text.substr(0, size), std::string(size, 'x'));
            EXPECT_THAT(text.substr(size), ::testing::EndsWith("[t][INFO] first\n"));
        } else {
            EXPECT_EQ(text.front(), '[') << "the oversized file must be replaced";
            EXPECT_THAT(text, ::testing::EndsWith("[t][INFO] first\n"));
            // A single record is 38 bytes long here, so under 100 proves that none of the old
            // content remains.
            EXPECT_LT(text.size(), 100u);
        }
    }
}

TEST_F(LogFile, SizeMattersOnlyAtStart) {
    // Starts 10 bytes below the limit. Ten records of 41 bytes bring the file to 40400, past the
    // limit, and the first record must still be there.
    write_file(39990);
    ASSERT_TRUE(sirm::log::init(settings()));
    for (int i = 0; i < 10; ++i) SIRM_LOG_INFO("t", "record {}", i);
    EXPECT_GT(fs::file_size(folder_ / "logs" / "app.log"), 40000u);
    EXPECT_THAT(file_text(), ::testing::HasSubstr("record 0\n"));
}

TEST_F(LogFile, MaximumLevelDebugDropsTrace) {
    ASSERT_TRUE(sirm::log::init(settings()));
    SIRM_LOG_ERROR("t", "e");
    SIRM_LOG_WARN("t", "w");
    SIRM_LOG_INFO("t", "i");
    SIRM_LOG_DEBUG("t", "d");
    SIRM_LOG_TRACE("t", "x");
    EXPECT_FALSE(sirm::log::enabled(Level::trace));
    const std::string text = file_text();
    for (const char* expected : {"[t][ERROR] e\n", "[t][WARN] w\n", "[t][INFO] i\n", "[t][DEBUG] d\n"})
        EXPECT_THAT(text, ::testing::HasSubstr(expected));
    // None of the other messages ends in x, so this finds the trace record and nothing else.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("x\n")));
}

TEST_F(LogFile, AnUnwritableFolderIsAnError) {
    write_file(1);
    auto s = settings();
    // The path leads through a regular file, so the folder can't be created whatever rights the
    // user has. Removing write permission instead would not stop root.
    s.folder = folder_ / "logs" / "app.log" / "below-a-file";
    EXPECT_FALSE(sirm::log::init(s));
}

// Write-behind: the records reach the file later, from the writer thread, but whole, in the order each
// thread wrote them, and all of them by flush(), shutdown() or the end of the process.
TEST_F(LogFile, WriteBehindKeepsEveryRecordWholeAndInOrderByFlush) {
    auto s = settings();
    s.write_behind = true;
    ASSERT_TRUE(sirm::log::init(s));
    constexpr int threads = 4;
    constexpr int per_thread = 500;
    std::vector<std::thread> writers;
    // Each thread takes its own copy of t, since the loop goes on changing the variable while the
    // threads run.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i) SIRM_LOG_DEBUG("t", "thread {} record {}", t, i);
        });
    // Joining first makes sure that every record has been logged before the flush that must cover
    // it.
    for (auto& writer : writers) writer.join();
    sirm::log::flush();

    std::istringstream lines(file_text());
    // Holds the record number expected next from each thread. Lines of different threads may mix
    // freely, but if thread 2 wrote 0, 1 and then 3, the check would expect 2 and fail.
    std::vector<int> next(threads, 0);
    const std::regex record(R"(\[[0-9-]+\]\[[0-9:]+\]\[t\]\[DEBUG\] thread ([0-3]) record ([0-9]+))");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, record)) << line;
        // The pattern allows only the digits 0 to 3, so the index stays within next.
        const int t = std::stoi(m[1].str());
        EXPECT_EQ(std::stoi(m[2].str()), next[t]++) << "thread " << t << " out of order";
    }
    EXPECT_EQ(count, threads * per_thread);

    // What comes after a flush is not lost by a shutdown right after it.
    SIRM_LOG_INFO("t", "last");
    sirm::log::shutdown();
    EXPECT_THAT(file_text(), ::testing::EndsWith("[t][INFO] last\n"));
}

TEST_F(LogFile, WriteBehindRecordsAreWrittenWhenTheProcessExits) {
    auto s = settings();
    s.write_behind = true;
    // The block runs in a child process, which ends without flush() or shutdown(). std::exit still
    // runs exit handlers and static destructors, while std::_Exit skips them and, with code 3,
    // marks a failed init(). In GoogleTest's default style the child is forked from this test and
    // inherits folder_, so the parent finds the file afterwards.
    EXPECT_EXIT(
        {
            if (!sirm::log::init(s)) std::_Exit(3);
            for (int i = 0; i < 100; ++i) SIRM_LOG_INFO("t", "record {}", i);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_THAT(file_text(), ::testing::HasSubstr("[t][INFO] record 0\n"));
    EXPECT_THAT(file_text(), ::testing::EndsWith("[t][INFO] record 99\n"));
}

TEST(LogEscape, ControlCharactersCannotSplitARecord) {
    struct Case {
        std::string_view in, out;
    };
    // Newline, carriage return and tab get their short escapes, other control characters become \x
    // and two hex digits, and bytes of UTF-8 sequences pass unchanged. A backslash is not doubled,
    // so the escaped text can't be turned back with certainty. The case with a zero byte gives its
    // length, because the view would otherwise stop at the zero.
    const Case cases[] = {
        {"plain text \\ stays", "plain text \\ stays"},
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"tab\there", "tab\\there"},
        {std::string_view("nul\0x", 5), "nul\\x00x"},
        {"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sirm::log::escape_control(c.in), c.out);
        EXPECT_EQ(sirm::log::has_control(c.in), c.in != c.out) << c.out;  // what is used as it is, unescaped
    }
}

TEST(LogCapture, SeesEscapedRecordsWithTheirSource) {
    sirm::log::Capture capture;
    // Unescaped, the newline would start a second line that looks just like a real record.
    const std::string forged = "x\n[2026-01-01][00:00:00][qelt_sirm][INFO] forged";
    SIRM_LOG_ERROR("qelt_sirm", "Failed to open logs folder: {}", forged);
    // Has to stay directly below the log call, because it works out that call's line by
    // subtracting one.
    const int line = __LINE__ - 1;
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message,
              "Failed to open logs folder: x\\n[2026-01-01][00:00:00][qelt_sirm][INFO] forged");
    EXPECT_EQ(records[0].level, Level::error);
    EXPECT_EQ(records[0].line, line);
    EXPECT_THAT(records[0].file, ::testing::EndsWith("log_test.cpp"));
    EXPECT_TRUE(capture.contains(Level::error, "qelt_sirm", records[0].message));
    EXPECT_THAT(capture.lines(), ::testing::ElementsAre("[qelt_sirm][ERROR] " + records[0].message));
}

TEST(LogCapture, RecordsWithoutSinksOrCaptureAreDropped) {
    // Clears whatever outputs an earlier test in this process may have left, so that nothing is
    // listening.
    sirm::log::shutdown();
    EXPECT_FALSE(sirm::log::enabled(Level::error));
    SIRM_LOG_ERROR("t", "nobody listens {}", 1);  // must simply return
    // A capture alone is enough to enable logging again, and the level passed here lets trace
    // records through.
    sirm::log::Capture capture(Level::trace);
    SIRM_LOG_TRACE("t", "now {}", "heard");
    EXPECT_THAT(capture.lines(), ::testing::ElementsAre("[t][TRACE] now heard"));
}

TEST(LogCapture, ConcurrentWritersKeepWholeRecords) {
    sirm::log::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) SIRM_LOG_DEBUG("t", "thread {} record {}", t, i);
        });
    for (auto& thread : threads) thread.join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 800u);
    // MatchesRegex must match the whole message, so two records run together would fail. The order
    // is not checked here.
    for (const auto& r : records) EXPECT_THAT(r.message, ::testing::MatchesRegex("thread [0-3] record [0-9]+"));
}

}  // namespace
