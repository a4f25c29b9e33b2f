#include "platform/protect.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/file_descriptor.h"

namespace platform::protect {
namespace {

constexpr std::string_view marker = "quorvel-protected-v1:";
constexpr char key_file_name[] = "key";
constexpr std::size_t key_size = 32;
constexpr int max_set_aside = 1000;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
constexpr std::size_t max_plain_size = INT_MAX / 2;

using platform::FileDescriptor;

// The user's key; wiped from memory when dropped.
struct Key {
  std::array<unsigned char, key_size> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Key(Key&& other) noexcept : bytes(other.bytes) { OPENSSL_cleanse(other.bytes.data(), key_size); }
  ~Key() { OPENSSL_cleanse(bytes.data(), key_size); }
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string key_folder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/quorvel";
  std::string home = home_folder();
  return home.empty() ? std::string() : home + "/.config/quorvel";
}

// Creates the folder and any missing parent, each private to the user.
bool make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat folder {};
  return ::stat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

bool write_all(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool owned(const struct stat& status) { return status.st_uid == ::geteuid(); }

// One of ours that others may use is made private. A file system without Unix modes refuses,
// and then keeps what it holds as private as it can: the file is used all the same.
void make_private(int fd, const struct stat& status, mode_t private_mode) {
  if ((status.st_mode & 077) != 0) ::fchmod(fd, private_mode);
}

FileDescriptor open_folder(const std::string& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Whether the key folder opened is one to keep a key in: the user's own, never another user's.
bool usable_folder(const FileDescriptor& folder) {
  struct stat status {};
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0 || !owned(status)) return false;
  make_private(folder.get(), status, 0700);
  return true;
}

// `unusable` is a key whose content can never serve (wrong size, not a plain file, a link), the
// only kind that is moved aside; `unreadable` one that cannot be read this time (no descriptor
// left, a read error), which stays where it is.
enum class KeyState { usable, absent, unusable, unreadable, refused };

struct KeyRead {
  std::optional<Key> key;
  KeyState state = KeyState::unusable;
};

KeyState state_of_failed_open(int error) {
  switch (error) {
    case ENOENT:
      return KeyState::absent;
    case ELOOP:  // a link, which is not followed
    case ENXIO:  // a socket
      return KeyState::unusable;
    default:
      return KeyState::unreadable;
  }
}

bool read_exactly(int fd, unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Neither a FIFO nor a link is followed or waited on: they, a folder, and a file of the wrong size
// are unusable; a key of another user is refused.
KeyRead read_key(int folder) {
  KeyRead result;
  FileDescriptor file(
      ::openat(folder, key_file_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat status {};
  if (file.get() < 0) {
    result.state = state_of_failed_open(errno);
  } else if (::fstat(file.get(), &status) != 0) {
    result.state = KeyState::unreadable;
  } else if (!owned(status)) {
    result.state = KeyState::refused;
  } else if (!S_ISREG(status.st_mode) || status.st_size != key_size) {
    result.state = KeyState::unusable;
  } else {
    make_private(file.get(), status, 0600);
    Key& key = result.key.emplace();
    if (read_exactly(file.get(), key.bytes.data(), key_size)) {
      result.state = KeyState::usable;
    } else {
      result.key.reset();
      result.state = KeyState::unreadable;
    }
  }
  return result;
}

// Keeps an unusable key under the first free name "key.unusable-<n>" beside the new one: it is
// the user's, and may be all that is left of a key that some value still needs.
bool set_aside(int folder) {
  for (int n = 1; n <= max_set_aside; ++n) {
    const std::string name = std::string(key_file_name) + ".unusable-" + std::to_string(n);
    if (::renameat2(folder, key_file_name, folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Puts the file at `temporary` in place at `path` unless a file is there already, which is then
// kept. A hard link where the file system has them; FAT has none, but renames without replacing.
bool place_without_overwriting(const std::string& temporary, const std::string& path) {
  if (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST) return true;
  return ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST;
}

// A whole key is written under a name of its own and put into place without overwriting, so that
// no reader ever sees part of a key.
bool create_key(const std::string& folder_path, int folder) {
  Key key;
  if (RAND_bytes(key.bytes.data(), key_size) != 1) return false;
  // mkostemp makes the file private to the user.
  std::string temporary = folder_path + "/" + std::string(key_file_name) + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return false;
  bool written = write_all(file.get(), key.bytes.data(), key_size) && ::fsync(file.get()) == 0;
  written = file.close() && written;
  const std::string path = folder_path + "/" + std::string(key_file_name);
  const bool placed = written && place_without_overwriting(temporary, path);
  ::unlink(temporary.c_str());
  if (!placed) return false;
  ::fsync(folder);
  return true;
}

// Under the folder's lock, so that of several processes finding the key missing or unusable at
// once, one makes it and the others use that one. A file system that refuses the lock (NFS
// refuses it on a folder) still gets its key: the new key is put into place without overwriting
// one made meanwhile.
std::optional<Key> key_made_under_lock(const std::string& folder_path, const FileDescriptor& folder) {
  folder.lock();
  KeyRead found = read_key(folder.get());
  if (found.state != KeyState::absent && found.state != KeyState::unusable) return std::move(found.key);
  if (found.state == KeyState::unusable && !set_aside(folder.get())) return std::nullopt;
  if (!create_key(folder_path, folder.get())) return std::nullopt;
  return read_key(folder.get()).key;
}

std::optional<Key> existing_key() {
  std::string folder_path = key_folder();
  if (folder_path.empty()) return std::nullopt;
  const FileDescriptor folder = open_folder(folder_path);
  if (!usable_folder(folder)) return std::nullopt;
  return read_key(folder.get()).key;
}

// A key that is missing is made; one whose content cannot serve is set aside and a new one made.
std::optional<Key> existing_or_new_key() {
  std::string folder_path = key_folder();
  if (folder_path.empty() || !make_folders(folder_path)) return std::nullopt;
  const FileDescriptor folder = open_folder(folder_path);
  if (!usable_folder(folder)) return std::nullopt;
  KeyRead found = read_key(folder.get());
  if (found.state != KeyState::absent && found.state != KeyState::unusable) return std::move(found.key);
  return key_made_under_lock(folder_path, folder);
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }
int size_of(std::string_view text) { return static_cast<int>(text.size()); }

// nonce + ciphertext + tag.
std::optional<std::string> seal(const Key& key, std::string_view plain, std::string_view name) {
  std::string sealed(nonce_size + plain.size() + tag_size, '\0');
  unsigned char* nonce = bytes_of(sealed);
  unsigned char* cipher = nonce + nonce_size;
  unsigned char* tag = cipher + plain.size();
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  if (!context || RAND_bytes(nonce, nonce_size) != 1 ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(name), size_of(name)) != 1 ||
      EVP_EncryptUpdate(context.get(), cipher, &length, bytes_of(plain), size_of(plain)) != 1 ||
      EVP_EncryptFinal_ex(context.get(), cipher + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tag_size, tag) != 1)
    return std::nullopt;
  return sealed;
}

std::optional<std::string> open_sealed(const Key& key, std::string_view sealed, std::string_view name) {
  if (sealed.size() < nonce_size + tag_size) return std::nullopt;
  const unsigned char* nonce = bytes_of(sealed);
  std::string_view cipher = sealed.substr(nonce_size, sealed.size() - nonce_size - tag_size);
  std::string tag(sealed.substr(sealed.size() - tag_size));
  std::string plain(cipher.size(), '\0');
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(name), size_of(name)) != 1 ||
      EVP_DecryptUpdate(context.get(), bytes_of(plain), &length, bytes_of(cipher), size_of(cipher)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + length, &length) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

std::string to_base64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(bytes_of(text), bytes_of(bytes), size_of(bytes));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Only the canonical form that to_base64 writes is accepted.
std::optional<std::string> from_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > max_plain_size) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(bytes_of(bytes), bytes_of(text), size_of(text));
  if (length < 0) return std::nullopt;
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  if (to_base64(bytes) != text) return std::nullopt;
  return bytes;
}

}  // namespace

bool is_protected(std::string_view value) { return value.starts_with(marker); }

std::optional<std::string> protect(std::string_view bytes, std::string_view name) {
  if (bytes.size() > max_plain_size || name.size() > max_plain_size) return std::nullopt;
  std::optional<Key> key = existing_or_new_key();
  if (!key) return std::nullopt;
  std::optional<std::string> sealed = seal(*key, bytes, name);
  if (!sealed) return std::nullopt;
  return std::string(marker) + to_base64(*sealed);
}

std::optional<std::string> unprotect(std::string_view value, std::string_view name) {
  if (!is_protected(value) || name.size() > max_plain_size) return std::nullopt;
  std::optional<std::string> sealed = from_base64(value.substr(marker.size()));
  if (!sealed) return std::nullopt;
  std::optional<Key> key = existing_key();
  if (!key) return std::nullopt;
  return open_sealed(*key, *sealed, name);
}

}  // namespace platform::protect
