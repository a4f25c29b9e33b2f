// Faults from outside: a very large reply, bytes no UTF-8 decoder accepts and zero bytes in the
// storefront's replies, a settings save killed at any moment, and a full or read-only disk.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/digest.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "tests/support/http_servers.h"
#include "tests/support/storefront_address.h"
#include "tests/support/window.h"
#include "web/encoding.h"
#include "web/http.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::codepage::gbk;

// Gives the file's bytes, or nothing when it cannot be opened, so a file that must still be absent
// never compares equal to an empty one.
std::optional<std::string> file_contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in `folder` other than `file`.
std::vector<std::string> other_files(const fs::path& folder, const fs::path& file) {
  // Names come in directory order, which is unspecified; callers only test for emptiness, for a
  // prefix or for the single name "filler".
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != file.filename()) names.push_back(entry.path().filename().string());
  return names;
}

// A 100 MB reply

std::string random_bytes(std::size_t size) {
  // A fixed seed gives every run, and every framing below, the same body, so one checksum serves
  // them all.
  std::mt19937_64 generator(20240611);
  std::string bytes(size, '\0');
  // Only whole 8-byte words are written, so a size that is no multiple of 8 keeps zero bytes at
  // its end (size 20 fills bytes 0 to 15); 100 MiB is filled entirely.
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = generator();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

// Frames the body in HTTP/1.1 chunked coding: hex size, CR LF, the bytes, CR LF, and a final
// zero-size chunk with an empty trailer.
std::string chunked(const std::string& body, std::size_t chunk_size) {
  std::ostringstream out;
  for (std::size_t at = 0; at < body.size(); at += chunk_size) {
    // The last chunk takes what is left: 104,857,600 bytes in chunks of 65,521 give 1,600 full
    // chunks and a last one of 24,000, written as "5dc0".
    const std::size_t size = std::min(chunk_size, body.size() - at);
    out << std::hex << size << "\r\n";
    out.write(body.data() + at, static_cast<std::streamsize>(size));
    out << "\r\n";
  }
  out << "0\r\n\r\n";
  return out.str();
}

// One body through three framings: a Content-Length, chunked coding, and a connection closed after
// the body, which is then the only end marker.
TEST(HugeReply, HundredMegabytesArriveWholeInEveryFraming) {
  const std::string body = random_bytes(100 * 1024 * 1024);  // zero bytes among them
  // Comparing digests keeps a failure message short instead of printing 100 MB.
  const std::string checksum = runtime::md5_hex(body);
  struct Case {
    const char* name;
    std::string (*frame)(const std::string& body);
    // Whether the server closes the connection after the reply.
    bool close;
  };
  const Case cases[] = {
      {"Content-Length", [](const std::string& b) { return test_servers::http_reply("200 OK", "", b); }, false},
      {"chunked",
       [](const std::string& b) { return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(b, 65'521); },
       false},
      {"ended by closing the connection",
       [](const std::string& b) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + b; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_servers::Reply reply{c.frame(body), c.close};
    test_servers::RawServer server([&reply](const std::string&) { return reply; });
    const web::Bytes received = web::http_request(server.url("/huge"));
    // The size is checked first so a short or long read shows as a size and not only as a digest
    // mismatch.
    EXPECT_EQ(received.size(), body.size());
    EXPECT_EQ(runtime::md5_hex(received), checksum);
  }
}

// Broken bytes in the storefront's replies, through the real window

using Rows = std::vector<std::vector<std::string>>;

// Each cell of the rows as the window lists it: the reply's bytes through the UTF-8 to GBK
// conversion, whatever they are.
Rows as_listed(const Rows& reply_cells) {
  Rows rows;
  for (const auto& row : reply_cells) {
    auto& cells = rows.emplace_back();
    for (const std::string& cell : row) cells.push_back(web::utf8_to_gbk(cell));
  }
  return rows;
}

// Reads `columns` cells from each row of the named list, for as many rows as runtime::row_count
// reports.
Rows listed_rows(const char* list, int columns) {
  Rows rows;
  for (int row = 0; row < runtime::row_count(list); ++row) {
    auto& cells = rows.emplace_back();
    for (int column = 0; column < columns; ++column) cells.push_back(runtime::cell_text(list, row, column));
  }
  return rows;
}

// Starts a storefront, points the program at its address, opens the main window and fills four
// edit fields with fixed text before each test.
class StorefrontWindow : public testing::Test {
 protected:
  void SetUp() override {
    // A failed start ends the test here, before any window is made.
    ASSERT_TRUE(storefront_.start());
    test_support::use_storefront_at(storefront_.address());
    window_ = std::make_unique<test_support::MainWindow>();
    ASSERT_TRUE(window_->is_open());
    runtime::set_edit_text("编辑框7", "supplier");
    runtime::set_edit_text("编辑框8", "secret");
    runtime::set_edit_text("编辑框10", "10001");
    runtime::set_edit_text("编辑框9", "key");
  }

  // Closes the window while storefront_ still runs; the members are destroyed only after TearDown,
  // storefront_ last since it is declared first.
  void TearDown() override { window_.reset(); }

  // Copies the whole configuration, lets `change` edit the copy and sets it back, so fields a case
  // does not touch keep their values.
  void configure(const auto& change) {
    storefront::Config config = storefront_.config();
    change(config);
    storefront_.set_config(config);
  }

  storefront::Storefront storefront_;
  std::unique_ptr<test_support::MainWindow> window_;
};

using BrokenOrderReply = StorefrontWindow;

TEST_F(BrokenOrderReply, InvalidUtf8IsReplacedAndZeroBytesEndTheReply) {
  struct Case {
    const char* name;
    std::string reply;
    Rows rows;  // reply bytes; the last column is always empty
    // Whether edit field 5 must show error_line after the click.
    bool signature_error = false;
  };
  const std::string o2 = "<orderno>O2</orderno><goodtitle>T2</goodtitle><account>A2</account>";
  // A zero byte ends the reply: an element it cuts off gives no row and nothing after it is read;
  // "1006" anywhere before it, even among invalid bytes, makes field 5 show the error line.
  const Case cases[] = {
      {"stray bytes in a title", "<orderno>O1</orderno><goodtitle>T\xFF\x80\xBF" "1</goodtitle>" + o2,
       {{"O1", "T\xFF\x80\xBF" "1", "A2", ""}, {"O2", "T2", "", ""}}},
      {"a sequence cut off by the closing tag", "<orderno>话\xE5\x85</orderno><account>\xF0\x9F</account>",
       {{"话\xE5\x85", "", "\xF0\x9F", ""}}},
      {"an over-long \"<\" is no tag", "<orderno>O1\xC0\xBC/orderno></orderno>", {{"O1\xC0\xBC/orderno>", "", "", ""}}},
      {"GBK bytes are not taken as GBK", "<orderno>\xB3\xE4\xD6\xB5</orderno>", {{"\xB3\xE4\xD6\xB5", "", "", ""}}},
      {"lone surrogate and code point past U+10FFFF", "<goodtitle>\xED\xA0\x80\xF4\x90\x80\x80</goodtitle><orderno>O1</orderno>",
       {{"O1", "\xED\xA0\x80\xF4\x90\x80\x80", "", ""}}},
      {"a zero byte between two orders", "<orderno>O1</orderno>\0"s + o2, {{"O1", "", "", ""}}},
      {"a zero byte inside an element", "<orderno>O\0" "1</orderno>"s + o2, {}},
      {"a zero byte first", "\0"s + o2, {}},
      {"\"1006\" past a zero byte is not seen", "<orderno>O1</orderno>\0" "1006"s, {{"O1", "", "", ""}}},
      {"\"1006\" among invalid bytes is seen", "\xFF" "1006\xFF<orderno>O1</orderno>", {{"O1", "", "", ""}}, true},
  };
  // What field 5 must hold after a reply carrying "1006": the storefront address, this GBK text
  // and CR LF.
  const std::string error_line = storefront_.address() + gbk("签名错误") + "\r\n";
  // Clicked once for all cases; each case then only clicks 按钮2.
  window_->click("按钮EX2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure([&c](storefront::Config& config) { config.order_reply = c.reply; });
    // Cleared so an error line from the case before cannot carry over.
    runtime::set_edit_text("编辑框5", "");
    window_->click("按钮2");
    // The click's work is awaited here before the list and the field are read.
    runtime::wait_for_threads();
    // The expected cells pass through the same UTF-8 to GBK conversion as the window's, so the
    // check is that reply bytes reach the list through that conversion and nothing else.
    EXPECT_EQ(listed_rows("超级列表框2", 4), as_listed(c.rows));
    EXPECT_EQ(runtime::edit_text("编辑框5"), c.signature_error ? error_line : "");
  }
}

using BrokenCataloguePage = StorefrontWindow;

TEST_F(BrokenCataloguePage, InvalidUtf8IsReplacedAndTheCheckBoxesStillMatch) {
  // CR LF and tabs lie between a box's value attribute and its "/>", in every case's markup.
  const std::string gap = "\r\n" + std::string(12, '\t') + "\r\n" + std::string(12, '\t');
  // One checkbox line: the value attribute holds the id, the text after "----" the name.
  const auto box = [&gap](const std::string& id, const std::string& name) {
    return "<input type=\"checkbox\" name=\"dirBox\" value=\"" + id + "\"" + gap + " />----" + name + "<br/>\r\n";
  };
  struct Case {
    const char* name;
    std::string page;
    Rows rows;  // name, id: page bytes
  };
  // A zero byte inside a name leaves no row at all, not even for the box after it.
  const Case cases[] = {
      {"stray bytes in a name", box("1", "A\xFF\x80") + box("2", "B"), {{"A\xFF\x80", "1"}, {"B", "2"}}},
      {"a sequence cut off by the closing quote", box("1\xE5\x85", "A") + box("2", "B"), {{"A", "1\xE5\x85"}, {"B", "2"}}},
      {"sequences cut off by the <br/> tag", box("3", "名\xE5") + box("4", "\xF0\x9F\x98"), {{"名\xE5", "3"}, {"\xF0\x9F\x98", "4"}}},
      {"GBK bytes are not taken as GBK", box("\xB9\xA9", "\xB3\xE4\xD6\xB5"), {{"\xB3\xE4\xD6\xB5", "\xB9\xA9"}}},
      {"a zero byte inside a name", box("1", "A\0B"s) + box("2", "B"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure([&c](storefront::Config& config) { config.catalogue_page = c.page; });
    // The list is read straight after the click, with no wait for threads.
    window_->click("按钮3");
    EXPECT_EQ(listed_rows("超级列表框1", 2), as_listed(c.rows));
  }
}

// A settings save killed at any moment

// Save i sets the entry of section "保存<i % 4 + 1>" to value_of(i). The values differ in length,
// so that a torn or cut-off file cannot pass for a whole one.
constexpr int saved_entries = 4;

// Entry 0 names section "保存1", entry 3 "保存4", in GBK; the same text serves as section and key.
std::string section_of(int entry) { return gbk("保存" + std::to_string(entry + 1)); }

// Save 5 gives "5:", 5 × 677 % 3000 = 385 letters v and ";", 388 bytes in all; save 0 gives "0:;".
// The number before ":" ties a value to its save.
std::string value_of(int save) {
  return std::to_string(save) + ":" + std::string(static_cast<std::size_t>(save * 677 % 3000), 'v') + ";";
}

bool save(const std::string& file, int i) {
  const std::string section = section_of(i % saved_entries);
  return runtime::write_profile_string(file, section, section, value_of(i));
}

// Makes the file that saves 0 to count - 1 leave, from no file.
bool replay_saves(const fs::path& file, int count) {
  // Starting from no file makes the result depend only on `count`; a count of 0 leaves no file.
  fs::remove(file);
  for (int i = 0; i < count; ++i)
    if (!save(file, i)) return false;
  return true;
}

// The number of saves the file holds, read from the values of its entries; nothing when they
// are not the values that some number of whole saves leaves.
std::optional<int> saves_held(const fs::path& file) {
  // Starting at -1 makes a missing file, or one without entries, count as 0 saves.
  int last = -1;
  for (int entry = 0; entry < saved_entries; ++entry) {
    const std::string value = runtime::read_profile_string(file, section_of(entry), section_of(entry));
    // An empty value is an entry no save has reached yet.
    if (value.empty()) continue;
    const int save = std::atoi(value.c_str());
    // A value must sit in its save's entry and equal value_of exactly, so a cut value fails on its
    // length: entry 1 may hold save 5, as 5 % 4 is 1, but only as all 388 bytes.
    if (save % saved_entries != entry || value != value_of(save)) return std::nullopt;
    // Only the highest save sets the count; whether the other entries fit that count is settled by
    // the test's whole-file comparison.
    last = std::max(last, save);
  }
  return last + 1;
}

// Saves from `first` on, for as long as it lives; a traced child stops first for its tracer.
[[noreturn]] void save_until_killed(const std::string& file, int first, int report) {
  // On success the parent becomes the tracer; the byte 't' or 'u' tells the parent which way this
  // round runs.
  const char traced = ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 't' : 'u';
  // _exit skips the atexit handlers and stdio buffers inherited from the test process.
  if (::write(report, &traced, 1) != 1) ::_exit(2);
  // Stays stopped until the tracer resumes it, so no save starts before the counting does.
  if (traced == 't') ::raise(SIGSTOP);
  // Far more saves than any round lets run; the parent's SIGKILL ends the child.
  for (int i = first; i < first + 10'000; ++i)
    if (!save(file, i)) ::_exit(1);
  ::_exit(0);
}

// Lets a traced child run to its `moment`-th system-call stop, entry or exit, so that every step
// of a save is cut in turn; an untraced child runs `moment` times 100 microseconds.
void kill_at(pid_t child, bool traced, int moment) {
  int status = 0;
  if (traced) {
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD);
    // Each PTRACE_SYSCALL runs the child to its next system-call entry or exit; the loop ends
    // early once the child has exited. Moment 0 kills it at the SIGSTOP, before any save.
    for (int stop = 0; stop < moment && WIFSTOPPED(status); ++stop) {
      ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
      ::waitpid(child, &status, 0);
    }
  } else {
    ::usleep(static_cast<useconds_t>(moment) * 100);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
}

class KilledSave : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  const fs::path folder_ = fs::path(runtime::program_folder()) / "killed_save";
  const fs::path file_ = folder_ / "配置记录.ini";
  // Kept outside folder_ so it never counts among the files a kill left there.
  const fs::path replayed_ = fs::path(runtime::program_folder()) / "killed_save_replayed.ini";
};

TEST_F(KilledSave, LeavesTheFileOfEveryWholeSaveAndNeverAMix) {
  int traced_rounds = 0;
  int cut_mid_save = 0;  // rounds that left a temporary behind
  // Rounds start from no file or from the file of 6 saves, where every entry already holds a
  // value.
  for (const int first : {0, 6}) {
    for (int moment = 0; moment < 100; ++moment) {
      SCOPED_TRACE("first save " + std::to_string(first) + ", killed at moment " + std::to_string(moment));
      // Clears what the round before left beside file_.
      for (const auto& name : other_files(folder_, file_)) fs::remove(folder_ / name);
      ASSERT_TRUE(replay_saves(file_, first));
      int report[2];
      ASSERT_EQ(::pipe(report), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) save_until_killed(file_.string(), first, report[1]);
      ::close(report[1]);
      char traced = 0;
      const bool reported = ::read(report[0], &traced, 1) == 1;
      ::close(report[0]);
      // A missing report counts as untraced, so the round falls back to a delay.
      kill_at(child, reported && traced == 't', moment);
      if (traced == 't') ++traced_rounds;

      const std::optional<int> held = saves_held(file_);
      ASSERT_TRUE(held) << "entries from no sequence of whole saves";
      // A kill never takes away saves the file held before the child began.
      EXPECT_GE(*held, first);
      ASSERT_TRUE(replay_saves(replayed_, *held));
      // Comparing with the file that `*held` whole saves build from nothing rules out a mix of old
      // and new entries and a torn file.
      EXPECT_EQ(file_contents(file_), file_contents(replayed_)) << "not byte for byte the file of " << *held << " saves";
      const std::vector<std::string> left = other_files(folder_, file_);
      if (!left.empty()) ++cut_mid_save;
      for (const auto& name : left) EXPECT_TRUE(name.starts_with(file_.filename().string() + ".")) << name;

      // A temporary left behind is never read, and the next save goes on from the file.
      EXPECT_TRUE(save(file_, *held));
      ASSERT_TRUE(replay_saves(replayed_, *held + 1));
      // After one more save the file must equal the file of one more whole save.
      EXPECT_EQ(file_contents(file_), file_contents(replayed_));
    }
  }
  // TearDown removes only folder_, so the replay file is removed here.
  fs::remove(replayed_);
  // Delay-based kills need not land mid-save, so the next check applies only when some round was
  // traced.
  if (traced_rounds == 0) {
    std::cout << "ptrace refused: the saves were killed after varied delays instead\n";
  } else {
    EXPECT_GT(cut_mid_save, 0) << "no kill fell between a temporary's creation and its rename";
  }
}

// A full disk and a read-only folder, on a small tmpfs

class SmallDisk : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    // In a mount namespace of its own, so that the mount ends with the process.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,nr_inodes=64") != 0) {
      // Skipping from SetUp keeps the body from running; mounted_ stays false, so TearDown
      // unmounts nothing.
      GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(errno)
                   << "): a full disk and a read-only folder need mount rights";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // MNT_DETACH unmounts even while something still refers to the mount; the empty folder beneath
    // is then removed.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    fs::remove(folder_);
  }

  // Fills the disk, then frees `free_bytes` of it again.
  void fill_leaving(std::size_t free_bytes) {
    const fs::path filler = folder_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until a write returns 0 or fails.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Only a full disk may stop the loop.
    ASSERT_EQ(errno, ENOSPC);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Frees `free_bytes` from the filler's end, never more than it holds: 8192 frees two blocks.
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(std::min<std::size_t>(free_bytes, size))), 0);
    ::close(fd);
  }

  void remount_read_only() {
    ASSERT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k,nr_inodes=64"), 0)
        << std::strerror(errno);
  }

  const fs::path folder_ = fs::path(runtime::program_folder()) / "small_disk";
  const fs::path file_ = folder_ / "配置记录.ini";
  bool mounted_ = false;
};

TEST_F(SmallDisk, SaveThatDoesNotFitFailsAndLeavesTheOldFile) {
  const std::string section = gbk("保存1");
  const std::string old_value = "old";
  struct Case {
    const char* name;
    bool old_file;
    std::size_t free_bytes;
    std::string value;
  };
  // Each save finds no room or room for part of a 20,000-byte value, with or without an old file.
  const Case cases[] = {
      {"a full disk", true, 0, "new"},
      {"room for part of the new file", true, 8192, std::string(20'000, 'n')},
      {"a full disk and no file yet", false, 0, "new"},
      {"room for part of a first file", false, 4096, std::string(20'000, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    fs::remove(folder_ / "filler");
    if (c.old_file) {
      ASSERT_TRUE(runtime::write_profile_string(file_.string(), section, section, old_value));
    }
    // Nothing when there is no old file, so the check below then demands the file stay absent.
    const std::optional<std::string> before = file_contents(file_);
    // fill_leaving's assertions return only from fill_leaving; this wrapper ends the test when one
    // fails.
    ASSERT_NO_FATAL_FAILURE(fill_leaving(c.free_bytes));

    EXPECT_FALSE(runtime::write_profile_string(file_.string(), section, section, c.value));
    EXPECT_EQ(file_contents(file_), before);
    EXPECT_EQ(runtime::read_profile_string(file_.string(), section, section), c.old_file ? old_value : "");
    // No temporary is left beside the file, only the filler.
    EXPECT_EQ(other_files(folder_, file_), std::vector<std::string>{"filler"});

    fs::remove(folder_ / "filler");
    EXPECT_TRUE(runtime::write_profile_string(file_.string(), section, section, c.value)) << "room again";
    // At most the value's first 10,239 bytes come back: "new" whole, the 20,000-byte value cut.
    EXPECT_EQ(runtime::read_profile_string(file_.string(), section, section), c.value.substr(0, 10'239));
  }
}

// Root writes into any folder whatever its mode bits say: only a read-only mount refuses root.
TEST_F(SmallDisk, SaveOnAReadOnlyMountFailsAndLeavesTheOldFile) {
  const std::string section = gbk("保存1");
  ASSERT_TRUE(runtime::write_profile_string(file_.string(), section, section, "old"));
  const std::optional<std::string> before = file_contents(file_);
  remount_read_only();

  EXPECT_FALSE(runtime::write_profile_string(file_.string(), section, section, "new"));
  // A new file on the read-only mount fails as well.
  EXPECT_FALSE(runtime::write_profile_string((folder_ / "other.ini").string(), section, section, "new"));
  EXPECT_EQ(file_contents(file_), before);
  EXPECT_EQ(runtime::read_profile_string(file_.string(), section, section), "old");
}

}  // namespace
