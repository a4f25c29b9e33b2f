#pragma once
// Per-user data protection in place of the platform's: bytes sealed with AES-256-GCM under a
// random key of the current user, kept in $XDG_CONFIG_HOME/quorvel/ (or ~/.config/quorvel/) with
// mode 0600 and created on first use. The protected form is one line of text: a marker, then
// base64. Each value is bound to a name (its settings entry), so a value moved to another entry
// does not unprotect.
//
// A key file or folder of the user's that others may read or write is made private before use (on
// a file system that refuses, it is used as it is); a key or key folder of another user is never
// used. A key file whose content cannot serve (wrong size, not a plain file) is kept as
// "key.unusable-<n>" and a new key made when a value is protected; values protected under the old
// key no longer unprotect. A key that cannot be read this time (a read error, no descriptor left)
// stays where it is, and nothing is protected or unprotected until it can be read.

#include <optional>
#include <string>
#include <string_view>

namespace platform::protect {

// Whether `value` carries the protected form's marker.
bool is_protected(std::string_view value);

// The protected form of `bytes`; nothing when the user's key can neither be used nor made.
std::optional<std::string> protect(std::string_view bytes, std::string_view name);

// The bytes of a protected form; nothing when it is not one, is damaged, was protected under
// another name, or under another user's (or a lost) key.
std::optional<std::string> unprotect(std::string_view value, std::string_view name);

}  // namespace platform::protect
