/*
 * Checks protect and unprotect, which turn a string into one sealed line tied to an entry name and
 * a 32-byte key kept in a folder under the user's configuration home, and turn it back. The
 * fixture points XDG_CONFIG_HOME at a fresh folder named after the running test, so each test
 * starts without a key, and use_config switches folders to act as another user. The tests cover
 * round trips, key creation and modes, moving unusable keys aside, tightening loose modes,
 * refusing keys owned by someone else, failed reads that must leave the key alone, and first uses
 * that run at once. Where the kernel must refuse calls, the body runs in
 * test_support::in_child_process, and the parent checks its exit code and then inspects the folder
 * itself.
 */
#include "platform/protect.h"
#include "platform/runtime/runtime.h"
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::protect::is_protected;
using platform::protect::protect;
using platform::protect::unprotect;

// Each test gets a configuration folder of its own, so it starts without a key.
class ProtectTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is program_folder/users/<test name>; removing it clears whatever an earlier run
    // left, so the first protect call of the test finds no key.
    config_ = fs::path(runtime::program_folder()) / "users" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(config_);
    use_config(config_);
  }

  // The third argument 1 makes setenv replace a value already set, so switching folders in the
  // middle of a test takes effect.
  static void use_config(const fs::path& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }

  fs::path key_file() const { return config_ / "quorvel" / "key"; }

  static unsigned mode_of(const fs::path& path) {
    struct stat status {};
    // Only the permission bits are kept, and a failed stat gives 0, so a missing file never equals
    // an expected mode such as 0600.
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
  }

  static std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the file byte for byte; a file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The names in the key folder.
  std::set<std::string> key_folder_names() const {
    std::set<std::string> names;
    // directory_iterator throws if the key folder does not exist, so call this only after protect
    // or the test has made the folder.
    for (const auto& entry : fs::directory_iterator(key_file().parent_path())) names.insert(entry.path().filename());
    return names;
  }

  fs::path config_;
};

TEST_F(ProtectTest, RoundTripsAnyBytesAsOneLineWithoutThePlainText) {
  // The values are: empty, ASCII, high bytes, an embedded NUL with CRLF (the length 6 keeps the
  // bytes after the NUL), and 10000 bytes.
  const std::string values[] = {"", "secret-password", "\xC3\xDC\xC2\xEB", std::string("a\0b\r\nc", 6),
                                std::string(10000, 'k')};
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 20));
    std::optional<std::string> sealed = protect(value, "entry");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(is_protected(*sealed));
    // The explicit length 3 puts NUL into the set, so the sealed text has no CR, LF or NUL and
    // fits on one line of a text file.
    EXPECT_EQ(sealed->find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    // Values of three bytes or fewer are skipped, because they could turn up inside the encoded
    // output by chance.
    if (value.size() > 3) {
      EXPECT_EQ(sealed->find(value), std::string::npos);
    }
    EXPECT_EQ(unprotect(*sealed, "entry"), value);
  }
}

TEST_F(ProtectTest, SameValueProtectsDifferentlyEachTime) {
  // Equal optionals would mean the output depends only on value, entry and key; two calls must
  // differ.
  EXPECT_NE(protect("password", "entry"), protect("password", "entry"));
}

TEST_F(ProtectTest, CreatesAPrivateKeyOnFirstUseAndKeepsIt) {
  EXPECT_FALSE(fs::exists(key_file()));
  std::optional<std::string> sealed = protect("v", "entry");
  ASSERT_TRUE(sealed);
  // The key is exactly 32 bytes, readable only by its owner, in a folder only its owner can enter.
  EXPECT_EQ(fs::file_size(key_file()), 32u);
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(mode_of(key_file().parent_path()), 0700u);
  // The second call must reuse the key: the earlier value still opens, and the folder holds
  // nothing but the key file, no lock or temporary file.
  EXPECT_TRUE(protect("w", "entry"));
  EXPECT_EQ(unprotect(*sealed, "entry"), "v");
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ProtectTest, FallsBackToTheHomeFolder) {
  // With XDG_CONFIG_HOME unset, the key goes under HOME/.config instead.
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", config_.c_str(), 1);
  ASSERT_TRUE(protect("v", "entry"));
  EXPECT_TRUE(fs::exists(config_ / ".config" / "quorvel" / "key"));
}

