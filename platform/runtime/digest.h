#pragma once

#include <string>
#include <string_view>

namespace runtime {

// MD5 (RFC 1321) of a byte set as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace runtime
