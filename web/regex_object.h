#pragma once
// The toolkit's regular-expression object over the regular-expression component of
// platform/regexp. One compile makes a fresh component on the calling thread (which needs COM
// initialised), sets its options and pattern and runs it over the target; the reads then give
// the matches of that run. Nothing throws: every failure reads as the empty Text, 0 or false.
// An execution (compile or replace) that runs past the regular-expression time limit of
// platform/regexp, the conversions of its texts included, fails.
// Matches and sub-matches count from 1. Two threads must not use one object at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "web/text.h"

namespace platform::regexp {
class RegExp;
class MatchCollection;
}  // namespace platform::regexp

namespace web {

class RegexObject final {
 public:
  // The target before the first compile is the 32-bit integer 0.
  using Variant = std::variant<std::monostate, std::int32_t, Text>;

  // Makes the empty object and runs init().
  RegexObject();
  RegexObject(const RegexObject&) = delete;
  RegexObject& operator=(const RegexObject&) = delete;

  // Releases everything the object holds; the owner deletes the object afterwards.
  virtual void destroy();
  // A new object sharing the component and the matches, with a copy of the target; owned by
  // the caller, who destroys and deletes it.
  virtual RegexObject* copy() const;
  virtual bool compile(const Text& pattern, const Text& target,
                       std::optional<bool> case_sensitive = std::nullopt,
                       std::optional<bool> multi_line = std::nullopt,
                       std::optional<bool> global = std::nullopt,
                       std::optional<bool> quote_marker = std::nullopt);
  virtual void noop();
  virtual Text pattern() const;
  virtual Text replace(const Text& replacement = {}) const;
  virtual int match_count() const;
  // `position`, when given, receives the match's byte offset in the GBK target, from 0.
  virtual Text match_text(int n, int* position = nullptr) const;
  virtual Text submatch_text(int n, int m, int* position = nullptr) const;
  virtual int submatch_count() const;

  // Initialises COM on the calling thread.
  void init();
  // Releases component, matches and target and uninitialises COM on the calling thread.
  void release();

  std::shared_ptr<platform::regexp::RegExp> component;
  std::shared_ptr<platform::regexp::MatchCollection> matches;
  Variant target;
};

}  // namespace web
