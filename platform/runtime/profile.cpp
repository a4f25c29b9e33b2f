#include "platform/runtime/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_descriptor.h"

namespace runtime {
namespace {

constexpr std::size_t max_value_bytes = 10'239;
constexpr mode_t new_file_mode = 0644;
constexpr std::string_view line_break = "\r\n";
constexpr int max_link_hops = 40;
// An editor that saves UTF-8 may put one at the start of the file.
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

using platform::FileDescriptor;

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Position of the first single-byte `c`; a GBK trail byte (which may equal "]") is skipped.
std::size_t find_single_byte(std::string_view text, char c) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == c) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (is_lead_byte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (fold(x) != fold(y)) {
      return false;
    }
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The platform hands back a value quoted on both ends without its quotes.
std::string_view strip_quotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

struct Line {
  std::string_view text;  // without its line break
  std::string_view end;   // "\r\n", "\n", or empty on a last line without one
};

std::string_view byte_order_mark_of(std::string_view contents) {
  return contents.starts_with(utf8_byte_order_mark) ? utf8_byte_order_mark : std::string_view();
}

// The lines after a byte-order mark, which belongs to no line.
std::vector<Line> split_lines(std::string_view contents) {
  contents.remove_prefix(byte_order_mark_of(contents).size());
  std::vector<Line> lines;
  while (!contents.empty()) {
    std::size_t lf = contents.find('\n');
    std::size_t next = lf == std::string_view::npos ? contents.size() : lf + 1;
    std::size_t text_end = lf == std::string_view::npos ? contents.size() : lf;
    if (text_end > 0 && lf != std::string_view::npos && contents[text_end - 1] == '\r') --text_end;
    lines.push_back({contents.substr(0, text_end), contents.substr(text_end, next - text_end)});
    contents.remove_prefix(next);
  }
  return lines;
}

// The name of the section that a line "[name]" opens.
std::optional<std::string_view> section_of(std::string_view line) {
  std::string_view text = trim_blanks(line);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  std::size_t close = find_single_byte(text, ']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim_blanks(text.substr(0, close));
}

struct Entry {
  std::string_view key;
  std::string_view value;
  std::size_t equals;  // position of "=" in the line
};

// A line "key=value"; comments and lines without "=" hold no entry.
std::optional<Entry> entry_of(std::string_view line) {
  std::string_view text = trim_blanks(line);
  if (text.empty() || text.front() == ';') return std::nullopt;
  std::size_t equals = find_single_byte(line, '=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Entry{trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1)), equals};
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

struct Location {
  std::size_t section_line = none;
  std::size_t key_line = none;
  std::size_t section_end = none;  // the line after the section's last non-blank line
};

Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = section_of(lines[i].text); name && same_name(*name, section)) {
      found.section_line = i;
      break;
    }
  }
  if (found.section_line == none) return found;
  found.section_end = found.section_line + 1;
  for (std::size_t i = found.section_line + 1; i < lines.size() && !section_of(lines[i].text); ++i) {
    if (!trim_blanks(lines[i].text).empty()) found.section_end = i + 1;
    if (auto entry = entry_of(lines[i].text); entry && same_name(entry->key, key)) {
      found.key_line = i;
      return found;
    }
  }
  return found;
}

std::error_code last_error() { return {errno, std::system_category()}; }

std::optional<std::string> read_all(int fd) {
  std::string contents;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
}

// A descriptor of `path` for reading when it is a regular file; -1 otherwise, with the reason in
// `error`. A FIFO or a device is not opened, or, when it took the file's place meanwhile, opened
// without waiting for a writer and closed unread.
int open_regular(const std::string& path, std::error_code& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = not_a_regular_file();
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error();
    return -1;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = not_a_regular_file();
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole file; the empty Text when it does not exist, nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path, std::error_code& error) {
  FileDescriptor file(open_regular(path, error));
  if (file.get() < 0) {
    if (error != std::errc::no_such_file_or_directory) return std::nullopt;
    error.clear();
    return std::string();
  }
  std::optional<std::string> contents = read_all(file.get());
  if (!contents) error = last_error();
  return contents;
}

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// What stat tells of one version of a file. The change time is set by every write and cannot be
// set back, unlike the modification time, which an editor or a copy may keep.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

// A file's contents and its lines, which point into them; never changed once made.
struct ParsedFile {
  explicit ParsedFile(std::string text) : contents(std::move(text)), lines(split_lines(contents)) {}
  ParsedFile(const ParsedFile&) = delete;
  ParsedFile& operator=(const ParsedFile&) = delete;
  const std::string contents;
  const std::vector<Line> lines;
};
using ParsedPointer = std::shared_ptr<const ParsedFile>;

// The last version parsed of each file read, so that reading an unchanged file again costs one
// stat. Never destroyed: a detached thread may still read a file while the process exits.
class ParsedFiles {
 public:
  static ParsedFiles& instance() {
    static ParsedFiles* const files = new ParsedFiles;
    return *files;
  }

  ParsedPointer find(const std::string& path, const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    auto found = files_.find(path);
    if (found == files_.end() || found->second.stamp != stamp) return nullptr;
    return found->second.file;
  }

  void keep(const std::string& path, const FileStamp& stamp, ParsedPointer file) {
    std::lock_guard lock(mutex_);
    files_[path] = {stamp, std::move(file)};
  }

  void forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }

 private:
  struct Kept {
    FileStamp stamp;
    ParsedPointer file;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Kept> files_;
};

// Reads and parses the file, and keeps the result when the stamp is sure to change with the
// next change of the file: file times come from a clock that ticks every few milliseconds, so a
// file changed in the tick in which it was read could change again, at the same size, without a
// new time.
ParsedPointer read_and_keep(const std::string& path) {
  timespec read_start{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &read_start);
  std::error_code error;
  FileDescriptor file(open_regular(path, error));
  if (file.get() < 0) return nullptr;
  std::optional<std::string> contents = read_all(file.get());
  struct stat info {};
  if (!contents || ::fstat(file.get(), &info) != 0) return nullptr;
  auto parsed = std::make_shared<const ParsedFile>(std::move(*contents));
  if (nanoseconds(info.st_ctim) < nanoseconds(read_start)) ParsedFiles::instance().keep(path, stamp_of(info), parsed);
  return parsed;
}

ParsedPointer parsed_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (ParsedPointer kept = ParsedFiles::instance().find(path, stamp_of(info))) return kept;
  }
  return read_and_keep(path);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t mode_to_keep(const std::string& path) {
  struct stat old {};
  return ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : new_file_mode;
}

// The file that a write to `path` replaces: the end of its chain of symbolic links, which need
// not exist yet.
std::optional<std::string> link_target(std::string path, std::error_code& error) {
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
      error = length < 0 ? last_error() : std::make_error_code(std::errc::filename_too_long);
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.starts_with('/') ? target : folder_of(path) + "/" + target;
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return std::nullopt;
}

// The new contents are complete on disk before they take the old file's place, so a crash or a
// full disk leaves either the old file or the new one. A file system without Unix modes refuses
// to give the new file the old one's mode, and keeps its own: the contents matter more.
std::error_code replace_file(const std::string& path, int folder, std::string_view contents) {
  std::string temporary = path + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return last_error();
  ::fchmod(file.get(), mode_to_keep(path));
  std::error_code error;
  if (!write_all(file.get(), contents) || ::fsync(file.get()) != 0) error = last_error();
  if (!file.close() && !error) error = last_error();
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  if (folder >= 0) ::fsync(folder);
  return {};
}

std::string join(std::string_view byte_order_mark, const std::vector<Line>& lines) {
  std::string contents(byte_order_mark);
  for (const Line& line : lines) {
    contents.append(line.text);
    contents.append(line.end);
  }
  return contents;
}

std::string_view first_line(std::string_view value) { return value.substr(0, value.find_first_of("\r\n")); }

std::string with_value(std::string_view contents, std::string_view section, std::string_view key,
                       std::string_view value) {
  const std::string_view byte_order_mark = byte_order_mark_of(contents);
  std::vector<Line> lines = split_lines(contents);
  Location found = locate(lines, section, key);
  std::string entry_line = std::string(key) + "=" + std::string(value);
  std::string replaced;
  if (found.key_line != none) {
    Line& line = lines[found.key_line];
    replaced = std::string(line.text.substr(0, entry_of(line.text)->equals + 1)) + std::string(value);
    line.text = replaced;
    return join(byte_order_mark, lines);
  }
  if (found.section_line != none) {
    Line& last = lines[found.section_end - 1];
    if (last.end.empty()) last.end = line_break;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found.section_end), Line{entry_line, line_break});
    return join(byte_order_mark, lines);
  }
  std::string appended(contents);
  if (appended.size() > byte_order_mark.size() && appended.back() != '\n') appended += line_break;
  appended.append("[").append(section).append("]").append(line_break).append(entry_line).append(line_break);
  return appended;
}

