/*
 * Tests runtime::read_profile_string and write_profile_string against real INI files, in a fresh
 * folder per test named after the test under the program folder's files directory. The read cases
 * pin down the parsing rules: GBK names, ASCII-only case folding, blanks, quotes, comments, a
 * length cap and a byte-order mark. The write cases check that one entry changes while every other
 * byte stays, that the file's mode and links are kept, that odd paths fail with nothing changed,
 * and that no temporary is left. Further cases cover reads served from a kept copy that must still
 * see edits, writes where locking or modes are refused, and two processes writing at once.
 */
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using runtime::read_profile_string;
using runtime::write_profile_string;

// "保存1" in GBK.
const std::string save1 = "\xB1\xA3\xB4\xE6" "1";

class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is wiped and remade so that files from an earlier run of the same test cannot
    // change its outcome.
    folder_ = fs::path(runtime::program_folder()) / "files" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = (folder_ / "settings.ini").string();
  }

  // Binary mode keeps CR LF and GBK bytes exactly as given. The temporary stream is closed at the
  // end of the statement, so the file is complete before any read.
  void put(const std::string& contents) const { std::ofstream(file_, std::ios::binary) << contents; }

  std::string contents() const {
    std::ifstream in(file_, std::ios::binary);
    // Reads every byte, CR LF included, so that write results are compared byte for byte.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Names in the folder other than the settings file: a write must leave no temporary behind.
  int stray_files() const {
    // Counts every other entry, folders included, so it only fits tests whose folder should hold
    // nothing but settings.ini.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename() != "settings.ini") ++count;
    return count;
  }

  fs::path folder_;
  std::string file_;
};

struct ReadCase {
  const char* name;
  std::string contents;
  std::string section;
  std::string key;
  std::string expected;
};

