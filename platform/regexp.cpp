#include "platform/regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <limits>

#include "platform/com.h"

namespace platform::regexp {
namespace {

// A pattern that backtracks without end fails its execution once one attempt (the match tried
// at one start position) passes these limits. A lazy or greedy span costs about one unit of the
// match limit per code unit of the target, so the match limit grows with the target.
constexpr std::uint32_t base_match_limit = 10'000'000;
constexpr std::uint32_t depth_limit = 1'000'000;
constexpr std::uint32_t heap_limit_kib = 256 * 1024;
constexpr std::size_t jit_stack_start = 64 * 1024;
constexpr std::size_t jit_stack_max = 8 * 1024 * 1024;

// An execution also fails once it passes its deadline. The matcher reports the start of every
// attempt (a callout) and can be stopped there and between its calls, so each call first allows an
// attempt this much work. An attempt that needs more runs once more from its own start:
// - where the pattern has checkpoints (callouts where the matcher goes back to try anew: at group
//   and alternative starts, after lazy quantifiers), on its checked form, which reads the clock
//   within the attempt and so may use all the time left; the checkpoints would slow every cheap
//   attempt, and a costly one hardly notices them;
// - else allowed what `time_left_share` of the time left affords at the rate that its first call
//   showed, up to the match limit: the rate differs between patterns but less along one attempt,
//   and reads low when early steps cost more.
// A costly attempt thus costs little more than itself.
constexpr std::uint32_t first_attempt_limit = 1'000'000;
constexpr double time_left_share = 0.9;
// A checked attempt is also held to this many times what the time left affords at its first
// call's rate, should its checkpoints lie far apart.
constexpr double checked_time_left_share = 3;
// Clock reads are spread over this many attempts, matches or checkpoints.
constexpr unsigned ticks_per_clock_read = 16;
constexpr std::uint32_t checkpoint_callout = 2;
// A callout's verdict: an attempt after one allowed more than the first limit has begun.
constexpr int attempt_after_costly_one = -1000;

std::atomic<std::int64_t> time_limit_ms{5000};

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t unset = std::numeric_limits<std::uint32_t>::max();

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, JitStackDeleter>;

// The component's syntax and options as PCRE2 bits. Without UCP, \s \w \d stay ASCII as in the
// component; UTF still folds case beyond ASCII. MATCH_INVALID_UTF lets a lone surrogate in a
// target through and spares the UTF check of the whole target on every call of a global loop.
std::uint32_t to_pcre2_options(const Options& options) {
  std::uint32_t bits = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                       PCRE2_MATCH_UNSET_BACKREF;
  if (options.ignore_case) bits |= PCRE2_CASELESS;
  bits |= options.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
  return bits;
}

PCRE2_SPTR units_of(std::u16string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

std::string error_message(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, std::size(buffer));
  std::string message;
  for (int i = 0; i < length; ++i) message += static_cast<char>(buffer[i] < 0x80 ? buffer[i] : '?');
  return message;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Where the search goes on after an empty match at `at`: one character further.
std::size_t after_character(std::u16string_view text, std::size_t at) {
  const bool pair = at + 1 < text.size() && is_high_surrogate(text[at]) && is_low_surrogate(text[at + 1]);
  return at + (pair ? 2 : 1);
}

std::u16string_view span(std::u16string_view subject, std::uint32_t start, std::uint32_t end) {
  if (start == unset || end == unset || end < start) return {};
  return subject.substr(start, end - start);
}

// The capture group that "$" followed by `digits` names: two digits when they name a group,
// else one; 0 when neither does. `consumed` receives the number of digits used.
int group_reference(std::u16string_view digits, int group_count, std::size_t& consumed) {
  auto digit = [&](std::size_t i) { return i < digits.size() && digits[i] >= u'0' && digits[i] <= u'9' ? digits[i] - u'0' : -1; };
  const int first = digit(0), second = digit(1);
  if (first < 0) return 0;
  if (second >= 0 && first * 10 + second >= 1 && first * 10 + second <= group_count) {
    consumed = 2;
    return first * 10 + second;
  }
  if (first >= 1 && first <= group_count) {
    consumed = 1;
    return first;
  }
  return 0;
}

// `match` holds start and end of the whole match, then of each group.
void append_replacement(std::u16string& out, std::u16string_view replacement, std::u16string_view subject,
                        const std::uint32_t* match, int group_count) {
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t unit = replacement[i];
    const char16_t next = i + 1 < replacement.size() ? replacement[i + 1] : u'\0';
    std::size_t consumed = 1;
    if (unit != u'$') {
      out += unit;
    } else if (next == u'$') {
      out += u'$';
      ++i;
    } else if (next == u'&') {
      out += span(subject, match[0], match[1]);
      ++i;
    } else if (next == u'`') {
      out += subject.substr(0, match[0]);
      ++i;
    } else if (next == u'\'') {
      out += subject.substr(match[1]);
      ++i;
    } else if (const int group = group_reference(replacement.substr(i + 1), group_count, consumed); group > 0) {
      out += span(subject, match[2 * group], match[2 * group + 1]);
      i += consumed;
    } else {
      out += unit;
    }
  }
}

// Whether the pattern holds \G, which matches where the matcher's call starts: an attempt of such
// a pattern cannot be run again by a call that starts at the attempt.
bool anchors_at_call_start(std::u16string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != u'\\') continue;
    if (pattern[i + 1] == u'G') return true;
    ++i;
  }
  return false;
}

