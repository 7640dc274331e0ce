// Numbered sets of files saved into a scratch folder: savers racing in one folder, links, FIFOs and
// directories at the names a save uses, and a failure at every system call and every piece of a write,
// each leaving no file of the failed save behind.
#include "model/safe_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// A writer that streams `text` `copies` times, one put per copy.
NumberedFile file_of(const std::string& extension, std::string text, int copies = 1) {
    return NumberedFile{extension, [text, copies](ByteSink& sink, std::string&) {
                            for (int i = 0; i < copies; ++i)
                                if (!sink.put(text)) return false;
                            return true;
                        }};
}

class SafeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvandel-safe-file-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }
    std::string dir() const { return scratch_.string(); }
    fs::path scratch_;
};

TEST_F(SafeFiles, NumbersPassOverTakenNamesAndNeverReplaceThem) {
    std::ofstream(scratch_ / "t-002.b") << "someone else's";
    const std::vector<NumberedFile> files{file_of(".a", "first"), file_of(".b", "second")};

    const NumberedSave one = save_numbered_files(dir(), "t-", files);
    const NumberedSave two = save_numbered_files(dir(), "t-", files);
    ASSERT_TRUE(one.ok) << one.reason;
    ASSERT_TRUE(two.ok) << two.reason;
    EXPECT_EQ(one.names, (std::vector<std::string>{"t-001.a", "t-001.b"}));
    EXPECT_EQ(two.number, 3);
    EXPECT_EQ(read_file(scratch_ / "t-002.b"), "someone else's");
    EXPECT_EQ(read_file(scratch_ / "t-003.b"), "second");
    EXPECT_EQ(names_in(scratch_),
              (std::set<std::string>{"t-001.a", "t-001.b", "t-002.b", "t-003.a", "t-003.b"}));
    EXPECT_EQ(numbered_name("t-", 1234, ".a"), "t-1234.a");
}

// Endings kept free are not written, but a number that has one of them is passed over like a taken one.
TEST_F(SafeFiles, AnEndingKeptFreeTakesTheNumberWithoutBeingWritten) {
    std::ofstream(scratch_ / "k-002.c") << "someone else's";
    const NumberedSave one = save_numbered_files(dir(), "k-", {file_of(".a", "A")}, 1, system_file_calls(), {".b", ".c"});
    ASSERT_TRUE(one.ok) << one.reason;
    EXPECT_EQ(one.names, (std::vector<std::string>{"k-001.a"}));
    const NumberedSave two = save_numbered_files(dir(), "k-", {file_of(".b", "B")}, 1, system_file_calls(), {".a", ".c"});
    ASSERT_TRUE(two.ok) << two.reason;
    EXPECT_EQ(two.names, (std::vector<std::string>{"k-003.b"}));  // 001 has an .a, 002 a .c
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"k-001.a", "k-002.c", "k-003.b"}));
}

// Two savers, as two programs pressing S in one folder: every set complete, from one save, and distinct.
// Forked processes, so that they share nothing but the folder.
TEST_F(SafeFiles, SaversRacingInOneFolderKeepEveryPairWholeAndApart) {
    constexpr int rounds = 150;
    constexpr int savers = 3;
    const std::string padding(50000, '.');  // long enough that the writes of two savers overlap
    std::vector<pid_t> children;
    for (int saver = 0; saver < savers; ++saver) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int round = 0; round < rounds; ++round) {
                const std::string tag = std::to_string(saver) + "/" + std::to_string(round);
                const NumberedSave saved = save_numbered_files(
                    dir(), "race-", {file_of(".png", tag + padding, 3), file_of(".obj", tag + padding, 5)});
                if (!saved.ok) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::set<std::string> tags;
    for (int number = 1; number <= savers * rounds; ++number) {
        const std::string png = read_file(scratch_ / numbered_name("race-", number, ".png"));
        const std::string obj = read_file(scratch_ / numbered_name("race-", number, ".obj"));
        const std::string tag = png.substr(0, png.find('.'));
        ASSERT_EQ(png.size(), 3 * (tag.size() + padding.size())) << number;
        ASSERT_EQ(obj.size(), 5 * (tag.size() + padding.size())) << number;
        EXPECT_EQ(obj.substr(0, obj.find('.')), tag) << "a pair mixes two saves at " << number;
        tags.insert(tag);
    }
    EXPECT_EQ(tags.size(), static_cast<std::size_t>(savers * rounds));
    EXPECT_EQ(names_in(scratch_).size(), static_cast<std::size_t>(2 * savers * rounds)) << "a temporary is left";
}