TEST_F(ProtectTest, RejectsWhatItCannotOpen) {
  std::optional<std::string> sealed = protect("password", "entry");
  ASSERT_TRUE(sealed);
  std::string flipped = *sealed;
  // Changes one character past the middle, so it lands in the encoded body and not in the marker;
  // choosing between A and B guarantees the byte really differs.
  flipped[flipped.size() / 2 + 5] = flipped[flipped.size() / 2 + 5] == 'A' ? 'B' : 'A';
  // The marker is the prefix up to and including the first colon; with no colon, npos + 1 wraps to
  // 0 and the marker is empty.
  const std::string marker = sealed->substr(0, sealed->find(':') + 1);

  struct Case {
    const char* name;
    std::string value;
    std::string entry;
  } cases[] = {
      {"another entry's name", *sealed, "other"},
      {"one character changed", flipped, "entry"},
      {"cut short", sealed->substr(0, sealed->size() - 4), "entry"},
      {"trailing garbage", *sealed + "AAAA", "entry"},
      {"not base64", marker + "!!!!", "entry"},
      {"marker alone", marker, "entry"},
      {"too short to hold a tag", marker + "AAAA", "entry"},
      {"plain text", "password", "entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must give nullopt rather than some wrong plain text.
    EXPECT_EQ(unprotect(c.value, c.entry), std::nullopt);
  }
}

TEST_F(ProtectTest, AnotherUsersValueDoesNotOpen) {
  std::optional<std::string> sealed = protect("password", "entry");
  ASSERT_TRUE(sealed);
  // The other folder has no key yet: unprotect there fails, and the key protect then makes is not
  // the one the value was sealed with.
  use_config(config_ / "other-user");
  EXPECT_EQ(unprotect(*sealed, "entry"), std::nullopt);
  ASSERT_TRUE(protect("x", "entry"));
  EXPECT_EQ(unprotect(*sealed, "entry"), std::nullopt);
}

TEST_F(ProtectTest, LostKeyOpensNothing) {
  std::optional<std::string> sealed = protect("password", "entry");
  ASSERT_TRUE(sealed);
  fs::remove(key_file());
  EXPECT_EQ(unprotect(*sealed, "entry"), std::nullopt);
  // Reading never creates a key; only protect does.
  EXPECT_FALSE(fs::exists(key_file()));
}

// Tests run as root, who reads any file whatever its mode: a key of the wrong kind stands in for
// one that cannot be read.
struct UnusableKey {
  const char* name;
  std::function<void(const fs::path&)> make;
  // Only the damaged case writes contents that can be told apart from those of the fresh key.
  bool kept_bytes;  // whether the file moved aside still holds "damaged key bytes"
};

// The sizes 31 and 33 bracket the 32 bytes a key needs; the folder, FIFO and symlink cases show
// that only a regular file at the key path counts, even a link to a valid 32-byte key.
const UnusableKey unusable_keys[] = {
    {"cut to 31 bytes", [](const fs::path& key) { std::ofstream(key, std::ios::binary) << std::string(31, 'k'); },
     false},
    {"one byte too long", [](const fs::path& key) { std::ofstream(key, std::ios::binary) << std::string(33, 'k'); },
     false},
    {"empty", [](const fs::path& key) { std::ofstream{key}; }, false},
    {"damaged", [](const fs::path& key) { std::ofstream(key, std::ios::binary) << "damaged key bytes"; }, true},
    {"a folder", [](const fs::path& key) { fs::create_directory(key); }, false},
    {"a FIFO", [](const fs::path& key) { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }, false},
    {"a link to a key", [](const fs::path& key) {
       // The link target lives in the same folder, so it is already in the before snapshot and is
       // not counted as the name moved aside.
       std::ofstream(key.string() + "-elsewhere", std::ios::binary) << std::string(32, 'k');
       fs::create_symlink(key.string() + "-elsewhere", key);
     }, false},
};

TEST_F(ProtectTest, UnusableKeyIsMovedAsideAndAFreshKeyMade) {
  for (const UnusableKey& c : unusable_keys) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the key folder from nothing, so names moved aside by earlier cases do not
    // pile up.
    fs::remove_all(config_);
    fs::create_directories(key_file().parent_path());
    c.make(key_file());
    // A snapshot taken before protect; the difference from it afterwards must be the one name the
    // unusable key was moved to.
    const std::set<std::string> before = key_folder_names();

    const std::optional<std::string> sealed = protect("password", "entry");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(unprotect(*sealed, "entry"), "password");
    // symlink_status does not follow links, so in the symlink case the new key must be a regular
    // file itself, not the old link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(key_file())));
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    EXPECT_EQ(mode_of(key_file()), 0600u);
    std::set<std::string> added = key_folder_names();
    for (const std::string& name : before) added.erase(name);
    // Exactly one new name, beginning with key., holds the unusable entry; for the folder case
    // that is the folder itself.
    ASSERT_EQ(added.size(), 1u);
    const fs::path aside = key_file().parent_path() / *added.begin();
    EXPECT_TRUE(aside.filename().string().starts_with("key.")) << aside;
    if (c.kept_bytes) {
      EXPECT_EQ(contents_of(aside), "damaged key bytes");
    }
  }
}

