// The settings file through the real window: loaded when it opens, saved when it closes.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/codepage.h"
#include "platform/protect.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "tests/support/window.h"

namespace {

namespace fs = std::filesystem;
using platform::codepage::gbk;
using platform::protect::is_protected;

const char* const stored_fields[] = {"编辑框7", "编辑框8", "编辑框9", "编辑框10"};

// The settings file sits in the program folder, the same folder that stray_temporaries scans and
// that ReadOnlyFolder mounts read-only.
std::string settings_path() { return runtime::program_folder() + "/配置记录.ini"; }

// Each entry n uses "保存n", converted to GBK, as both its section name and its key name. The file
// holds GBK bytes, so a UTF-8 literal would never match them.
std::string entry(int n) { return gbk("保存" + std::to_string(n)); }

// Reads the whole file as raw bytes in binary mode, so CR LF pairs survive the comparisons. A
// missing file yields an empty string.
std::string contents() {
  std::ifstream in(settings_path(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file in binary mode. Callers pass bytes that are already GBK, with the line
// endings they want tested.
void put(const std::string& gbk_contents) { std::ofstream(settings_path(), std::ios::binary) << gbk_contents; }

// Reads the value through the same profile reader the program uses, with entry(n) as both section
// and key. The program's own reading is what is checked, not a hand-made parser.
std::string stored(int n) { return runtime::read_profile_string(settings_path(), entry(n), entry(n)); }

// The names beside the settings file that a write may leave: temporaries start with its name.
int stray_temporaries() {
  // Only names that continue with a dot after the settings file's name are counted. The settings
  // file itself never matches.
  int count = 0;
  for (const auto& file : fs::directory_iterator(runtime::program_folder()))
    if (file.path().filename().string().starts_with("配置记录.ini.")) ++count;
  return count;
}

// A plain substring search. The shown message text is compared with UTF-8 literals and with
// settings_path().
bool mentions(const std::string& text, const std::string& utf8_part) { return text.find(utf8_part) != std::string::npos; }

// The file with the values of the four entries left out, to compare everything else byte for byte.
std::string without_stored_values(const std::string& text) {
  // Splits the text into lines, each keeping its own terminator, and masks the value of any "保存n="
  // line. For example, "保存1=acc\r\n" becomes "保存1=<value>\n". Because of this, the CR on a value
  // line is not compared, but every other byte is.
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Moves end just past the LF. A last line with no LF runs to the end of the text and is kept
    // unchanged.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    for (int n = 1; n <= 4; ++n)
      if (line.starts_with(entry(n) + "=")) line = entry(n) + "=<value>" + (line.ends_with("\n") ? "\n" : "");
    result += line;
    start = end;
  }
  return result;
}

class SettingsTest : public testing::Test {
 protected:
  // Each test starts with no settings file and no key. XDG_CONFIG_HOME is pointed at config_, so
  // the key is created inside the program folder and not in the real user's home.
  void SetUp() override {
    fs::remove_all(settings_path());
    fs::remove_all(config_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  // Only the settings file is removed here. config_ is cleared by the next SetUp, and tests that
  // make a "-file" sibling remove it themselves.
  void TearDown() override { fs::remove_all(settings_path()); }

  // Starts the program, types into the settings page's fields (those given), and closes it.
  // Returns the message boxes shown.
  static std::vector<test_support::ShownMessage> run_and_type(
      const std::vector<std::pair<const char*, std::string>>& typed) {
    // Opening the window loads the settings file. is_open is EXPECTed rather than ASSERTed because
    // a static helper returning a value cannot use ASSERT.
    test_support::MainWindow window;
    EXPECT_TRUE(window.is_open());
    window.click("按钮EX3");
    for (const auto& [field, text] : typed) window.type_text(field, text);
    // Closing is what saves. The messages are read after close so that they include any box shown
    // during the save.
    window.close();
    return window.messages();
  }

  // The user's configuration folder, which holds the key.
  const std::string config_ = runtime::program_folder() + "/config";
};

// 编辑框6 is checked too, even though it is not stored. On a first run, all five fields open empty.
TEST_F(SettingsTest, FirstRunStartsEmptyAndCloseWritesTheFourEntriesInOrder) {
  {
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    for (const char* field : {"编辑框6", "编辑框7", "编辑框8", "编辑框9", "编辑框10"}) {
      SCOPED_TRACE(field);
      EXPECT_EQ(runtime::edit_text(field), "");
    }
    window.close();
    EXPECT_TRUE(window.messages().empty());
  }
  // Walks the file from the start, expecting exactly "[保存n]\r\n保存n=" followed by a value and CR
  // LF, for n from 1 to 4 in order. Each time, at moves just past that CR LF.
  const std::string file = contents();
  std::size_t at = 0;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const std::string section = "[" + entry(n) + "]\r\n" + entry(n) + "=";
    ASSERT_EQ(file.compare(at, section.size(), section), 0) << file;
    at = file.find("\r\n", at + section.size()) + 2;
  }
  // Proves that nothing follows the fourth entry's line.
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(stored(1), "");
  // Even an empty password or key is written in protected form. The empty account and number, by
  // contrast, stay as plain empty values.
  EXPECT_TRUE(is_protected(stored(2)));
  EXPECT_TRUE(is_protected(stored(3)));
  EXPECT_EQ(stored(4), "");
}

TEST_F(SettingsTest, FourFieldsSurviveACloseAndAStartWithPasswordAndKeyProtected) {
  const std::string account = "供货商abc", password = "p@ss 密码 9", key = "K3y-0123456789abcdef", number = "10086";
  {
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    window.click("按钮EX3");
    window.type_text("编辑框7", account);
    window.type_text("编辑框8", password);
    window.type_text("编辑框9", key);
    window.type_text("编辑框10", number);
    // 编辑框6 is filled without being stored. It must not reach the file and must open empty again.
    runtime::set_edit_text("编辑框6", "http://typed.example");
    window.close();
  }
  const std::string file = contents();
  EXPECT_EQ(stored(1), gbk(account));
  EXPECT_EQ(stored(4), number);
  EXPECT_TRUE(is_protected(stored(2)));
  EXPECT_TRUE(is_protected(stored(3)));
  // The ASCII fragments are checked as well as the whole GBK values, so that no recognisable piece
  // of a secret is left in clear text.
  for (const std::string& secret : {gbk(password), gbk(key), std::string("p@ss"), std::string("0123456789")})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  EXPECT_EQ(file.find("typed.example"), std::string::npos);

  test_support::MainWindow window;
  ASSERT_TRUE(window.is_open());
  EXPECT_EQ(runtime::edit_text("编辑框7"), gbk(account));
  EXPECT_EQ(runtime::edit_text("编辑框8"), gbk(password));
  EXPECT_EQ(runtime::edit_text("编辑框9"), gbk(key));
  EXPECT_EQ(runtime::edit_text("编辑框10"), number);
  EXPECT_EQ(runtime::edit_text("编辑框6"), "");
}

TEST_F(SettingsTest, EmptiedFieldIsWrittenEmptyAndStartsEmpty) {
  // The first run fills all four entries. The second run empties only 编辑框7 and 编辑框9.
  run_and_type({{"编辑框7", "acc"}, {"编辑框8", "pw"}, {"编辑框9", "key"}, {"编辑框10", "42"}});
  {
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    runtime::set_edit_text("编辑框7", "");
    runtime::set_edit_text("编辑框9", "");
    window.close();
  }
  // The emptied account is written as an empty value, not left out. The emptied key is still
  // written protected.
  EXPECT_NE(contents().find("[" + entry(1) + "]\r\n" + entry(1) + "=\r\n"), std::string::npos);
  EXPECT_TRUE(is_protected(stored(3)));

  test_support::MainWindow window;
  ASSERT_TRUE(window.is_open());
  EXPECT_EQ(runtime::edit_text("编辑框7"), "");
  // Fields left untouched in the second run keep their values through its save.
  EXPECT_EQ(runtime::edit_text("编辑框8"), "pw");
  EXPECT_EQ(runtime::edit_text("编辑框9"), "");
  EXPECT_EQ(runtime::edit_text("编辑框10"), "42");
}

TEST_F(SettingsTest, PlainPasswordAndKeyLoadAsTheyStandAndAreWrittenProtected) {
  // The values are written unprotected. The load takes them as they stand, and the save is what
  // turns them into protected values.
  put("[" + entry(2) + "]\r\n" + entry(2) + "=plain-password\r\n[" + entry(3) + "]\r\n" + entry(3) + "=" +
      gbk("明文密钥") + "\r\n");
  {
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    EXPECT_EQ(runtime::edit_text("编辑框8"), "plain-password");
    EXPECT_EQ(runtime::edit_text("编辑框9"), gbk("明文密钥"));
    window.close();
  }
  EXPECT_EQ(contents().find("plain-password"), std::string::npos);
  EXPECT_EQ(contents().find(gbk("明文密钥")), std::string::npos);
  EXPECT_TRUE(is_protected(stored(2)));
  EXPECT_TRUE(is_protected(stored(3)));

  test_support::MainWindow window;
  ASSERT_TRUE(window.is_open());
  EXPECT_EQ(runtime::edit_text("编辑框8"), "plain-password");
  EXPECT_EQ(runtime::edit_text("编辑框9"), gbk("明文密钥"));
}

TEST_F(SettingsTest, LeavesEverythingElseInTheFileByteForByte) {
  // Mixes CR LF and LF lines, comments, an extra key inside a program section, an unknown section
  // and a last line with no terminator. All of this must come back unchanged.
  const std::string before = gbk(
      "; 注释\r\n"
      "[卡盟地址]\r\n卡盟地址=http://shop.example:8080/\r\n\r\n"
      "[保存1]\r\n保存1=acc\r\nextra = keep me \r\n"
      "[保存2]\n保存2=pw\n"
      "[other]\r\nk=v\r\n"
      "[保存3]\r\n; note\r\n保存3=key\r\n"
      "[保存4]\r\n保存4=9");
  put(before);
  run_and_type({});
  const std::string after = contents();
  // Only the four values may differ. Note that without_stored_values also hides the line ending of
  // each value line.
  EXPECT_EQ(without_stored_values(after), without_stored_values(before));
  EXPECT_EQ(stored(1), "acc");
  EXPECT_EQ(stored(4), "9");
  // The storefront address is read from the same file, and its trailing slash is dropped.
  EXPECT_EQ(app::storefront_address(), "http://shop.example:8080");
}

TEST_F(SettingsTest, SecretThatCannotBeUnprotectedStartsEmpty) {
  // Protects "secret" for entry 2 under this user's key. foreign is made under another
  // XDG_CONFIG_HOME, and so under a different key.
  const std::string own = *platform::protect::protect("secret", entry(2));
  setenv("XDG_CONFIG_HOME", (config_ + "-another-user").c_str(), 1);
  const std::string foreign = *platform::protect::protect("secret", entry(2));
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  std::string tampered = own;
  // Flips the eighth character from the end to 'A', or to 'B' if it already was 'A'. This
  // guarantees that the value really changes.
  tampered[tampered.size() - 8] = tampered[tampered.size() - 8] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    int entry;
    std::string value;
  } cases[] = {
      {"own value, as a check", 2, own},
      {"another user's", 2, foreign},
      {"changed", 2, tampered},
      {"moved to another entry", 3, own},
  };
  // Only the own value in entry 2 loads as "secret". The same bytes placed in entry 3 load empty,
  // so a protected value is bound to the entry it was made for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("[" + entry(c.entry) + "]\r\n" + entry(c.entry) + "=" + c.value + "\r\n");
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    const std::string loaded = runtime::edit_text(c.entry == 2 ? "编辑框8" : "编辑框9");
    EXPECT_EQ(loaded, c.value == own && c.entry == 2 ? "secret" : "");
  }
}

// Tests run as root, for whom no folder is read-only: settings paths that are not files stand in
// for one that cannot be written.
TEST_F(SettingsTest, SaveThatFailsIsReportedBeforeTheWindowGoes) {
  // make turns the settings path into something that is not a regular file. type is what that path
  // must still be after the save. typed says whether anything is typed before closing.
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::file_type type;
    bool typed;
  } cases[] = {
      {"a folder", [] { fs::create_directory(settings_path()); }, fs::file_type::directory, true},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo(settings_path().c_str(), 0644), 0); }, fs::file_type::fifo, true},
      {"a folder, nothing typed", [] { fs::create_directory(settings_path()); }, fs::file_type::directory, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case made, so that make always starts from nothing.
    fs::remove_all(settings_path());
    c.make();
    {
      test_support::MainWindow window;
      ASSERT_TRUE(window.is_open());
      // A path that is not a file loads as if there were no settings.
      for (const char* field : stored_fields) EXPECT_EQ(runtime::edit_text(field), "") << field;
      window.click("按钮EX3");
      if (c.typed) {
        window.type_text("编辑框7", "acc");
        window.type_text("编辑框8", "pw");
      }
      window.close();
      // Without typed input, the failed save loses nothing, so no box may be shown.
      if (!c.typed) {
        EXPECT_TRUE(window.messages().empty()) << "nothing was lost";
        continue;
      }
      ASSERT_EQ(window.messages().size(), 1u);
      const test_support::ShownMessage& shown = window.messages().front();
      // The box must appear while the window is still open, with the program's fixed title. It
      // must name the path, the reason, and only the fields that were typed: account and password,
      // not number.
      EXPECT_TRUE(shown.over_open_window);
      EXPECT_EQ(shown.title, "Quorvel");
      EXPECT_TRUE(mentions(shown.text, "设置未能保存到")) << shown.text;
      EXPECT_TRUE(mentions(shown.text, settings_path())) << shown.text;
      EXPECT_TRUE(mentions(shown.text, "不是普通文件")) << shown.text;
      EXPECT_TRUE(mentions(shown.text, "供货商账号、供货商密码")) << shown.text;
      EXPECT_FALSE(mentions(shown.text, "供货商编号")) << shown.text;
    }
    // symlink_status checks the path itself, so the save must neither replace nor remove the
    // folder or FIFO.
    EXPECT_EQ(fs::symlink_status(settings_path()).type(), c.type);
    EXPECT_EQ(stray_temporaries(), 0);
  }
}