// Where a class that opens at `open` ("[") ends, just past its "]"; npos when it does not. The
// component's syntax allows an empty class: "[]" and "[^]" end at their first "]".
std::size_t class_end(std::u16string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  while (i < pattern.size()) {
    if (pattern[i] == u'\\') {
      i += 2;
    } else if (pattern[i] == u'[' && i + 1 < pattern.size() &&
               (pattern[i + 1] == u':' || pattern[i + 1] == u'.' || pattern[i + 1] == u'=')) {
      const std::size_t close = pattern.find(std::u16string{pattern[i + 1], u']'}, i + 2);
      if (close == std::u16string_view::npos) return close;
      i = close + 2;
    } else if (pattern[i] == u']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::u16string_view::npos;
}

// The length of a counted quantifier ("{2}", "{2,}", "{2,5}") at `at`; 0 when "{" is a literal.
std::size_t counted_quantifier_length(std::u16string_view pattern, std::size_t at) {
  const auto is_digit = [&](std::size_t i) { return i < pattern.size() && pattern[i] >= u'0' && pattern[i] <= u'9'; };
  std::size_t i = at + 1;
  if (!is_digit(i)) return 0;
  while (is_digit(i)) ++i;
  if (i < pattern.size() && pattern[i] == u',') {
    ++i;
    while (is_digit(i)) ++i;
  }
  return i < pattern.size() && pattern[i] == u'}' ? i + 1 - at : 0;
}

// What a "(" at the start of `rest` opens, and how far its opening reaches.
struct Opening {
  enum Kind { unsure, item, group, lookaround } kind;
  std::size_t length;
};

Opening opening_of(std::u16string_view rest) {
  constexpr std::size_t npos = std::u16string_view::npos;
  const auto through = [rest](char16_t close, Opening::Kind kind) {
    const std::size_t at = rest.find(close, 2);
    return at == npos ? Opening{Opening::unsure, 0} : Opening{kind, at + 1};
  };
  if (rest.starts_with(u"(*")) return {Opening::unsure, 0};  // a verb or an assertion by name
  if (!rest.starts_with(u"(?")) return {Opening::group, 1};
  const std::u16string_view after = rest.substr(2);
  if (after.empty()) return {Opening::unsure, 0};
  switch (after.front()) {
    case u':':
    case u'>':
    case u'|':
      return {Opening::group, 3};
    case u'=':
    case u'!':
      return {Opening::lookaround, 3};
    case u'<':
      if (after.starts_with(u"<=") || after.starts_with(u"<!")) return {Opening::lookaround, 4};
      return through(u'>', Opening::group);
    case u'\'':
      return through(u'\'', Opening::group);
    case u'P':
      return after.starts_with(u"P<") ? through(u'>', Opening::group) : through(u')', Opening::item);
    case u'#':
    case u'C':
    case u'R':
    case u'&':
    case u'+':
      return through(u')', Opening::item);
    default:
      break;
  }
  if (after.front() >= u'0' && after.front() <= u'9') return through(u')', Opening::item);
  // Options, for the rest of the group (")") or for a group of their own (":"). Extended mode ("x")
  // makes blanks and "#" comments of the syntax.
  const std::size_t end = after.find_first_not_of(u"abcdefghijklmnopqrstuvwyzABCDEFGHIJKLMNOPQRSTUVWXYZ^-");
  if (end == npos || (after[end] != u')' && after[end] != u':')) return {Opening::unsure, 0};
  return {after[end] == u')' ? Opening::item : Opening::group, end + 3};
}

// The pattern with a checkpoint callout wherever the matcher goes back to try anew within an
// attempt: at the start of each group and each alternative, and after each lazy quantifier; none
// within lookaround assertions. Nothing for a pattern without such a place, or with syntax that
// could hide one (extended mode, conditional groups, verbs, an unclosed class): it is checked
// between attempts only. A callout changes no match.
std::optional<std::u16string> with_checkpoints(std::u16string_view pattern) {
  constexpr std::u16string_view checkpoint = u"(?C2)";
  constexpr std::size_t npos = std::u16string_view::npos;
  std::u16string out;
  std::vector<bool> in_lookaround{false};
  bool placed = false;
  const auto place = [&] {
    if (in_lookaround.back()) return;
    out += checkpoint;
    placed = true;
  };
  std::size_t i = 0;
  const auto copy = [&](std::size_t length) {
    length = std::min(length, pattern.size() - i);
    out.append(pattern.substr(i, length));
    i += length;
  };
  while (i < pattern.size()) {
    const std::u16string_view rest = pattern.substr(i);
    if (rest.starts_with(u"\\Q")) {
      const std::size_t end = pattern.find(u"\\E", i + 2);
      copy(end == npos ? npos : end + 2 - i);
    } else if (rest.front() == u'\\') {
      copy(2);
    } else if (rest.front() == u'[') {
      const std::size_t end = class_end(pattern, i);
      if (end == npos) return std::nullopt;
      copy(end - i);
    } else if (rest.front() == u'(') {
      const Opening opening = opening_of(rest);
      if (opening.kind == Opening::unsure) return std::nullopt;
      copy(opening.length);
      if (opening.kind == Opening::item) continue;
      in_lookaround.push_back(opening.kind == Opening::lookaround || in_lookaround.back());
      place();
    } else if (rest.front() == u')') {
      if (in_lookaround.size() > 1) in_lookaround.pop_back();
      copy(1);
    } else if (rest.front() == u'|') {
      copy(1);
      place();
    } else {
      const std::size_t counted = rest.front() == u'{' ? counted_quantifier_length(pattern, i) : 0;
      const bool quantifier = counted > 0 || rest.front() == u'*' || rest.front() == u'+' || rest.front() == u'?';
      copy(std::max<std::size_t>(counted, 1));
      if (quantifier && i < pattern.size() && pattern[i] == u'?') {
        copy(1);
        place();
      }
    }
  }
  if (!placed) return std::nullopt;
  return out;
}

// One execution of a compiled pattern over a subject, bound by a deadline. `restartable` says
// that the pattern reports every attempt through its callout and that an attempt may be run
// again by a call starting where it started; `checked`, when given, is the same pattern with
// checkpoints, for such a run.
class Search {
 public:
  Search(const pcre2_code* code, const pcre2_code* checked, std::u16string_view subject, Deadline deadline,
         bool restartable)
      : code_(code),
        checked_(checked),
        subject_(subject),
        deadline_(deadline),
        restartable_(restartable),
        match_limit_(static_cast<std::uint32_t>(base_match_limit + 2 * std::min<std::size_t>(subject.size(), unset / 4))),
        data_(pcre2_match_data_create_from_pattern(code, nullptr)),
        context_(pcre2_match_context_create(nullptr)),
        stack_(pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr)) {
    if (!context_) return;
    pcre2_set_depth_limit(context_.get(), depth_limit);
    pcre2_set_heap_limit(context_.get(), heap_limit_kib);
    pcre2_set_callout(context_.get(), on_callout, this);
    if (stack_) pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  bool ready() const { return data_ && context_; }
  bool past_deadline() { return read_clock() >= deadline_; }

  // The clock is read at every ticks_per_clock_read-th call.
  bool out_of_time() { return ++ticks_ % ticks_per_clock_read == 0 && past_deadline(); }

  // The first match from `start`: pcre2_match's result, with the match in ovector().
  int next_match(std::size_t start) {
    if (!restartable_) return call(code_, start, match_limit_);
    const pcre2_code* code = code_;
    std::uint32_t limit = first_attempt_limit;
    for (;;) {
      const int result = call(code, start, limit);
      const Clock::time_point since = last_clock_read_;
      const bool ran_out = result == PCRE2_ERROR_MATCHLIMIT;
      // No later call is timed over the span of a costly one.
      if (ran_out || limit > first_attempt_limit) read_clock();
      if (result == attempt_after_costly_one) {
        start = attempt_start_;
        code = code_;
        limit = first_attempt_limit;
        continue;
      }
      if (!ran_out || limit == match_limit_ || code == checked_) return result;
      if (checked_) code = checked_;
      limit = affordable_limit(limit, last_clock_read_ - since, deadline_ - last_clock_read_,
                               code == checked_ ? checked_time_left_share : time_left_share);
      if (limit == 0) return PCRE2_ERROR_MATCHLIMIT;
      start = attempt_start_;
    }
  }

  const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(data_.get()); }

 private:
  Clock::time_point read_clock() { return last_clock_read_ = Clock::now(); }

  int call(const pcre2_code* code, std::size_t start, std::uint32_t limit) {
    attempt_start_ = start;
    call_limit_ = limit;
    pcre2_set_match_limit(context_.get(), limit);
    return pcre2_match(code, units_of(subject_), subject_.size(), start, 0, data_.get(), context_.get());
  }

  // The next allowance of an attempt whose call used up `limit` in `took`: what `share` of the
  // time left affords at that rate, or 0 when it affords no more.
  std::uint32_t affordable_limit(std::uint32_t limit, Clock::duration took, Clock::duration left,
                                 double share) const {
    if (left <= Clock::duration::zero()) return 0;
    const double rate = limit / static_cast<double>(std::max(took, Clock::duration(1)).count());
    const double affordable = std::min(share * rate * static_cast<double>(left.count()),
                                       static_cast<double>(match_limit_));
    return affordable > limit ? static_cast<std::uint32_t>(affordable) : 0;
  }

  static int on_callout(pcre2_callout_block* block, void* data) {
    auto* search = static_cast<Search*>(data);
    if (block->callout_number == checkpoint_callout) return search->out_of_time() ? PCRE2_ERROR_CALLOUT : 0;
    return search->on_attempt(*block);
  }

  // At the start of every attempt. An attempt that follows one allowed more than the first limit
  // ends the call, so that it starts afresh with the first limit.
  int on_attempt(const pcre2_callout_block& block) {
    const std::size_t previous = attempt_start_;
    attempt_start_ = block.start_match;
    if (restartable_ && call_limit_ > first_attempt_limit && block.start_match != previous)
      return attempt_after_costly_one;
    return out_of_time() ? PCRE2_ERROR_CALLOUT : 0;
  }

  const pcre2_code* code_;
  const pcre2_code* checked_;
  std::u16string_view subject_;
  Deadline deadline_;
  bool restartable_;
  std::uint32_t match_limit_;
  MatchDataPtr data_;
  MatchContextPtr context_;
  JitStackPtr stack_;
  std::size_t attempt_start_ = 0;
  std::uint32_t call_limit_ = 0;
  unsigned ticks_ = 0;
  // The clock's last reading, taken at the latest when the attempt now running began. A call that
  // uses up its allowance is timed from it rather than from a reading of its own, which every
  // call would pay for: the few cheaper attempts that may share the span make the rate read low,
  // never high.
  Clock::time_point last_clock_read_ = Clock::now();
};

}  // namespace

