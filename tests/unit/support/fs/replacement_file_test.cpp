/*
 * Checks that a file is replaced as a whole or not at all, and that temporaries do not pile up
 * beside it. Each test works in a folder of its own and compares the complete set of names there,
 * so a stray temporary fails it. Two lifetimes are covered: a file from create removes its
 * temporary unless committed, while one from create_at leaves its partial file for a later
 * move_into_place.
 */
#include "support/fs/replacement_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace sirm::fs {
namespace {

namespace stdfs = std::filesystem;

class ReplacementFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time apart. The folder
        // is cleared first because an interrupted run with the same id may have left one behind.
        root_ = stdfs::temp_directory_path() / ("replacement-file-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        stdfs::remove_all(root_);
        stdfs::create_directories(root_);
    }
    void TearDown() override { stdfs::remove_all(root_); }

    static std::string read(const stdfs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Lists files and folders directly under root_ without descending. A set is used because
    // directory iteration has no fixed order.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : stdfs::directory_iterator(root_)) out.insert(entry.path().filename().string());
        return out;
    }

    stdfs::path root_;
};

TEST_F(ReplacementFileTest, ReplacesWholeAndLeavesNothingBeside) {
    write(root_ / "state.json", "old");
    ASSERT_TRUE(replace_file_atomically(root_ / "state.json", "new content").has_value());
    EXPECT_EQ(read(root_ / "state.json"), "new content");
    EXPECT_EQ(names(), (std::set<std::string>{"state.json"}));

    // A missing folder is made first.
    ASSERT_TRUE(replace_file_atomically(root_ / "sub/dir/state.json", "x").has_value());
    EXPECT_EQ(read(root_ / "sub/dir/state.json"), "x");
}

TEST_F(ReplacementFileTest, AFailedReplacementKeepsTheOldFileAndRemovesItsTemporary) {
    // A folder where the file should go: the rename fails after all was written.
    stdfs::create_directories(root_ / "state.json" / "inner");
    // A plain file cannot be renamed over a folder, so the failure comes at the last step, when
    // the temporary already holds all its content. The inner folder checked below shows that the
    // target was not cleared to make room.
    const auto replaced = replace_file_atomically(root_ / "state.json", "new");
    ASSERT_FALSE(replaced.has_value());
    EXPECT_TRUE(stdfs::is_directory(root_ / "state.json" / "inner"));
    EXPECT_EQ(names(), (std::set<std::string>{"state.json"}));

    // A file given up on before its commit leaves nothing either.
    {
        // Going out of scope without a commit is what discards the file: its destructor removes
        // the temporary and "other.bin" never appears.
        auto file = ReplacementFile::create(root_ / "other.bin");
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write("partial").has_value());
    }
    EXPECT_EQ(names(), (std::set<std::string>{"state.json"}));
}

TEST_F(ReplacementFileTest, ANamedPartialFileStaysForItsOwnerAndIsPutInPlaceLater) {
    {
        // The caller chooses the path of the partial file and no target is given. The commit
        // therefore fails, and the file outlives the object with "half" in it.
        auto file = ReplacementFile::create_at(root_ / "1.tmp");
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write("half").has_value());
        EXPECT_FALSE(file->commit().has_value());  // no target to commit to
    }
    EXPECT_EQ(read(root_ / "1.tmp"), "half");

    // Reopening the same path must not append, which would give "halfwhole".
    auto again = ReplacementFile::create_at(root_ / "1.tmp");  // emptied, written anew
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(again->write("whole").has_value());
    // Finishing ends the writing but leaves the file under its own name, so a further write is
    // refused and the move is a separate step.
    ASSERT_TRUE(again->finish().has_value());
    EXPECT_FALSE(again->write("more").has_value());
    ASSERT_TRUE(move_into_place(root_ / "1.tmp", root_ / "1.zip").has_value());
    EXPECT_EQ(read(root_ / "1.zip"), "whole");
    EXPECT_EQ(names(), (std::set<std::string>{"1.zip"}));
}

TEST_F(ReplacementFileTest, PermissionsAndNameTemplateAreTheCallers) {
    // The check below compares only the part of the template before the X's and leaves the ending
    // open.
    auto file = ReplacementFile::create(root_ / "program", ".program.update-XXXXXX");
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->temporary_path().filename().string().starts_with(".program.update-"));
    ASSERT_TRUE(file->write("#!/bin/sh\n").has_value());
    // Set before the commit, so the program does not appear under its final name with other
    // permissions.
    ASSERT_TRUE(file->set_permissions(0755).has_value());
    ASSERT_TRUE(file->commit().has_value());
    struct stat info {};
    ASSERT_EQ(::stat((root_ / "program").c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky,
    // so an extra bit or one taken away by the umask would show.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(names(), (std::set<std::string>{"program"}));
}

TEST_F(ReplacementFileTest, OnlyTheLeftoversOfThisFileAreRemoved) {
    // A leftover is the target's name, a dot and exactly six letters or digits. Only
    // "state.json.a1B2c3" fits: "tmp" and "a1B2c" are too short, "a1-2c3" has a hyphen, and
    // "other.json" is another target.
    for (const char* name : {"state.json", "state.json.a1B2c3", "state.json.tmp", "state.json.a1B2c", "other.json.a1B2c3",
                             "state.json.a1-2c3"}) {
        write(root_ / name, "x");
    }
    // Its name fits the pattern, so only its being a folder keeps it from removal.
    stdfs::create_directories(root_ / "state.json.Zz9Zz9");  // not a file
    const auto removed = remove_interrupted_replacements(root_ / "state.json");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].filename(), "state.json.a1B2c3");
    EXPECT_EQ(names(), (std::set<std::string>{"state.json", "state.json.tmp", "state.json.a1B2c", "other.json.a1B2c3",
                                              "state.json.a1-2c3", "state.json.Zz9Zz9"}));
}

}  // namespace
}  // namespace sirm::fs
