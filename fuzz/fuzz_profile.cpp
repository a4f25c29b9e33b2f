// The INI reader over any file contents, and a write into such a file: the value written reads
// back, and an entry of another section read before the write reads the same after it, also
// after a value of any bytes, which adds no line of its own.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/check.h"
#include "platform/runtime/profile.h"

namespace {

const std::string& profile_file() {
  static const std::string file =
      (std::filesystem::temp_directory_path() / ("fuzz_profile_" + std::to_string(getpid()) + ".ini")).string();
  return file;
}

void write_file(const std::string& bytes) {
  std::ofstream(profile_file(), std::ios::binary | std::ios::trunc) << bytes;
}

// Names and values that every profile-string implementation stores and reads back unchanged.
std::string plain_word(FuzzedDataProvider& input, std::size_t length) {
  std::string word = input.ConsumeRandomLengthString(length);
  std::erase_if(word, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return word.empty() ? "k" : word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(32);
  const std::string key = input.ConsumeRandomLengthString(32);
  const std::string new_section = plain_word(input, 16);
  const std::string new_key = plain_word(input, 16);
  const std::string new_value = plain_word(input, 64);
  const std::string any_value = input.ConsumeRandomLengthString(64);
  write_file(input.ConsumeRemainingBytesAsString());

  const std::string value = runtime::read_profile_string(profile_file(), section, key);
  FUZZ_CHECK(value.size() <= 10239);
  const std::string other = runtime::read_profile_string(profile_file(), new_section + "x", new_key);
  if (runtime::write_profile_string(profile_file(), new_section, new_key, new_value)) {
    FUZZ_CHECK(runtime::read_profile_string(profile_file(), new_section, new_key) == new_value);
    FUZZ_CHECK(runtime::read_profile_string(profile_file(), new_section + "x", new_key) == other);
    FUZZ_CHECK(runtime::write_profile_string(profile_file(), new_section, new_key, any_value));
    FUZZ_CHECK(runtime::read_profile_string(profile_file(), new_section, new_key).find_first_of("\r\n") ==
               std::string::npos);
    FUZZ_CHECK(runtime::read_profile_string(profile_file(), new_section + "x", new_key) == other);
  }
  return 0;
}