TEST_F(ProtectTest, ValueUnderAnUnusableKeyOpensNotEvenAfterTheKeyIsMade) {
  const std::optional<std::string> sealed = protect("password", "entry");
  ASSERT_TRUE(sealed);
  // Cutting the key to 31 bytes makes it unusable after the value was sealed with it.
  fs::resize_file(key_file(), 31);
  EXPECT_EQ(unprotect(*sealed, "entry"), std::nullopt);
  // unprotect neither moves the short key aside nor replaces it; only protect does that.
  EXPECT_EQ(fs::file_size(key_file()), 31u) << "reading alone repairs nothing";
  ASSERT_TRUE(protect("new", "entry"));
  // The value was sealed under the old key, which protect has since moved aside, so it still
  // cannot be opened.
  EXPECT_EQ(unprotect(*sealed, "entry"), std::nullopt);
}

TEST_F(ProtectTest, KeyOpenToOthersIsMadePrivateAndKept) {
  struct Case {
    const char* name;
    unsigned folder_mode;
    unsigned key_mode;
  } cases[] = {
      {"key readable by all", 0700, 0644},
      {"key writable by the group", 0700, 0660},
      {"folder writable by all", 0777, 0600},
      {"folder readable by the group", 0750, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config_);
    const std::optional<std::string> sealed = protect("password", "entry");
    ASSERT_TRUE(sealed);
    const std::string key = contents_of(key_file());
    // Loosens the key first and then the folder; root can still get past every mode listed.
    ASSERT_EQ(::chmod(key_file().c_str(), c.key_mode), 0);
    ASSERT_EQ(::chmod(key_file().parent_path().c_str(), c.folder_mode), 0);

    // A read alone is enough to tighten both modes back to 0600 and 0700, and the key bytes must
    // be kept, unlike an unusable key, which is replaced.
    EXPECT_EQ(unprotect(*sealed, "entry"), "password");
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(key_file().parent_path()), 0700u);
    EXPECT_EQ(contents_of(key_file()), key);
  }
}

// The tests run as root, whom every file system obeys: a child process refuses the mode changes,
// and the hard links, as a file system without Unix modes (FAT) does.
TEST_F(ProtectTest, KeyWhoseModeCannotBeTightenedIsUsedAsItIs) {
  struct Case {
    const char* name;
    bool existing_key;
  } cases[] = {{"a key and folder open to all", true}, {"no key yet", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config_);
    std::optional<std::string> earlier;
    std::string key;
    if (c.existing_key) {
      earlier = protect("earlier", "entry");
      ASSERT_TRUE(earlier);
      key = contents_of(key_file());
      ASSERT_EQ(::chmod(key_file().c_str(), 0644), 0);
      ASSERT_EQ(::chmod(key_file().parent_path().c_str(), 0755), 0);
    }
    const int outcome = test_support::in_child_process([&] {
      // 10 means the child could not set up the refusals; the other nonzero codes name the step
      // that failed, so a failed EXPECT_EQ shows where.
      if (!test_support::refuse_what_fat_refuses()) return 10;
      // The earlier value must still open with a key left at 0644 in a folder at 0755.
      if (earlier && unprotect(*earlier, "entry") != "earlier") return 1;
      const std::optional<std::string> sealed = protect("password", "entry");
      if (!sealed) return 2;
      return unprotect(*sealed, "entry") == "password" ? 0 : 3;
    });
    EXPECT_EQ(outcome, 0);
    // With mode changes and hard links refused, the key must still be made or used in place,
    // leaving no other name in the folder.
    EXPECT_EQ(key_folder_names(), std::set<std::string>{"key"});
    if (c.existing_key) {
      EXPECT_EQ(contents_of(key_file()), key);
      // The chmod the child was refused must not have changed the mode.
      EXPECT_EQ(mode_of(key_file()), 0644u);
    }
  }
}