// What may lie in the way: a link to a victim, a FIFO (opening it for writing would block), a directory.
enum class Thing { link, fifo, directory };
void put_thing(Thing thing, const fs::path& at, const fs::path& victim) {
    switch (thing) {
    case Thing::link: fs::create_symlink(victim, at); break;
    case Thing::fifo: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); break;
    case Thing::directory: fs::create_directory(at); break;
    }
}

TEST_F(SafeFiles, ThingsAtTheFinalNamesArePassedOverUntouched) {
    for (const Thing thing : {Thing::link, Thing::fifo, Thing::directory}) {
        for (const char* taken : {"s-001.a", "s-001.b"}) {
            SCOPED_TRACE(std::string(taken) + " thing " + std::to_string(static_cast<int>(thing)));
            fs::remove_all(scratch_);
            fs::create_directory(scratch_);
            std::ofstream(scratch_ / "victim") << "victim";
            put_thing(thing, scratch_ / taken, scratch_ / "victim");

            const NumberedSave saved = save_numbered_files(dir(), "s-", {file_of(".a", "A"), file_of(".b", "B")});
            ASSERT_TRUE(saved.ok) << saved.reason;
            EXPECT_EQ(saved.number, 2);
            EXPECT_EQ(read_file(scratch_ / "victim"), "victim");
            EXPECT_EQ(read_file(scratch_ / "s-002.a"), "A");
            EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"victim", taken, "s-002.a", "s-002.b"}));
        }
    }
}

// The temporary names are unique, but someone may still guess one: here a stand-in for openat puts the thing
// at exactly the name asked for, just before the real call. The save neither follows nor opens it.
Thing planted_thing = Thing::link;
int planted_count = 0;
std::string planted_victim;
std::vector<std::string> planted_names;
int open_after_planting(int dir, const char* name, int flags, mode_t mode) {
    if (planted_count > 0) {
        --planted_count;
        planted_names.emplace_back(name);
        const fs::path at = fs::path(planted_victim).parent_path() / name;
        put_thing(planted_thing, at, planted_victim);
    }
    return system_file_calls().open_at(dir, name, flags, mode);
}

TEST_F(SafeFiles, ThingsAtTheTemporaryNamesAreNeitherFollowedNorOpened) {
    for (const Thing thing : {Thing::link, Thing::fifo, Thing::directory}) {
        SCOPED_TRACE(static_cast<int>(thing));
        fs::remove_all(scratch_);
        fs::create_directory(scratch_);
        std::ofstream(scratch_ / "victim") << "victim";
        planted_thing = thing;
        planted_count = 2;  // both tries for the first file's temporary
        planted_victim = (scratch_ / "victim").string();
        planted_names.clear();
        FileCalls calls = system_file_calls();
        calls.open_at = open_after_planting;

        const NumberedSave saved =
            save_numbered_files(dir(), "p-", {file_of(".a", "A"), file_of(".b", "B")}, 1, calls);
        ASSERT_TRUE(saved.ok) << saved.reason;
        EXPECT_EQ(saved.names, (std::vector<std::string>{"p-001.a", "p-001.b"}));
        EXPECT_EQ(read_file(scratch_ / "victim"), "victim");
        EXPECT_EQ(read_file(scratch_ / "p-001.a"), "A");
        std::set<std::string> expected{"victim", "p-001.a", "p-001.b"};
        expected.insert(planted_names.begin(), planted_names.end());
        EXPECT_EQ(names_in(scratch_), expected);
        EXPECT_EQ(planted_names.size(), 2u);
    }
}

// Another program takes a final name between the check and the claim: the save moves on to the next number,
// and gives back what it claimed of the first.
int claims_before_stealing = 0;
std::string steal_in;
int link_after_stealing(int dir, const char* from, const char* to) {
    if (claims_before_stealing-- == 0) std::ofstream(fs::path(steal_in) / to) << "stolen";
    return system_file_calls().link_at(dir, from, to);
}

TEST_F(SafeFiles, ANameTakenAtTheLastMomentMovesTheWholeSetOn) {
    for (int stolen = 0; stolen < 2; ++stolen) {
        fs::remove_all(scratch_);
        fs::create_directory(scratch_);
        claims_before_stealing = stolen;
        steal_in = dir();
        FileCalls calls = system_file_calls();
        calls.link_at = link_after_stealing;
        const NumberedSave saved = save_numbered_files(dir(), "r-", {file_of(".a", "A"), file_of(".b", "B")}, 1, calls);
        ASSERT_TRUE(saved.ok) << saved.reason;
        EXPECT_EQ(saved.number, 2);
        const std::string taken = stolen == 0 ? "r-001.a" : "r-001.b";
        EXPECT_EQ(names_in(scratch_), (std::set<std::string>{taken, "r-002.a", "r-002.b"}));
        EXPECT_EQ(read_file(scratch_ / taken), "stolen");
    }
}