std::error_code write_value(const std::string& file, std::string_view section, std::string_view key,
                            std::string_view value) {
  std::error_code error;
  const std::optional<std::string> target = link_target(file, error);
  if (!target) return error;
  // Every read, change and write of a file in the folder, by any process, waits for the one
  // before to end. The folder is locked rather than the file, which each write replaces. A folder
  // that the user may write but not list cannot be opened for its lock, and NFS refuses the lock
  // of a folder: there the write goes on without it.
  FileDescriptor folder(::open(folder_of(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) folder.lock();
  const std::optional<std::string> contents = read_file(*target, error);
  if (!contents) return error;
  return replace_file(*target, folder.get(), with_value(*contents, section, key, value));
}

}  // namespace

Text read_profile_string(const std::string& file, const Text& section, const Text& key) {
  ParsedPointer parsed = parsed_file(file);
  if (!parsed) return {};
  Location found = locate(parsed->lines, section, key);
  if (found.key_line == none) return {};
  std::string_view value = strip_quotes(entry_of(parsed->lines[found.key_line].text)->value);
  return Text(value.substr(0, max_value_bytes));
}

std::error_code not_a_regular_file() {
  class Category : public std::error_category {
   public:
    const char* name() const noexcept override { return "profile"; }
    std::string message(int) const override { return "not a regular file"; }
  };
  static const Category category;
  return {1, category};
}

bool write_profile_string(const std::string& file, const Text& section, const Text& key, const Text& value,
                          std::error_code* error) {
  std::error_code failure = write_value(file, section, key, first_line(value));
  ParsedFiles::instance().forget(file);
  if (error != nullptr) *error = failure;
  return !failure;
}

}  // namespace runtime