// Opens descriptors until none is left, then frees one: the key folder gets it, the key none.
bool use_up_descriptors_but_one() {
  // Caps soft and hard limits at 256; this runs only in the child, so the parent's limits stay as
  // they were.
  const rlimit few{256, 256};
  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return false;
  int last = -1;
  // Opens /dev/null until open fails; last keeps the highest descriptor obtained.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) last = fd;
  // EMFILE shows the limit was reached rather than some other error, and closing one descriptor
  // leaves exactly one free.
  return errno == EMFILE && last >= 0 && ::close(last) == 0;
}

// What fails this time may work the next: the key is not moved aside, and nothing is protected
// under another key meanwhile.
TEST_F(ProtectTest, KeyThatCannotBeReadThisTimeStaysWhereItIs) {
  struct Case {
    const char* name;
    bool (*fail_key_reads)();
  } cases[] = {
      {"a read error", [] { return test_support::refuse_calls({{SYS_read, EIO}}); }},
      {"no descriptor left", use_up_descriptors_but_one},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config_);
    const std::optional<std::string> earlier = protect("earlier", "entry");
    ASSERT_TRUE(earlier);
    const std::string key = contents_of(key_file());
    const int outcome = test_support::in_child_process([&] {
      if (!c.fail_key_reads()) return 10;
      // Both calls must fail: unprotect cannot read the key, and protect must not make a
      // replacement key in the meantime.
      return !unprotect(*earlier, "entry") && !protect("password", "entry") ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    // Back in the parent, the key is in place with its bytes unchanged and still opens the earlier
    // value.
    EXPECT_EQ(key_folder_names(), std::set<std::string>{"key"});
    EXPECT_EQ(contents_of(key_file()), key);
    EXPECT_EQ(unprotect(*earlier, "entry"), "earlier");
  }
}

TEST_F(ProtectTest, KeyOfAnotherUserIsRefused) {
  constexpr uid_t another_user = 4242;
  // Ownership is changed on the key in one case and on its folder in the other.
  const fs::path cases[] = {key_file(), key_file().parent_path()};
  for (const fs::path& owned : cases) {
    SCOPED_TRACE(owned);
    fs::remove_all(config_);
    const std::optional<std::string> sealed = protect("password", "entry");
    ASSERT_TRUE(sealed);
    const std::string key = contents_of(key_file());
    // Gives the owner and group of the path to another user id; this works because the tests run
    // as root.
    ASSERT_EQ(::chown(owned.c_str(), another_user, another_user), 0);

    // Both calls refuse, and neither moves nor replaces a key it does not own.
    EXPECT_EQ(unprotect(*sealed, "entry"), std::nullopt);
    EXPECT_EQ(protect("password", "entry"), std::nullopt);
    EXPECT_EQ(contents_of(key_file()), key);
    EXPECT_EQ(key_folder_names(), std::set<std::string>{"key"});
  }
}

TEST_F(ProtectTest, ConfigurationFolderThatCannotBeMadeGivesNothing) {
  fs::create_directories(config_);
  // A file where the application's folder should be means the folder cannot be made; protect
  // returns nullopt instead of throwing.
  std::ofstream(config_ / "quorvel") << "a file, not a folder";
  EXPECT_EQ(protect("password", "entry"), std::nullopt);
}

// Threads stand in for processes: each protect call opens and locks the key folder on its own.
TEST_F(ProtectTest, FirstUsesAtOnceEndWithOneKey) {
  struct Case {
    const char* name;
    bool unusable_key;
    std::set<std::string> names_after;
  } cases[] = {
      {"no key yet", false, {"key"}},
      {"an unusable key", true, {"key", "key.unusable-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config_);
    if (c.unusable_key) {
      fs::create_directories(key_file().parent_path());
      // Five bytes make the key unusable, so every thread finds it bad at the same time.
      std::ofstream(key_file(), std::ios::binary) << "short";
    }
    constexpr int users = 8;
    std::vector<std::optional<std::string>> sealed(users);
    std::vector<std::thread> threads;
    for (int i = 0; i < users; ++i)
      threads.emplace_back([&sealed, i] { sealed[i] = protect("value " + std::to_string(i), "entry"); });
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < users; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(sealed[i]);
      EXPECT_EQ(unprotect(*sealed[i], "entry"), "value " + std::to_string(i));
    }
    // Exactly one key in the end, and in the unusable case a single aside named key.unusable-1, so
    // only one thread moved the old key.
    EXPECT_EQ(key_folder_names(), c.names_after);
  }
}

}  // namespace
