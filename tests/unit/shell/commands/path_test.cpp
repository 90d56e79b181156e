// Path names as text, the numbered folders, and the path commands from a page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/base_directory.hpp"
#include "core/path_names.hpp"
#include "page_fixture.hpp"
#include "table_fixture.hpp"

namespace shell::testing {
namespace {

namespace names = detail::path_names;

// Each row gives one input and what four functions make of it, so a change to one rule shows
// beside the others. Only normalize tidies the text: for "a/b/../c/./d" it gives "a/c/d", while
// dirname cuts the raw text and keeps "a/b/../c/.". A trailing slash survives normalize but is
// ignored by dirname and basename. A leading dot starts no extension, so ".bashrc" has none, while
// "file." has ".".
TEST(PathNames, ComputeTheWayPosixToolsDo) {
    const struct {
        std::string path, normalized, dir, base, ext;
    } cases[] = {
        {"", ".", ".", "", ""},
        {"/", "/", "/", "", ""},
        {"a/b/../c/./d", "a/c/d", "a/b/../c/.", "d", ""},
        {"/a//b/", "/a/b/", "/a", "b", ""},
        {"/../x", "/x", "/..", "x", ""},
        {"../../x.tar.gz", "../../x.tar.gz", "../..", "x.tar.gz", ".gz"},
        {"a/..", ".", "a", "..", ""},
        {".bashrc", ".bashrc", ".", ".bashrc", ""},
        {"file.", "file.", ".", "file.", "."},
        {"dir.d/name", "dir.d/name", "dir.d", "name", ""},
    };
    // The checks are EXPECTs, so a wrong row does not hide later ones, and the trace adds the
    // row's input to each failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(names::normalize(c.path), c.normalized);
        EXPECT_EQ(names::dirname(c.path), c.dir);
        EXPECT_EQ(names::basename(c.path), c.base);
        EXPECT_EQ(names::extname(c.path), c.ext);
    }
    EXPECT_EQ(names::basename("/a/page.html", ".html"), "page");
    EXPECT_EQ(names::basename("/a/.html", ".html"), ".html");  // never the whole name
    // Empty parts are skipped before normalizing: "/a/b/../c" becomes "/a/c". With nothing but
    // empty parts the result is ".", as for an empty path.
    EXPECT_EQ(names::join({"/a", "", "b/", "../c"}), "/a/c");
    EXPECT_EQ(names::join({"", ""}), ".");
    // The last absolute part wins, so "/abs" drops both "x" and the working directory. Unlike
    // normalize, resolve also drops the trailing slash.
    EXPECT_EQ(names::resolve({"x", "/abs", "y/"}, "/cwd"), "/abs/y");
    EXPECT_EQ(names::resolve({"x/../y"}, "/cwd"), "/cwd/y");
    EXPECT_EQ(names::resolve({}, "/cwd"), "/cwd");
    EXPECT_TRUE(names::is_absolute("/x"));
    EXPECT_FALSE(names::is_absolute("x/"));
}

// Resolves folder numbers against a made-up environment and a private config folder, so the user's
// own XDG settings don't affect the results.
class BaseDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        // The object's address keeps apart the folders of fixtures alive at the same time in one
        // process.
        root_ = std::filesystem::temp_directory_path() /
                ("base-dirs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(root_ / "config");
        // The folder has to exist first, because ofstream creates no parents. The stream is a
        // temporary, so the file is flushed and closed at the end of this statement, before a test
        // reads it. The entries cover a value under $HOME, an absolute one and a relative one.
        std::ofstream(root_ / "config" / "user-dirs.dirs")
            << "# written by xdg-user-dirs-update\n"
               "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
               "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n"
               "XDG_VIDEOS_DIR=relative\n";
        // XDG_CONFIG_HOME leads the lookup to the user-dirs.dirs written above. The data and state
        // variables are left out on purpose of the defaults: folder 4 then comes from HOME as
        // "/home/u/.local/share".
        vars_ = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", (root_ / "config").string()}, {"XDG_CACHE_HOME", "cache"}};
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    sirm::Result<std::filesystem::path, Error> resolve(std::uint64_t directory) {
        // A name missing from vars_ reads as unset, not as an empty string. Using find rather than
        // operator[] keeps a lookup from adding an entry.
        EnvLookup env = [this](const char* name) -> std::optional<std::string> {
            auto it = vars_.find(name);
            return it == vars_.end() ? std::nullopt : std::optional(it->second);
        };
        return detail::resolve_base_directory(directory, "com.example.app", env);
    }

    std::filesystem::path root_;
    std::map<std::string, std::string> vars_;
};

TEST_F(BaseDirectories, MapToTheXdgFoldersAndTheProgramsOwn) {
    const std::string config = (root_ / "config").string();
    // Numbers 13 to 17 append the identifier to a base folder, and 17 adds "logs" to what 15
    // gives. Number 18 has no entry in user-dirs.dirs and still falls back to a folder under HOME.
    const std::map<std::uint64_t, std::string> expected = {
        {1, "/home/u/Tunes"},                                   // from user-dirs.dirs, under $HOME
        {2, "/home/u/.cache"},                                  // a relative XDG_CACHE_HOME counts as unset
        {3, config},
        {4, "/home/u/.local/share"},
        {5, "/home/u/.local/state"},
        {7, "/srv/downloads"},
        {12, "/tmp"},
        {13, config + "/com.example.app"},
        {14, "/home/u/.local/share/com.example.app"},
        {15, "/home/u/.local/state/com.example.app"},
        {16, "/home/u/.cache/com.example.app"},
        {17, "/home/u/.local/state/com.example.app/logs"},
        {18, "/home/u/Desktop"},
        {19, "/home/u/.local/bin"},
        {20, "/home/u/.local/share/fonts"},
        {21, "/home/u"},
    };
    for (const auto& [directory, path] : expected) {
        const auto got = resolve(directory);
        // The ASSERT guards the dereference below, and got.error() is evaluated only when the
        // check fails.
        ASSERT_TRUE(got) << directory << ": " << got.error().text();
        EXPECT_EQ(got->string(), path) << directory;
    }
    // Not on this system: no resource folder, unnamed or relative user folders, no runtime folder, numbers
    // outside the list.
    for (const std::uint64_t directory : {0, 6, 10, 11, 22, 23, 24, 1000}) {
        const auto got = resolve(directory);
        ASSERT_FALSE(got) << directory;
        EXPECT_EQ(got.error().text(), "unknown path");
    }
}

// Runs the same path functions through page calls, which adds the access table, argument parsing
// and the answer's form.
class PathCommands : public PageFixture {
protected:
    void SetUp() override {
        auto context = std::make_shared<AppContext>();
        context->config.product.identifier = "com.example.paths";
        for (const char* command :
             {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}) {
            // The key must equal the command string a page sends, such as "plugin:path|join". The
            // table is filled before start(), which takes the context as const.
            context->authority.access_table.allowed[std::string("plugin:path|") + command] = detail::main_entries();
        }
        start(std::move(context));
        open_window("main", "tab");
    }
};

TEST_F(PathCommands, AnswerOrRejectWithTheArgumentNamed) {
    // The commands stand here without their prefix, as the error texts name them; the loop adds
    // "plugin:path|". One wrong element, as in {"a", 1}, refuses the whole list.
    const struct {
        std::string cmd;
        nlohmann::json args;
        Answer expected;
    } cases[] = {
        {"join", {{"paths", {"/a", "b", "../c"}}}, {"resolve", "/a/c"}},
        {"resolve", {{"paths", {"/x", "y"}}}, {"resolve", "/x/y"}},
        {"normalize", {{"path", "a//b/./"}}, {"resolve", "a/b/"}},
        {"dirname", {{"path", "/a/b"}}, {"resolve", "/a"}},
        {"extname", {{"path", "x.json"}}, {"resolve", ".json"}},
        {"basename", {{"path", "/a/x.json"}, {"ext", ".json"}}, {"resolve", "x"}},
        {"is_absolute", {{"path", "rel"}}, {"resolve", false}},
        {"resolve_directory", {{"directory", 11}}, {"reject", "unknown path"}},
        {"join", {{"paths", "a"}}, {"reject", "invalid argument \"paths\" of command join: expected an array of strings"}},
        {"join", {{"paths", {"a", 1}}}, {"reject", "invalid argument \"paths\" of command join: expected an array of strings"}},
        {"dirname", nlohmann::json::object(), {"reject", "invalid argument \"path\" of command dirname: missing"}},
        {"resolve_directory", nlohmann::json::object(),
         {"reject", "invalid argument \"directory\" of command resolve_directory: missing"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer("tab", "plugin:path|" + c.cmd, c.args), c.expected) << c.cmd << " " << c.args;
    }
    // Only the start of the message is pinned, so the wording after the colon may change.
    const Answer mistyped = answer("tab", "plugin:path|basename", {{"path", "x"}, {"ext", 3}});
    EXPECT_EQ(mistyped.first, "reject");
    EXPECT_TRUE(mistyped.second.get<std::string>().starts_with("invalid argument \"ext\" of command basename: "));

    // The command reads the real process environment, unlike the fixture above, so the check runs
    // only where HOME is set and absolute. With HOME as /home/u, "docs/../x" gives "/home/u/x";
    // normalize also absorbs a trailing slash in HOME.
    const auto home = process_env()("HOME");
    if (home && std::filesystem::path(*home).is_absolute()) {
        EXPECT_EQ(answer("tab", "plugin:path|resolve_directory", {{"directory", 21}, {"path", "docs/../x"}}),
                  Answer("resolve", names::normalize(*home + "/x")));
    }
}

}  // namespace
}  // namespace shell::testing