void set_time_limit(std::chrono::milliseconds limit) { time_limit_ms = limit.count(); }

std::chrono::milliseconds time_limit() { return std::chrono::milliseconds(time_limit_ms.load()); }

Deadline deadline_from_now() { return Clock::now() + time_limit(); }

// A compiled pattern, or why it was rejected. Shared by every execution; each execution brings
// its own match data and JIT stack, so executions on several threads do not meet.
class RegExp::Code {
 public:
  Code(std::u16string_view pattern, const Options& options) { compile(pattern, options); }

  const std::optional<PatternError>& error() const { return error_; }
  int group_count() const { return group_count_; }

  // Appends the offsets of the matches in `subject` (every match, or only the first); false when
  // the execution fails.
  bool find(std::u16string_view subject, bool global, Deadline deadline, std::vector<std::uint32_t>& offsets) const {
    if (!code_ || subject.size() >= unset) return false;
    Search search(code_.get(), checked_code_.get(), subject, deadline, restartable_);
    if (!search.ready() || search.past_deadline()) return false;
    const std::size_t pairs = static_cast<std::size_t>(group_count_) + 1;
    for (std::size_t start = 0; start <= subject.size();) {
      if (search.out_of_time()) return false;
      const int result = search.next_match(start);
      if (result == PCRE2_ERROR_NOMATCH) return true;
      if (result < 0) return false;
      const PCRE2_SIZE* ovector = search.ovector();
      for (std::size_t i = 0; i < 2 * pairs; ++i)
        offsets.push_back(ovector[i] == PCRE2_UNSET ? unset : static_cast<std::uint32_t>(ovector[i]));
      if (!global) return true;
      // As in the component, an empty match moves the search on by one character.
      start = ovector[1] > ovector[0] ? ovector[1] : after_character(subject, ovector[1]);
    }
    return true;
  }

