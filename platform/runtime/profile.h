#pragma once
// INI profile strings in place of Get/WritePrivateProfileString: GBK bytes, CR LF lines,
// section and key names matched without regard to ASCII case. A UTF-8 byte-order mark at the
// start of the file belongs to no line, and a write keeps it.

#include <string>
#include <system_error>

namespace runtime {

using Text = std::string;

// The value, at most 10,239 bytes; the empty Text when the file or the entry is absent. A path
// that is not a regular file (a folder, a FIFO, a device) reads as absent. Every call sees the
// file as it is; an unchanged file is parsed once, which is safe on any thread.
Text read_profile_string(const std::string& file, const Text& section, const Text& key);

// Creates file, section and key as needed and replaces the old value; every other line stays
// as it was. Only the value's first line is written: a CR or LF and all after it are dropped, so
// no value can add a line of its own. Written through a temporary file and a rename, to the
// target when `file` is a symbolic link; writers of one folder, in any process, take turns where
// the folder can be locked. False when the write failed, with the reason in `error` when given.
bool write_profile_string(const std::string& file, const Text& section, const Text& key,
                          const Text& value, std::error_code* error = nullptr);

// The reason a write gives when the path is there but is not a regular file.
std::error_code not_a_regular_file();

}  // namespace runtime