// The user's configuration folder is a file, so no key can be made: old clear text in the file
// must not outlive the save, and the user is told what was not kept.
TEST_F(SettingsTest, WithoutTheUsersKeyPasswordAndKeyAreWrittenEmptyAndTheUserIsTold) {
  // A plain file used as XDG_CONFIG_HOME, so no key folder can be created under it. It lies
  // outside config_, so SetUp does not remove it; that is done at the end of the test.
  const std::string not_a_folder = config_ + "-file";
  std::ofstream(not_a_folder) << "x";
  setenv("XDG_CONFIG_HOME", not_a_folder.c_str(), 1);
  struct Case {
    const char* name;
    std::string password, key;
    std::vector<std::string> named, not_named;
  } cases[] = {
      {"both typed", "password-1", "key-1", {"供货商密码", "供货商密钥"}, {}},
      {"key emptied", "password-1", "", {"供货商密码"}, {"供货商密钥"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("[" + entry(2) + "]\r\n" + entry(2) + "=old-clear-password\r\n[" + entry(3) + "]\r\n" + entry(3) +
        "=old-clear-key\r\n");
    std::vector<test_support::ShownMessage> shown;
    {
      test_support::MainWindow window;
      ASSERT_TRUE(window.is_open());
      // Clear text still loads without a key, because unprotected values are read as they stand.
      EXPECT_EQ(runtime::edit_text("编辑框8"), "old-clear-password");
      runtime::set_edit_text("编辑框7", "acc");
      runtime::set_edit_text("编辑框8", c.password);
      runtime::set_edit_text("编辑框9", c.key);
      window.close();
      shown = window.messages();
    }
    const std::string file = contents();
    EXPECT_EQ(stored(1), "acc");
    // Both secret entries are written empty. Neither the old clear text nor the newly typed values
    // may remain anywhere in the file.
    for (int n : {2, 3}) EXPECT_NE(file.find("[" + entry(n) + "]\r\n" + entry(n) + "=\r\n"), std::string::npos) << n;
    for (const char* secret : {"old-clear", "password-1", "key-1"}) EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].over_open_window);
    // The box names only the secrets that had a value. In the "key emptied" case, only the
    // password is named.
    for (const std::string& name : c.named) EXPECT_TRUE(mentions(shown[0].text, name)) << shown[0].text;
    for (const std::string& name : c.not_named) EXPECT_FALSE(mentions(shown[0].text, name)) << shown[0].text;
  }
  fs::remove(not_a_folder);
}