 private:
  static CodePtr compile_pattern(std::u16string_view pattern, const Options& options, int& error_code,
                                 PCRE2_SIZE& error_offset) {
    CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) {
      error_code = PCRE2_ERROR_NOMEMORY;
      return nullptr;
    }
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    return CodePtr(pcre2_compile(units_of(pattern), pattern.size(), to_pcre2_options(options), &error_code,
                                 &error_offset, context.get()));
  }

  // The pattern itself decides whether it is rejected. What runs is the same pattern behind a
  // callout that reports every attempt; "\E" closes a trailing \Q. Should the wrapped form not
  // compile (a leading (*VERB), a trailing (?x) comment), the pattern runs as it stands, each
  // call with the whole match limit and the deadline checked between calls.
  void compile(std::u16string_view pattern, const Options& options) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    code_ = compile_pattern(pattern, options, error_code, error_offset);
    if (!code_) {
      error_ = PatternError{error_message(error_code), static_cast<int>(error_offset)};
      return;
    }
    const std::u16string timed = u"(?C1)(?:" + std::u16string(pattern) + u"\\E)";
    if (CodePtr timed_code = compile_pattern(timed, options, error_code, error_offset);
        timed_code && capture_count(timed_code.get()) == capture_count(code_.get())) {
      code_ = std::move(timed_code);
      restartable_ = !anchors_at_call_start(pattern);
      if (restartable_) checked_code_ = compile_checked(pattern, options, capture_count(code_.get()));
    }
    // Without JIT the interpreter runs the same pattern, only slower.
    pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);
    group_count_ = capture_count(code_.get());
  }

  // The timed form of the pattern with checkpoints; none when it has none or they do not compile
  // to the same groups.
  static CodePtr compile_checked(std::u16string_view pattern, const Options& options, int group_count) {
    const std::optional<std::u16string> checked = with_checkpoints(pattern);
    if (!checked) return nullptr;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    CodePtr code = compile_pattern(u"(?C1)(?:" + *checked + u"\\E)", options, error_code, error_offset);
    if (!code || capture_count(code.get()) != group_count) return nullptr;
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
  }

  static int capture_count(const pcre2_code* code) {
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    return static_cast<int>(captures);
  }

  CodePtr code_;
  CodePtr checked_code_;
  std::optional<PatternError> error_;
  int group_count_ = 0;
  bool restartable_ = false;
};