// Where hard links are refused, a rename that never replaces claims the names.
int no_links(int, const char*, const char*) {
    errno = EPERM;
    return -1;
}

TEST_F(SafeFiles, WithoutHardLinksARenameThatNeverReplacesClaimsTheNames) {
    std::ofstream(scratch_ / "n-001.b") << "kept";
    FileCalls calls = system_file_calls();
    calls.link_at = no_links;
    const NumberedSave saved = save_numbered_files(dir(), "n-", {file_of(".a", "A"), file_of(".b", "B")}, 1, calls);
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_EQ(saved.number, 2);
    EXPECT_EQ(read_file(scratch_ / "n-001.b"), "kept");
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"n-001.b", "n-002.a", "n-002.b"}));
}

// A stand-in for every call that can fail, failing the one numbered `fail_at` (from 0) with ENOSPC.
int call_count = 0;
int fail_at = -1;
bool fails_now() {
    if (call_count++ != fail_at) return false;
    errno = ENOSPC;
    return true;
}
int failing_open(int dir, const char* name, int flags, mode_t mode) {
    return fails_now() ? -1 : system_file_calls().open_at(dir, name, flags, mode);
}
ssize_t failing_write(int fd, const void* data, std::size_t size) {
    return fails_now() ? -1 : system_file_calls().write(fd, data, size);
}
int failing_sync(int fd) { return fails_now() ? -1 : system_file_calls().sync(fd); }
int failing_close(int fd) {
    if (fails_now()) {
        system_file_calls().close(fd);  // the descriptor is gone either way, as with a real close
        return -1;
    }
    return system_file_calls().close(fd);
}
int failing_link(int dir, const char* from, const char* to) {
    return fails_now() ? -1 : system_file_calls().link_at(dir, from, to);
}

TEST_F(SafeFiles, AFailureAtAnyCallLeavesNoFileOfTheSave) {
    std::ofstream(scratch_ / "f-001.a") << "before";
    FileCalls calls = system_file_calls();
    calls.open_at = failing_open;
    calls.write = failing_write;
    calls.sync = failing_sync;
    calls.close = failing_close;
    calls.link_at = failing_link;
    // Several pieces per file: 2.5 and 1.5 times the buffer.
    const std::string quarter(save_buffer_bytes / 4, 'x');
    const std::vector<NumberedFile> files{file_of(".a", quarter, 10), file_of(".b", quarter, 6)};

    int failures = 0;
    for (fail_at = 0;; ++fail_at) {
        call_count = 0;
        const NumberedSave saved = save_numbered_files(dir(), "f-", files, 1, calls);
        if (saved.ok) {
            EXPECT_EQ(call_count, fail_at) << "a failed call went unnoticed";
            break;
        }
        ++failures;
        EXPECT_EQ(saved.reason, "No space left on device") << fail_at;
        EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"f-001.a"})) << "after failing call " << fail_at;
    }
    EXPECT_EQ(failures, 13);  // 2 opens, 3 + 2 writes, 2 syncs, 2 closes, 2 links
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"f-001.a", "f-002.a", "f-002.b"}));
    EXPECT_EQ(read_file(scratch_ / "f-002.a").size(), 10 * quarter.size());
    fail_at = -1;
}

TEST_F(SafeFiles, AWriterGivingUpAtAnyPieceLeavesNoFile) {
    for (int pieces = 0; pieces < 4; ++pieces) {
        const NumberedFile quitting{".b", [pieces](ByteSink& sink, std::string& reason) {
                                        for (int i = 0; i < pieces; ++i) sink.put(std::string(save_buffer_bytes / 2, 'q'));
                                        reason = "the tree could not be written";
                                        return false;
                                    }};
        const NumberedSave saved = save_numbered_files(dir(), "w-", {file_of(".a", "A"), quitting});
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.reason, "the tree could not be written");
        EXPECT_TRUE(names_in(scratch_).empty()) << pieces;
    }
}

TEST_F(SafeFiles, AFolderThatCannotExistGivesTheSystemsReason) {
    std::ofstream(scratch_ / "plain-file") << "x";
    const NumberedSave saved =
        save_numbered_files((scratch_ / "plain-file" / "trees").string(), "x-", {file_of(".a", "A")});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.reason, "Not a directory");
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"plain-file"}));
}

}  // namespace