TEST_F(ProfileTest, ReadsValues) {
  const ReadCase cases[] = {
      {"plain entry", "[a]\r\nk=v\r\n", "a", "k", "v"},
      {"GBK names", "[" + save1 + "]\r\n" + save1 + "=x\r\n", save1, save1, "x"},
      {"LF-only lines", "[a]\nk=v\nz=w\n", "a", "z", "w"},
      {"no final line break", "[a]\r\nk=v", "a", "k", "v"},
      {"ASCII case ignored", "[Section]\r\nKEY=v\r\n", "sECTION", "key", "v"},
      // Same lead byte, trail bytes "A" and "a": two different characters.
      {"GBK trail byte not case-folded", "[\x81" "A]\r\nk=v\r\n", "\x81" "a", "k", ""},
      {"GBK trail byte is a bracket", "[\x81]]\r\nk=v\r\n", "\x81]", "k", "v"},
      {"blanks around names and value", "  [ a ]  \r\n  k  =  v w \t\r\n", "a", "k", "v w"},
      {"value holds '='", "[a]\r\nk=b=c\r\n", "a", "k", "b=c"},
      {"double quotes dropped", "[a]\r\nk=\"v w\"\r\n", "a", "k", "v w"},
      {"single quotes dropped", "[a]\r\nk='v'\r\n", "a", "k", "v"},
      {"one quote kept", "[a]\r\nk=\"v\r\n", "a", "k", "\"v"},
      {"empty value", "[a]\r\nk=\r\n", "a", "k", ""},
      {"absent key", "[a]\r\nk=v\r\n", "a", "x", ""},
      {"absent section", "[a]\r\nk=v\r\n", "b", "k", ""},
      {"key of another section", "[a]\r\nj=1\r\n[b]\r\nk=v\r\n", "a", "k", ""},
      {"key before any section", "k=v\r\n[a]\r\n", "a", "k", ""},
      {"comment", "[a]\r\n;k=v\r\n", "a", "k", ""},
      {"line without '='", "[a]\r\nk\r\n", "a", "k", ""},
      {"first of two sections", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n", "a", "k", "1"},
      {"long value cut", "[a]\r\nk=" + std::string(20000, 'x') + "\r\n", "a", "k", std::string(10239, 'x')},
      {"empty file", "", "a", "k", ""},
      {"UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
  };
  // The cases rewrite the same file one after another within moments, so each read must see the
  // new bytes and not an earlier case's. Note that a 20000-byte value comes back as 10239 bytes, a
  // key in a second section of the same name is not found, and quotes are dropped only when they
  // pair up.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.contents);
    EXPECT_EQ(read_profile_string(file_, c.section, c.key), c.expected);
  }
}

// A path that is not a regular file; each is made anew at file_.
struct OddPath {
  const char* name;
  std::function<void(const std::string&)> make;
};

// The device is reached through a symlink to /dev/zero, so the check concerns what a link points
// at, not the link itself.
const OddPath odd_paths[] = {
    {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    {"a device, through a link", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
};

TEST_F(ProfileTest, ReadsNothingWithoutARegularFile) {
  // A missing file reads as empty too.
  EXPECT_EQ(read_profile_string(file_, "a", "k"), "");
  for (const OddPath& odd : odd_paths) {
    SCOPED_TRACE(odd.name);
    // remove_all is used because the previous case may have left a folder.
    fs::remove_all(file_);
    odd.make(file_);
    EXPECT_EQ(read_profile_string(file_, "a", "k"), "");
  }
}

// Files changed in the current tick of the clock that stamps them are read afresh each time; after
// this wait a read of an unchanged file is served from what the last read kept.
void wait_for_the_file_clock() {
  timespec tick{};
  clock_getres(CLOCK_REALTIME_COARSE, &tick);
  // tv_sec and tv_nsec are first combined into nanoseconds, and the sleep lasts two ticks of the
  // coarse realtime clock; with a 4 ms resolution it waits 8 ms.
  std::this_thread::sleep_for(2 * std::chrono::nanoseconds(tick.tv_sec * 1'000'000'000LL + tick.tv_nsec));
}

TEST_F(ProfileTest, SeesAnEditMadeBetweenTwoReads) {
  using namespace std::chrono_literals;
  const std::string other = (folder_ / "other.ini").string();
  // Setting stamps an hour back lets an edit restore the very size and time that a kept copy saw,
  // so only the content tells the versions apart.
  const auto an_hour_ago = fs::file_time_type::clock::now() - 1h;
  struct Edit {
    const char* name;
    std::function<void()> make;
    std::string expected;
  };
  const Edit edits[] = {
      {"in place, same size, at once", [&] { put("[a]\r\nk=2\r\n"); }, "2"},
      {"in place, other size", [&] { put("[a]\r\nk=three\r\n"); }, "three"},
      {"in place, same size, same time",
       [&] {
         put("[a]\r\nk=3\r\n");
         // Same size and stamp as the original, so size and time alone cannot reveal the change.
         fs::last_write_time(file_, an_hour_ago);
       },
       "3"},
      {"replaced by another file, same size, same time",
       [&] {
         std::ofstream(other, std::ios::binary) << "[a]\r\nk=4\r\n";
         fs::last_write_time(other, an_hour_ago);
         // A different file with the old size and stamp is renamed over the original, so the name,
         // size and time all match what the first reads saw.
         fs::rename(other, file_);
       },
       "4"},
      {"through write_profile_string", [&] { write_profile_string(file_, "a", "k", "5"); }, "5"},
      {"removed", [&] { fs::remove(file_); }, ""},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    put("[a]\r\nk=1\r\n");
    // The stamp is set back and the clock waited on, so the second read of "1" can come from the
    // kept copy.
    fs::last_write_time(file_, an_hour_ago);
    wait_for_the_file_clock();
    EXPECT_EQ(read_profile_string(file_, "a", "k"), "1");
    EXPECT_EQ(read_profile_string(file_, "a", "k"), "1");
    edit.make();
    // Read twice after the edit: the first read must see it, and the second must not fall back to
    // the old value.
    EXPECT_EQ(read_profile_string(file_, "a", "k"), edit.expected);
    EXPECT_EQ(read_profile_string(file_, "a", "k"), edit.expected);
  }
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

TEST_F(ProfileTest, WritesOneEntryAndLeavesTheRest) {
  // In the replaced line, everything up to and including '=' stays as the file had it, with the
  // key's case and blanks, and everything after it, "; tail" included, becomes the new value. A
  // new key goes after the section's last non-blank line and a new section goes at the end, with a
  // missing final line break added first. A value is cut at its first CR or LF.
  const WriteCase cases[] = {
      {"empty file", "", "a", "k", "v", "[a]\r\nk=v\r\n"},
      {"value replaced, other lines as they were",
       "; note\n[x]\r\ny = 1 \r\n\r\n[a]\r\nj=0\nk=old ; tail\r\nm=2\r\n[z]\r\nk=9",
       "a", "k", "new",
       "; note\n[x]\r\ny = 1 \r\n\r\n[a]\r\nj=0\nk=new\r\nm=2\r\n[z]\r\nk=9"},
      {"file's spelling of names kept", "[Sec]\r\n  Key = v\r\n", "SEC", "KEY", "w", "[Sec]\r\n  Key =w\r\n"},
      {"value emptied", "[a]\r\nk=v\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
      {"key added after the section's last line", "[a]\r\nj=1\r\n\r\n[b]\r\nk=2\r\n", "a", "k", "v",
       "[a]\r\nj=1\r\nk=v\r\n\r\n[b]\r\nk=2\r\n"},
      {"key added to a last section without line break", "[a]\r\nj=1", "a", "k", "v", "[a]\r\nj=1\r\nk=v\r\n"},
      {"key added to an empty section", "[a]\r\n[b]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
      {"section appended", "[a]\r\nk=1\r\n", "b", "k", "v", "[a]\r\nk=1\r\n[b]\r\nk=v\r\n"},
      {"section appended after a last line without break", "[a]\r\nk=1", "b", "k", "v",
       "[a]\r\nk=1\r\n[b]\r\nk=v\r\n"},
      {"GBK names", "", save1, save1, "\xD6\xB5", "[" + save1 + "]\r\n" + save1 + "=\xD6\xB5\r\n"},
      // A line break would end the entry and let the rest of the value add sections and keys.
      {"value cut at its first CR LF", "[a]\r\nk=old\r\n[shop]\r\nurl=http://shop\r\n", "a", "k",
       "acct\r\n[shop]\r\nurl=http://attacker.example:9",
       "[a]\r\nk=acct\r\n[shop]\r\nurl=http://shop\r\n"},
      {"value cut at a lone LF", "", "a", "k", "v\n[b]\nk=w", "[a]\r\nk=v\r\n"},
      {"value cut at a lone CR", "[a]\r\nj=1\r\n", "a", "k", "v\rk=w", "[a]\r\nj=1\r\nk=v\r\n"},
      {"value that starts with a line break", "[a]\r\nk=old\r\n", "a", "k", "\n[b]", "[a]\r\nk=\r\n"},
      {"UTF-8 byte-order mark kept", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "w", "\xEF\xBB\xBF[a]\r\nk=w\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.before);
    EXPECT_TRUE(write_profile_string(file_, c.section, c.key, c.value));
    EXPECT_EQ(contents(), c.after);
    EXPECT_EQ(stray_files(), 0);
  }
}

TEST_F(ProfileTest, CreatesTheFileAndReadsBackWhatItWrote) {
  // The first write creates the file. Each new section is appended in the order written, and
  // rewriting s2 touches only its line.
  for (const char* section : {"s1", "s2", "s3"}) EXPECT_TRUE(write_profile_string(file_, section, section, "v"));
  EXPECT_TRUE(write_profile_string(file_, "s2", "s2", "changed"));
  EXPECT_EQ(contents(), "[s1]\r\ns1=v\r\n[s2]\r\ns2=changed\r\n[s3]\r\ns3=v\r\n");
  EXPECT_EQ(read_profile_string(file_, "s2", "s2"), "changed");
}

TEST_F(ProfileTest, KeepsTheFileMode) {
  put("[a]\r\nk=v\r\n");
  // Owner read and write only, 0600. A write replaces the file, so the new file must get this mode
  // back.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(write_profile_string(file_, "a", "k", "w"));
  struct stat status {};
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  // Only the permission bits are compared.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, ReportsAFailedWriteAndChangesNothing) {
  for (const OddPath& odd : odd_paths) {
    SCOPED_TRACE(odd.name);
    fs::remove_all(file_);
    odd.make(file_);
    // symlink_status looks at the path itself, so in the link case it is the link's type that must
    // stay.
    const fs::file_status before = fs::symlink_status(file_);
    std::error_code error;
    EXPECT_FALSE(write_profile_string(file_, "a", "k", "v", &error));
    // Every odd path fails with this same error code.
    EXPECT_EQ(error, runtime::not_a_regular_file());
    EXPECT_EQ(fs::symlink_status(file_).type(), before.type());
    EXPECT_EQ(stray_files(), 0);
  }

  std::error_code error;
  // A missing parent folder is not created, and the write fails with no_such_file_or_directory.
  EXPECT_FALSE(write_profile_string((folder_ / "missing" / "settings.ini").string(), "a", "k", "v", &error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(ProfileTest, WritesThroughALinkToItsTarget) {
  fs::create_directories(folder_ / "real");
  struct Case {
    const char* name;
    fs::path link_to;  // as the link holds it
    fs::path target;
  } cases[] = {
      {"relative link", "real/target.ini", folder_ / "real" / "target.ini"},
      {"absolute link", folder_ / "real" / "target.ini", folder_ / "real" / "target.ini"},
      {"link to a link", "second.ini", folder_ / "real" / "target.ini"},
      {"link to a file not made yet", "real/new.ini", folder_ / "real" / "new.ini"},
  };
  // second.ini is a relative link into real/ and is made once. The link-to-a-link case points
  // file_ at it, so that write passes through two links.
  fs::create_symlink("real/target.ini", folder_ / "second.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fs::remove deletes the link and not its target. new.ini is removed so that the last case
    // starts without it.
    fs::remove(file_);
    fs::remove(folder_ / "real" / "new.ini");
    std::ofstream(folder_ / "real" / "target.ini", std::ios::binary) << "[x]\r\ny=1\r\n";
    // Relative link text resolves from the folder holding the link, here folder_.
    fs::create_symlink(c.link_to, file_);
    EXPECT_TRUE(write_profile_string(file_, "a", "k", "v"));
    // The write reaches the target yet leaves settings.ini a link.
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(read_profile_string(c.target.string(), "a", "k"), "v");
    EXPECT_EQ(read_profile_string(file_, "a", "k"), "v");
  }
  // real ends up holding only target.ini and new.ini, so no temporary was left next to the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "real"), fs::directory_iterator()), 2);
}

// Set-ups where the folder's lock or the file's mode cannot be had: the write goes on without them.
// The tests run as root, whom every folder and file system obeys, so each case runs in a child
// process that is another user or that meets the refusal a file system gives.
TEST_F(ProfileTest, WritesWhereTheFolderCannotBeLockedOrTheModeSet) {
  // A uid other than root, used for both user and group.
  constexpr uid_t another_user = 4242;
  struct Case {
    const char* name;
    std::function<bool()> set_up;  // in the child
  } cases[] = {
      {"a folder the user may write but not list",
       [this] {
         // chown and chmod run while the process is still root. Groups are dropped and the gid is
         // set before the uid, since after giving up root the process could no longer change them.
         // Mode 0300 lets the owner create and rename entries but not list the folder.
         return ::chown(folder_.c_str(), another_user, another_user) == 0 && ::chmod(folder_.c_str(), 0300) == 0 &&
                ::setgroups(0, nullptr) == 0 && ::setresgid(another_user, another_user, another_user) == 0 &&
                ::setresuid(another_user, another_user, another_user) == 0;
       }},
      {"a file system that refuses locks on a folder, as NFS does",
       [] { return test_support::refuse_calls({{SYS_flock, EBADF}}); }},
      {"a file system without Unix modes (FAT)", [] { return test_support::refuse_what_fat_refuses(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    put("[x]\r\ny=1\r\n");
    const int outcome = test_support::in_child_process([&] {
      // 10 tells a failed set-up apart from a failed write, which returns 1.
      if (!c.set_up()) return 10;
      return write_profile_string(file_, "a", "k", "v") ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    ::chmod(folder_.c_str(), 0755);
    // The section is appended as in any other write, so the missing lock or mode was passed over
    // without harm to the result.
    EXPECT_EQ(contents(), "[x]\r\ny=1\r\n[a]\r\nk=v\r\n");
    EXPECT_EQ(stray_files(), 0);
  }
}

// Two processes write keys of their own into one file at once; each write reads the file, changes
// one line and replaces the file, so a write that does not wait for the other loses its key.
TEST_F(ProfileTest, WritersInTwoProcessesLoseNoKey) {
  // Each child writes 150 keys into its own section, w0 or w1, for 300 keys in all.
  constexpr int writers = 2, keys = 150;
  std::vector<pid_t> children;
  for (int writer = 0; writer < writers; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, so it runs no exit handlers or teardown from its copy of the
    // parent; a failed write gives exit code 1.
    if (child == 0) {
      for (int key = 0; key < keys; ++key)
        if (!write_profile_string(file_, "w" + std::to_string(writer), "k" + std::to_string(key), "v")) ::_exit(1);
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Each child must have exited normally with 0, meaning every one of its writes reported
    // success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int lost = 0;
  // Counts, across both sections, the keys that do not read back as "v".
  for (int writer = 0; writer < writers; ++writer)
    for (int key = 0; key < keys; ++key)
      if (read_profile_string(file_, "w" + std::to_string(writer), "k" + std::to_string(key)) != "v") ++lost;
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(stray_files(), 0);
}

}  // namespace