MatchCollection::MatchCollection(std::shared_ptr<const std::u16string> subject, int group_count,
                                 std::vector<std::uint32_t> offsets)
    : subject_(std::move(subject)), group_count_(group_count), offsets_(std::move(offsets)) {}

int MatchCollection::count() const {
  return static_cast<int>(offsets_.size() / (2 * (static_cast<std::size_t>(group_count_) + 1)));
}

const std::uint32_t* MatchCollection::offsets_of(int index) const {
  return offsets_.data() + 2 * (static_cast<std::size_t>(group_count_) + 1) * index;
}

std::optional<Match> MatchCollection::item(int index) const {
  if (index < 0 || index >= count()) return std::nullopt;
  const std::uint32_t* offsets = offsets_of(index);
  Match match;
  match.value = span(*subject_, offsets[0], offsets[1]);
  match.first_index = static_cast<int>(offsets[0]);
  for (int group = 1; group <= group_count_; ++group)
    match.sub_matches.emplace_back(span(*subject_, offsets[2 * group], offsets[2 * group + 1]));
  return match;
}

std::u16string_view MatchCollection::value(int index) const {
  if (index < 0 || index >= count()) return {};
  const std::uint32_t* offsets = offsets_of(index);
  return span(*subject_, offsets[0], offsets[1]);
}