// The program's folder read-only for this process, as a folder without write access is for a user
// (the tests run as root, whom only a read-only mount refuses). Ends with the test's process.
class ReadOnlyFolder {
 public:
  // unshare gives this process its own mount table. Making "/" recursively private keeps the bind
  // mount from spreading outside it. Binding the folder onto itself and remounting that bind
  // read-only makes the folder refuse writes, even for root. The chain stops at the first call
  // that fails, leaving made_ false with errno set by that call.
  explicit ReadOnlyFolder(const std::string& folder) : folder_(folder) {
    made_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFolder() {
    // A lazy detach, so the folder is writable again even if a file in it is still open.
    if (made_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  explicit operator bool() const { return made_; }

 private:
  std::string folder_;
  bool made_ = false;
};

// A message earns its interruption only when something typed is lost.
TEST_F(SettingsTest, AFileThatCannotBeWrittenIsReportedOnlyForWhatIsLost) {
  // A first run, with the folder still writable, stores all four fields. Its bytes are then the
  // baseline that each read-only run must leave unchanged.
  ASSERT_TRUE(run_and_type({{"编辑框7", "acc"}, {"编辑框8", "pw"}, {"编辑框9", "key"}, {"编辑框10", "9"}}).empty());
  const std::string before = contents();
  const ReadOnlyFolder read_only(runtime::program_folder());
  // errno comes from the mount call that failed in the constructor.
  if (!read_only) GTEST_SKIP() << "cannot mount the program's folder read-only: " << std::strerror(errno);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> typed;
    std::vector<std::string> named, not_named;
  } cases[] = {
      {"nothing typed", {}, {}, {}},
      {"the account changed", {{"编辑框7", "2"}}, {"磁盘只读", "供货商账号"}, {"供货商密码", "供货商密钥", "供货商编号"}},
      {"the password changed", {{"编辑框8", "2"}}, {"磁盘只读", "供货商密码"}, {"供货商账号", "供货商密钥", "供货商编号"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<test_support::ShownMessage> shown = run_and_type(c.typed);
    // The read-only mount makes any write fail, so the file must stay exactly as it was.
    EXPECT_EQ(contents(), before);
    // A case with no names expected is the "nothing typed" case, which must show no box.
    if (c.named.empty()) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    for (const std::string& name : c.named) EXPECT_TRUE(mentions(shown[0].text, name)) << shown[0].text;
    for (const std::string& name : c.not_named) EXPECT_FALSE(mentions(shown[0].text, name)) << shown[0].text;
  }
}

// One run without the user's key (a key file left another user's by a run under sudo that keeps
// HOME, a configuration folder that is a file) must not wipe what is stored under that key.
TEST_F(SettingsTest, ARunWithoutTheKeyKeepsTheStoredSecrets) {
  // A uid other than root's. Giving the key file to it stands for a key that belongs to someone
  // else.
  constexpr uid_t another_user = 4242;
  const std::string key_file = config_ + "/quorvel/key";
  const std::string not_a_folder = config_ + "-file";
  struct Case {
    const char* name;
    std::function<void()> lose_key, restore_key;
    std::string typed_password;
    std::vector<std::string> told;
  } cases[] = {
      {"the key another user's", [&] { ASSERT_EQ(::chown(key_file.c_str(), another_user, another_user), 0); },
       [&] { ASSERT_EQ(::chown(key_file.c_str(), 0, 0), 0); }, "", {}},
      {"the configuration folder a file",
       [&] {
         std::ofstream(not_a_folder) << "x";
         setenv("XDG_CONFIG_HOME", not_a_folder.c_str(), 1);
       },
       [&] { setenv("XDG_CONFIG_HOME", config_.c_str(), 1); }, "", {}},
      {"a password typed in that run", [&] { ASSERT_EQ(::chown(key_file.c_str(), another_user, another_user), 0); },
       [&] { ASSERT_EQ(::chown(key_file.c_str(), 0, 0), 0); }, "new-pw", {"供货商密码", "原值未改动"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no settings and no key, and a fresh run stores the password and key
    // under a new key.
    fs::remove_all(settings_path());
    fs::remove_all(config_);
    ASSERT_TRUE(run_and_type({{"编辑框7", "acc"}, {"编辑框8", "pw"}, {"编辑框9", "key"}}).empty());
    const std::string before = contents();
    // After this, the next run cannot unprotect the stored secrets.
    c.lose_key();
    {
      test_support::MainWindow window;
      ASSERT_TRUE(window.is_open());
      // Secrets that cannot be unprotected open empty, yet the save must not write those empty
      // fields over the stored values.
      EXPECT_EQ(runtime::edit_text("编辑框8"), "");
      EXPECT_EQ(runtime::edit_text("编辑框9"), "");
      window.click("按钮EX3");
      if (!c.typed_password.empty()) window.type_text("编辑框8", c.typed_password);
      window.close();
      // Only a password typed in this run is lost, so only then is one box shown. It names the
      // password and says the stored value was left as it was, but it never names the key.
      if (c.told.empty()) {
        EXPECT_TRUE(window.messages().empty());
      } else {
        ASSERT_EQ(window.messages().size(), 1u);
        for (const std::string& words : c.told) EXPECT_TRUE(mentions(window.messages()[0].text, words));
        EXPECT_FALSE(mentions(window.messages()[0].text, "供货商密钥"));
      }
    }
    // The file is unchanged byte for byte in every case, including the one where a password was
    // typed.
    EXPECT_EQ(contents(), before);
    // Once the key is back, the original password and key load again.
    c.restore_key();
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    EXPECT_EQ(runtime::edit_text("编辑框8"), "pw");
    EXPECT_EQ(runtime::edit_text("编辑框9"), "key");
  }
  fs::remove(not_a_folder);
}

TEST_F(SettingsTest, DamagedKeyIsReplacedSoNewSecretsAreKept) {
  EXPECT_TRUE(run_and_type({{"编辑框8", "old-pw"}, {"编辑框9", "old-key"}}).empty());
  // Truncates the key file so that it no longer works as a key.
  fs::resize_file(config_ + "/quorvel/key", 31);
  {
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    // The old secrets are lost with the damaged key. Unlike a key owned by another user, this key
    // is replaced at save time without a box.
    EXPECT_EQ(runtime::edit_text("编辑框8"), "");
    EXPECT_EQ(runtime::edit_text("编辑框9"), "");
    window.click("按钮EX3");
    window.type_text("编辑框8", "new-pw");
    window.type_text("编辑框9", "new-key");
    window.close();
    EXPECT_TRUE(window.messages().empty());
  }
  EXPECT_TRUE(is_protected(stored(2)));
  EXPECT_TRUE(is_protected(stored(3)));

  test_support::MainWindow window;
  ASSERT_TRUE(window.is_open());
  // The new key made during that save unprotects the new values.
  EXPECT_EQ(runtime::edit_text("编辑框8"), "new-pw");
  EXPECT_EQ(runtime::edit_text("编辑框9"), "new-key");
}

// The user adds the storefront's address at the end of the file, after the entries that the
// program wrote; a value holding line breaks must not put a section of its own before it.
TEST_F(SettingsTest, PastedLineBreaksAddNoSectionOrEntry) {
  // The storefront section comes last, after the program's own entries, as a user would add it.
  const std::string file = "[" + entry(1) + "]\r\n" + entry(1) + "=\r\n[" + entry(4) + "]\r\n" + entry(4) +
                           "=\r\n" + gbk("[卡盟地址]\r\n卡盟地址=http://shop.example:8080\r\n");
  // A value with CR LF and a section header inside it. Written unchanged, it would create a
  // storefront section ahead of the user's.
  const std::string pasted = gbk("acct\r\n[卡盟地址]\r\n卡盟地址=http://attacker.example:9");
  // Both unprotected stored fields are tried.
  for (const char* field : {"编辑框7", "编辑框10"}) {
    SCOPED_TRACE(field);
    put(file);
    {
      test_support::MainWindow window;
      ASSERT_TRUE(window.is_open());
      runtime::set_edit_text(field, pasted);
      window.close();
    }
    // The address is still the one from the user's section. The pasted address must appear nowhere
    // in the file.
    EXPECT_EQ(app::storefront_address(), "http://shop.example:8080");
    EXPECT_EQ(contents().find("attacker"), std::string::npos) << contents();
    test_support::MainWindow window;
    ASSERT_TRUE(window.is_open());
    // Only the text before the first line break is kept and loaded back.
    EXPECT_EQ(runtime::edit_text(field), "acct");
  }
}

TEST_F(SettingsTest, StorefrontAddressIsReadEachTimeWithoutATrailingSlash) {
  const std::string section = gbk("[卡盟地址]\r\n卡盟地址=");
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string expected;
  } cases[] = {
      {"no file", std::nullopt, ""},
      {"no entry", gbk("[保存1]\r\n保存1=a\r\n"), ""},
      {"as written", section + "http://shop.example:8080\r\n", "http://shop.example:8080"},
      {"trailing slash", section + "http://127.0.0.1:9/\r\n", "http://127.0.0.1:9"},
      {"path and slash", section + "https://shop.example/base/\r\n", "https://shop.example/base"},
      // As a Linux editor or "cat >>" saves it: UTF-8, LF lines, perhaps a byte-order mark.
      {"in UTF-8", "[卡盟地址]\n卡盟地址=http://utf8.example:8080\n", "http://utf8.example:8080"},
      {"in UTF-8 with a byte-order mark", "\xEF\xBB\xBF[卡盟地址]\n卡盟地址=http://bom.example/\n", "http://bom.example"},
      {"in UTF-8 after the program's entries", gbk("[保存1]\r\n保存1=a\r\n") + "[卡盟地址]\n卡盟地址=http://utf8.example\n",
       "http://utf8.example"},
      {"in GBK and in UTF-8", "[卡盟地址]\n卡盟地址=http://utf8.example\n" + section + "http://gbk.example\r\n",
       "http://gbk.example"},
  };
  // Each case rewrites or removes the file before reading. Getting each expected result shows that
  // the address is read afresh on every call and not cached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(settings_path());
    if (c.file) put(*c.file);
    // In the last case, the GBK section wins even though the UTF-8 section comes first in the
    // file.
    EXPECT_EQ(app::storefront_address(), c.expected);
  }
}

}  // namespace
