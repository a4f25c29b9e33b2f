#include "platform/protect.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/file_descriptor.h"

namespace platform::protect {
namespace {

constexpr std::string_view marker = "quorvel-protected-v1:";
constexpr std::string_view key_file_name = "key";
constexpr std::size_t key_size = 32;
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

struct KeyRead {
  std::optional<Key> key;
  bool absent = false;
};

KeyRead read_key(const std::string& path) {
  KeyRead result;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) {
    result.absent = errno == ENOENT;
    return result;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != key_size) return result;
  Key& key = result.key.emplace();
  std::size_t have = 0;
  while (have < key_size) {
    ssize_t n = ::read(file.get(), key.bytes.data() + have, key_size - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.key.reset();
      return result;
    }
    have += static_cast<std::size_t>(n);
  }
  return result;
}

// Two processes may get here at once: each writes a whole key under a name of its own and links
// it into place without overwriting, so the first link wins and both then read that key.
bool create_key(const std::string& folder, const std::string& path) {
  if (!make_folders(folder)) return false;
  Key key;
  if (RAND_bytes(key.bytes.data(), key_size) != 1) return false;
  std::string temporary = path + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return false;
  bool written = ::fchmod(file.get(), 0600) == 0 && write_all(file.get(), key.bytes.data(), key_size) &&
                 ::fsync(file.get()) == 0;
  written = file.close() && written;
  bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
  ::unlink(temporary.c_str());
  if (!linked) return false;
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return true;
}

std::optional<Key> existing_key() {
  std::string folder = key_folder();
  if (folder.empty()) return std::nullopt;
  return read_key(folder + "/" + std::string(key_file_name)).key;
}

std::optional<Key> existing_or_new_key() {
  std::string folder = key_folder();
  if (folder.empty()) return std::nullopt;
  std::string path = folder + "/" + std::string(key_file_name);
  KeyRead found = read_key(path);
  if (found.key || !found.absent) return std::move(found.key);
  if (!create_key(folder, path)) return std::nullopt;
  return read_key(path).key;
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