std::shared_ptr<RegExp> RegExp::create() {
  if (!com_initialized()) return nullptr;
  return std::shared_ptr<RegExp>(new RegExp());
}

RegExp::RegExp() = default;
RegExp::~RegExp() = default;

void RegExp::set_ignore_case(bool on) {
  if (on != options_.ignore_case) code_.reset();
  options_.ignore_case = on;
}

void RegExp::set_multiline(bool on) {
  if (on != options_.multiline) code_.reset();
  options_.multiline = on;
}

void RegExp::set_global(bool on) { options_.global = on; }

void RegExp::set_pattern(std::u16string pattern) {
  pattern_ = std::move(pattern);
  code_.reset();
}

const RegExp::Code* RegExp::compiled() {
  if (!code_) code_ = std::make_unique<Code>(pattern_, options_);
  return code_.get();
}

std::optional<PatternError> RegExp::pattern_error() { return compiled()->error(); }

std::shared_ptr<MatchCollection> RegExp::execute(std::u16string target, Deadline deadline) {
  return execute(std::make_shared<const std::u16string>(std::move(target)), deadline);
}

std::shared_ptr<MatchCollection> RegExp::execute(std::shared_ptr<const std::u16string> target, Deadline deadline) {
  const Code* code = compiled();
  std::vector<std::uint32_t> offsets;
  if (!code->find(*target, options_.global, deadline, offsets)) return nullptr;
  return std::make_shared<MatchCollection>(std::move(target), code->group_count(), std::move(offsets));
}

std::optional<std::u16string> RegExp::replace(std::u16string_view target, std::u16string_view replacement,
                                              Deadline deadline) {
  const Code* code = compiled();
  std::vector<std::uint32_t> offsets;
  if (!code->find(target, options_.global, deadline, offsets)) return std::nullopt;
  const std::size_t stride = 2 * (static_cast<std::size_t>(code->group_count()) + 1);
  std::u16string result;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < offsets.size(); at += stride) {
    const std::uint32_t* match = offsets.data() + at;
    result += target.substr(copied, match[0] - copied);
    append_replacement(result, replacement, target, match, code->group_count());
    copied = match[1];
  }
  result += target.substr(copied);
  return result;
}

}  // namespace platform::regexp
