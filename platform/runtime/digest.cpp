/*
 * Hashes the bytes with OpenSSL's one-shot EVP_Digest, then writes each of the 16 digest bytes as
 * two lower-case hex digits, high nibble first.
 */
#include "platform/runtime/digest.h"

#include <openssl/evp.h>

namespace runtime {

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace runtime
