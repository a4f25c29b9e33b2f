#pragma once
// INI profile strings in place of Get/WritePrivateProfileString: GBK bytes, CR LF lines,
// section and key names matched without regard to ASCII case.

#include <string>

namespace runtime {

using Text = std::string;

// The value, at most 10,239 bytes; the empty Text when the file or the entry is absent. Every
// call sees the file as it is; an unchanged file is parsed once, which is safe on any thread.
Text read_profile_string(const std::string& file, const Text& section, const Text& key);

// Creates file, section and key as needed and replaces the old value; every other line stays
// as it was. Written through a temporary file and a rename. False when the write failed.
bool write_profile_string(const std::string& file, const Text& section, const Text& key,
                          const Text& value);

}  // namespace runtime
