#pragma once
// Our regular-expression component in place of "VBScript.RegExp", over PCRE2's 16-bit library.
// Texts are UTF-16 and positions count UTF-16 code units from 0. The syntax is the component's
// (JavaScript's): \s, \w and \d are ASCII classes, [^] matches any character, \uXXXX is a code
// unit; with Multiline, ^ and $ also match at CR and LF. Creation needs COM initialised on the
// calling thread. Nothing throws: a rejected pattern, or an execution that exceeds the match,
// depth or stack limits (a pattern that backtracks without end) or runs past its deadline,
// gives no result.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::regexp {

// How long one execution may take: 5 s unless set otherwise. An execution's deadline is taken
// when it starts, so a change applies to the executions that start after it.
void set_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds time_limit();

using Deadline = std::chrono::steady_clock::time_point;
// Now plus the time limit.
Deadline deadline_from_now();

struct Options {
  bool ignore_case = false;
  bool multiline = false;
  bool global = false;
};

struct PatternError {
  std::string message;
  int offset = 0;  // in UTF-16 code units of the pattern
};

struct Match {
  std::u16string value;
  int first_index = 0;
  // One entry per capture group, in group order; a group that took no part is empty.
  std::vector<std::u16string> sub_matches;
};

// The matches of one execution, in text order, over a copy of the target that never changes.
class MatchCollection {
 public:
  MatchCollection(std::shared_ptr<const std::u16string> subject, int group_count,
                  std::vector<std::uint32_t> offsets);

  int count() const;
  // Index from 0; nothing when out of range.
  std::optional<Match> item(int index) const;
  // The text of the whole match, without making the Match; empty when out of range.
  std::u16string_view value(int index) const;

 private:
  const std::uint32_t* offsets_of(int index) const;

  std::shared_ptr<const std::u16string> subject_;
  int group_count_;
  // Per match: start and end of the whole match, then of each group.
  std::vector<std::uint32_t> offsets_;
};

class RegExp {
 public:
  // Null when COM is not initialised on the calling thread.
  static std::shared_ptr<RegExp> create();

  ~RegExp();
  RegExp(const RegExp&) = delete;
  RegExp& operator=(const RegExp&) = delete;

  bool ignore_case() const { return options_.ignore_case; }
  bool multiline() const { return options_.multiline; }
  bool global() const { return options_.global; }
  const std::u16string& pattern() const { return pattern_; }
  void set_ignore_case(bool on);
  void set_multiline(bool on);
  void set_global(bool on);
  void set_pattern(std::u16string pattern);

  // Why the pattern is rejected; nothing when it compiles.
  std::optional<PatternError> pattern_error();

  // Every match with Global, else at most the first; null when the pattern is rejected or the
  // execution fails. A caller whose execution began earlier, with the conversion of its target,
  // passes the deadline it took then.
  std::shared_ptr<MatchCollection> execute(std::u16string target, Deadline deadline = deadline_from_now());
  // The same over a target that executions of several components may share.
  std::shared_ptr<MatchCollection> execute(std::shared_ptr<const std::u16string> target,
                                           Deadline deadline = deadline_from_now());

  // The target with the matches replaced (every match with Global, else the first). The
  // replacement may hold $1..$99, $&, $`, $' and $$. Nothing when execution fails.
  std::optional<std::u16string> replace(std::u16string_view target, std::u16string_view replacement,
                                        Deadline deadline = deadline_from_now());

 private:
  class Code;

  RegExp();
  const Code* compiled();

  Options options_;
  std::u16string pattern_;
  std::unique_ptr<Code> code_;  // compiled on first use after a change of pattern or options
};

}  // namespace platform::regexp
