/*
 * Checks web::RegexObject, which compiles a pattern against a GBK target through the platform
 * regexp component and then reports match counts, match and sub-match texts with their GBK byte
 * positions, the pattern it used, and replacements. Owned ends an object the way its holders do,
 * with destroy() and then delete, and construction and destroy also balance COM on their own
 * thread. Each compile replaces the earlier results, and a failed one leaves the object reading as
 * empty. Other tests drive platform::regexp::RegExp directly to check pattern errors, the global
 * time limit, and costly attempts that are run again. Matches and sub-matches are numbered from 1,
 * and indices out of range read as empty.
 */
#include "web/regex_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/regexp.h"

namespace {

using web::RegexObject;
using web::Text;

// Turns a UTF-8 literal into GBK bytes, which is the encoding the object takes and returns.
Text gbk(const char* utf8_text) { return platform::codepage::gbk(utf8_text); }

// An object as its owners hold it: destroyed, then freed.
class Owned {
 public:
  // Defaults to a new object, or takes over one returned by copy(); Owned is the only owner.
  explicit Owned(RegexObject* made = new RegexObject()) : object_(made) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { finish(); }

  RegexObject* operator->() const { return object_; }

  // The null check means a test can end an object early, and the destructor then does nothing.
  void finish() {
    if (!object_) return;
    object_->destroy();
    delete object_;
    object_ = nullptr;
  }

 private:
  RegexObject* object_;
};

template <typename Work>
void on_new_thread(Work work) {
  // Joining right away keeps work on a thread whose COM state starts uninitialised.
  std::thread thread(work);
  thread.join();
}

TEST(RegexObject, NeverCompiledReadsAsEmpty) {
  Owned regex;
  EXPECT_EQ(regex->match_count(), 0);
  EXPECT_EQ(regex->submatch_count(), 0);
  EXPECT_EQ(regex->match_text(1), "");
  EXPECT_EQ(regex->submatch_text(1, 1), "");
  EXPECT_EQ(regex->pattern(), "");
  EXPECT_EQ(regex->replace("x"), "");
  // Before any compile, the target variant holds the int32 0.
  EXPECT_EQ(std::get<std::int32_t>(regex->target), 0);
}

TEST(RegexObject, ConstructionAndDestroyBalanceComOnTheirThread) {
  on_new_thread([] {
    EXPECT_FALSE(platform::com_initialized());
    auto* regex = new RegexObject();
    EXPECT_TRUE(platform::com_initialized());
    // The copy keeps COM initialised after the original is destroyed; only the last destroy on the
    // thread uninitialises it.
    RegexObject* twin = regex->copy();
    regex->destroy();
    delete regex;
    EXPECT_TRUE(platform::com_initialized());
    twin->destroy();
    delete twin;
    EXPECT_FALSE(platform::com_initialized());
  });
}

TEST(RegexObject, CompileFailsOnAThreadWithoutCom) {
  Owned regex;
  on_new_thread([&] {
    // Without COM on this thread the component cannot be made, so compile fails and the object
    // reads as empty.
    EXPECT_EQ(platform::regexp::RegExp::create(), nullptr);
    EXPECT_FALSE(regex->compile("a", "aaa"));
    EXPECT_EQ(regex->match_count(), 0);
    EXPECT_EQ(regex->match_text(1), "");
    EXPECT_EQ(regex->pattern(), "");
    EXPECT_EQ(regex->replace("b"), "");
  });
  // A thread that initialises COM for itself, as the order fetch does, can compile.
  on_new_thread([&] {
    platform::com_initialize();
    // With COM set up on this thread, "a" matches each of the three letters, because matching is
    // global by default.
    EXPECT_TRUE(regex->compile("a", "aaa"));
    EXPECT_EQ(regex->match_count(), 3);
    platform::com_uninitialize();
  });
}

TEST(RegexObject, RejectedPatternIsAFailedCompile) {
  Owned regex;
  for (const char* pattern : {"(abc", "a)", "[b", "x{2,1}", "a**"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(regex->compile(pattern, "abc a) x"));
    EXPECT_EQ(regex->match_count(), 0);
    EXPECT_EQ(regex->submatch_count(), 0);
    EXPECT_EQ(regex->replace("-"), "");
  }
  // After the rejected patterns, the same object still compiles.
  EXPECT_TRUE(regex->compile("a", "abc"));
  EXPECT_EQ(regex->match_count(), 1);

  auto component = platform::regexp::RegExp::create();
  ASSERT_NE(component, nullptr);
  component->set_pattern(u"(abc");
  ASSERT_TRUE(component->pattern_error().has_value());
  EXPECT_FALSE(component->pattern_error()->message.empty());
  // A pattern with an error makes execute return null rather than an empty collection.
  EXPECT_EQ(component->execute(u"abc"), nullptr);
}

TEST(RegexObject, ReadsMatchesAndSubMatches) {
  Owned regex;
  // The second match lacks the optional (x), so its second sub-match is empty.
  EXPECT_TRUE(regex->compile("<a>(\\d+)</a>(x)?", "<a>12</a>x <a>345</a>"));
  ASSERT_EQ(regex->match_count(), 2);
  EXPECT_EQ(regex->match_text(1), "<a>12</a>x");
  EXPECT_EQ(regex->match_text(2), "<a>345</a>");
  EXPECT_EQ(regex->submatch_text(1, 1), "12");
  EXPECT_EQ(regex->submatch_text(2, 1), "345");
  EXPECT_EQ(regex->submatch_text(2, 2), "");  // took no part in the match
  // Index 0, negative indices and indices past the count all read as empty, for matches and for
  // sub-matches alike.
  for (int n : {0, -1, 3}) EXPECT_EQ(regex->match_text(n), "") << n;
  for (auto [n, m] : std::initializer_list<std::pair<int, int>>{{1, 0}, {1, 3}, {0, 1}, {3, 1}})
    EXPECT_EQ(regex->submatch_text(n, m), "") << n << "," << m;
  // Reading out-of-range indices leaves the results as they were.
  EXPECT_EQ(regex->match_text(2), "<a>345</a>");

  // No match is still a successful compile: true means the search ran, not that it found anything.
  EXPECT_TRUE(regex->compile("zzz", "abc"));
  EXPECT_EQ(regex->match_count(), 0);
  EXPECT_EQ(regex->match_text(1), "");
}

TEST(RegexObject, SubmatchCountDescribesTheFirstMatch) {
  Owned regex;
  EXPECT_TRUE(regex->compile("(x)(y)|z", "xy z xy"));
  EXPECT_EQ(regex->match_count(), 3);
  // The count of two comes from the first match, and the match on z has an empty first group.
  EXPECT_EQ(regex->submatch_count(), 2);
  EXPECT_EQ(regex->submatch_text(2, 1), "");
  EXPECT_TRUE(regex->compile("(x)(y)|z", "z xy"));
  // Even when the first match is the z branch, its two unset groups are still counted.
  EXPECT_EQ(regex->submatch_count(), 2);
  EXPECT_TRUE(regex->compile("x", "xy"));
  EXPECT_EQ(regex->submatch_count(), 0);
}

TEST(RegexObject, Options) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* target;
    // nullopt keeps the object's default: ignore case, multi-line and global.
    std::optional<bool> case_sensitive, multi_line, global;
    std::vector<const char*> matches;
  };
  const Case cases[] = {
      {"defaults ignore case", "abc", "ABC aBc", {}, {}, {}, {"ABC", "aBc"}},
      {"case-sensitive", "abc", "ABC abc", true, {}, {}, {"abc"}},
      {"defaults are multi-line over LF and CRLF", "^\\w+$", "ab\ncd\r\nEF", {}, {}, {}, {"ab", "cd", "EF"}},
      {"single-line anchors", "^\\w+$", "ab\ncd", {}, false, {}, {}},
      {"single-line $ only at the end", "\\w+$", "ab\ncd\n", {}, false, {}, {}},
      {"not global", "\\d", "1 2 3", {}, {}, false, {"1"}},
      {"not global, no match", "x", "1 2 3", {}, {}, false, {}},
      {"dot stops at line breaks", "a.+", "ab\r\nac", {}, {}, {}, {"ab", "ac"}},
      {"lazy span over lines", "<b>([\\s\\S]*?)</b>", "<b>1\r\n2</b><b>3</b>", {}, {}, {}, {"<b>1\r\n2</b>", "<b>3</b>"}},
      {"empty matches move on", "x*", "ab", {}, {}, {}, {"", "", ""}},
      {"ASCII \\s and \\w", "\\s\\w", "\t_ a", {}, {}, {}, {"\t_", " a"}},
      {"JavaScript escapes", "\\u0041\\x42", "AB", {}, {}, {}, {"AB"}},
  };
  Owned regex;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Options are passed in the order case_sensitive, multi_line, global.
    EXPECT_TRUE(regex->compile(c.pattern, c.target, c.case_sensitive, c.multi_line, c.global));
    ASSERT_EQ(regex->match_count(), static_cast<int>(c.matches.size()));
    for (std::size_t i = 0; i < c.matches.size(); ++i)
      EXPECT_EQ(regex->match_text(static_cast<int>(i) + 1), c.matches[i]);
  }
}

TEST(RegexObject, IgnoresCaseOverChineseAndAscii) {
  Owned regex;
  // Case is ignored for the ASCII letters between Chinese characters, while abd does not match.
  EXPECT_TRUE(regex->compile(gbk("订单abc(号\\d+)"), gbk("x订单ABC号12 订单aBc号3 订单abd号4")));
  ASSERT_EQ(regex->match_count(), 2);
  EXPECT_EQ(regex->match_text(1), gbk("订单ABC号12"));
  EXPECT_EQ(regex->match_text(2), gbk("订单aBc号3"));
  EXPECT_EQ(regex->submatch_text(1, 1), gbk("号12"));
  EXPECT_EQ(regex->pattern(), gbk("订单abc(号\\d+)"));
}

TEST(RegexObject, QuoteMarker) {
  Owned regex;
  const Text pattern = gbk("value=#引号(\\d+)#引号");
  const Text target = gbk("value=\"42\" value=#引号7#引号");
  // The sixth argument replaces the quote marker in the pattern with a double quote, and pattern()
  // then reports the replaced form.
  EXPECT_TRUE(regex->compile(pattern, target, {}, {}, {}, true));
  ASSERT_EQ(regex->match_count(), 1);
  EXPECT_EQ(regex->match_text(1), "value=\"42\"");
  EXPECT_EQ(regex->pattern(), "value=\"(\\d+)\"");
  // With the flag unset or false, the marker is matched literally and only the second value
  // matches.
  for (std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false)}) {
    EXPECT_TRUE(regex->compile(pattern, target, {}, {}, {}, flag));
    ASSERT_EQ(regex->match_count(), 1);
    EXPECT_EQ(regex->match_text(1), gbk("value=#引号7#引号"));
  }
}

TEST(RegexObject, PositionsAreGbkByteOffsets) {
  struct Case {
    const char* name;
    Text pattern, target;
    int n, m;  // m 0: the whole match
    Text text;
    int position;
  };
  // Traces: 中文ab中 is 4+2+2 = 8 bytes before cd; in 值1 中值2 the second match starts at 3+1+2 = 6; in
  // the Chinese i-tag case the second match starts at 9, plus 3 for <i>, giving 12.
  const Case cases[] = {
      {"ASCII only", "d(e)f", "abc def", 1, 0, "def", 4},
      {"after 3 double-byte and 2 single-byte", "cd", gbk("中文ab中cd"), 1, 0, "cd", 8},
      {"second match", gbk("值(\\d)"), gbk("值1 中值2"), 2, 0, gbk("值2"), 6},
      {"trail byte is a letter", "b", "\x81\x62" "b", 1, 0, "b", 2},
      {"sub-match after a trail byte letter", "[\\s\\S](b)", "\x81\x62" "b", 1, 1, "b", 2},
      {"sub-match searched from its match", "a(b)", "xb ab", 1, 1, "b", 4},
      {"sub-match of second match", gbk("<i>(中)</i>"), gbk("<i>中</i><i>中</i>"), 2, 1, gbk("中"), 12},
      {"sub-match search ignores case", "X.(x)", "X-x", 1, 1, "x", 0},
      {"empty sub-match at its match", "a(x?)b", gbk("中ab"), 1, 1, "", 2},
  };
  Owned regex;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(regex->compile(c.pattern, c.target));
    // -7 is not a valid position, so the check shows that the call wrote one.
    int position = -7;
    EXPECT_EQ(c.m == 0 ? regex->match_text(c.n, &position) : regex->submatch_text(c.n, c.m, &position), c.text);
    EXPECT_EQ(position, c.position);
  }
  EXPECT_TRUE(regex->compile("X.(x)", "X-x", true));
  int position = -7;
  EXPECT_EQ(regex->submatch_text(1, 1, &position), "x");
  EXPECT_EQ(position, 2);
}

TEST(RegexObject, CompileTwiceReadsOnlyTheSecondTarget) {
  Owned regex;
  EXPECT_TRUE(regex->compile("\\d+", "1 22 333"));
  EXPECT_TRUE(regex->compile("[a-z]+", gbk("中xy")));
  ASSERT_EQ(regex->match_count(), 1);
  EXPECT_EQ(regex->match_text(1), "xy");
  EXPECT_EQ(regex->match_text(2), "");
  // The target variant now holds the second text.
  EXPECT_EQ(std::get<Text>(regex->target), gbk("中xy"));
}

TEST(RegexObject, ObjectsCompiledOneAfterAnotherReadTheirOwnTargets) {
  // Targets in turn: the same text twice, then another of the same length, then the first again.
  struct Step {
    const char* pattern;
    Text target;
    std::vector<Text> matches;
  };
  const Step steps[] = {
      {"<a>\\d</a>", "<a>1</a><b>2</b>", {"<a>1</a>"}},
      {"<b>\\d</b>", "<a>1</a><b>2</b>", {"<b>2</b>"}},
      {"<b>\\d</b>", "<b>3</b><a>4</a>", {"<b>3</b>"}},
      {"\\d", gbk("中1") + "<a>" + gbk("文") + "</a>", {"1"}},
      {"<a>\\d</a>", "<a>1</a><b>2</b>", {"<a>1</a>"}},
  };
  // Owned can be neither copied nor moved, so the objects are held through unique_ptr; all are
  // compiled before any is read.
  std::vector<std::unique_ptr<Owned>> objects;
  for (const Step& step : steps) {
    Owned& regex = *objects.emplace_back(std::make_unique<Owned>());
    EXPECT_TRUE(regex->compile(step.pattern, step.target));
  }
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    Owned& regex = *objects[i];
    ASSERT_EQ(regex->match_count(), static_cast<int>(steps[i].matches.size()));
    for (std::size_t n = 0; n < steps[i].matches.size(); ++n)
      EXPECT_EQ(regex->match_text(static_cast<int>(n) + 1), steps[i].matches[n]);
    EXPECT_EQ(std::get<Text>(regex->target), steps[i].target);
  }
}

TEST(RegexObject, CopyIsIndependent) {
  Owned source;
  EXPECT_TRUE(source->compile("(\\d)\\w", "1a 2b"));
  Owned twin(source->copy());
  // The copy shares its source's component pointer but keeps its own results.
  EXPECT_EQ(twin->component, source->component);
  EXPECT_EQ(twin->match_count(), 2);
  EXPECT_EQ(twin->match_text(2), source->match_text(2));
  EXPECT_EQ(twin->submatch_text(1, 1), "1");
  EXPECT_EQ(twin->pattern(), "(\\d)\\w");
  // Each digit group becomes <1> and <2>, and the space between the matches is kept.
  EXPECT_EQ(twin->replace("<$1>"), "<1> <2>");

  EXPECT_TRUE(twin->compile("z", "zzz"));
  EXPECT_EQ(twin->match_count(), 3);
  EXPECT_EQ(source->match_count(), 2);
  EXPECT_EQ(source->match_text(1), "1a");
  EXPECT_EQ(source->pattern(), "(\\d)\\w");

  Owned third(source->copy());
  // Ending the source leaves a later copy's results readable.
  source.finish();
  EXPECT_EQ(third->match_text(2), "2b");
}

TEST(RegexObject, Replace) {
  struct Case {
    const char* pattern;
    const char* target;
    const char* replacement;
    std::optional<bool> global;
    const char* result;
  };
  // Traces: with one group, $12 is $1 followed by 2 and $01 is group 1; with eleven groups,
  // $11$10$1 gives kja; $0 and a lone $ stay literal.
  const Case cases[] = {
      {"(\\d+)", "a1b22", "[$1]", {}, "a[1]b[22]"},
      {"(\\d+)", "a1b22", "[$1]", false, "a[1]b22"},
      {"b", "abc", "[$&|$`|$']", {}, "a[b|a|c]c"},
      {"b", "abc", "$$ $0 $1 $", {}, "a$ $0 $1 $c"},
      {"(a)", "a", "$12 $01", {}, "a2 a"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", "$11$10$1", {}, "kja"},
      {"(a)|(b)", "ab", "[$2]", {}, "[][b]"},
      {"x*", "ab", "-", {}, "-a-b-"},
      {"q", "abc", "-", {}, "abc"},
  };
  Owned regex;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacement);
    EXPECT_TRUE(regex->compile(c.pattern, c.target, {}, {}, c.global));
    EXPECT_EQ(regex->replace(c.replacement), c.result);
  }
  EXPECT_TRUE(regex->compile(gbk("值"), gbk("中值文")));
  EXPECT_EQ(regex->replace(gbk("号")), gbk("中号文"));
  // With no argument, replace deletes the matches.
  EXPECT_EQ(regex->replace(), gbk("中文"));
}

// The time limit shortened for one test: by default an execution that cannot finish at once
// fails.
class ShortTimeLimit {
 public:
  // Saves the global time limit and sets a shorter one; the destructor puts the saved value back
  // even when an assertion ends the test.
  explicit ShortTimeLimit(std::chrono::milliseconds limit = std::chrono::milliseconds(50))
      : saved_(platform::regexp::time_limit()) {
    platform::regexp::set_time_limit(limit);
  }
  ShortTimeLimit(const ShortTimeLimit&) = delete;
  ShortTimeLimit& operator=(const ShortTimeLimit&) = delete;
  ~ShortTimeLimit() { platform::regexp::set_time_limit(saved_); }

 private:
  std::chrono::milliseconds saved_;
};

Text repeated(const Text& unit, std::size_t size) {
  Text text;
  // The loop stops once size is reached, so the text can overshoot by less than one unit, which
  // the reserve already covers.
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

TEST(RegexObject, BacktrackingPatternFailsInsteadOfHanging) {
  Owned regex;
  // One attempt passes the match limit.
  EXPECT_FALSE(regex->compile("(a+)+b", Text(1 << 20, 'a')));
  EXPECT_EQ(regex->match_count(), 0);
  // A pattern that needs no backtracking finds its one match over the same 1 MiB target.
  EXPECT_TRUE(regex->compile("a+$", Text(1 << 20, 'a')));
  EXPECT_EQ(regex->match_count(), 1);
}

// Searches that would run for hours end at the time limit, whether their time goes into one
// attempt, into many costly attempts or into very many matches.
TEST(RegexObject, TimeLimitEndsTheSearch) {
  struct Case {
    const char* name;
    const char16_t* pattern;
    std::u16string unit;
  };
  const Case cases[] = {
      {"lazy spans that never close", u"/>----([\\s\\S]*?)<br/>", u"<td>x</td><img/>----abc\r\n"},
      {"nested quantifiers over short runs", u"(a+)+b", u"aaaaaaaaaaaaaaaaaaaaa "},
      {"nested quantifiers over one run", u"(a+)+b", u"a"},
      {"very many matches", u"[a-z]", u"abcdefgh"},
  };
  // The Owned object keeps COM initialised on this thread, so RegExp::create can succeed.
  Owned com_on_this_thread;
  ShortTimeLimit short_limit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string target;
    // Builds a 32 Mi UTF-16 target by repeating the unit until it is at least that long.
    target.reserve((std::size_t{32} << 20) + c.unit.size());
    while (target.size() < (std::size_t{32} << 20)) target += c.unit;
    auto component = platform::regexp::RegExp::create();
    ASSERT_NE(component, nullptr);
    component->set_global(true);
    component->set_pattern(c.pattern);
    // Both execute and replace give nothing once the limit is hit, rather than partial results.
    EXPECT_EQ(component->execute(target), nullptr);
    EXPECT_EQ(component->replace(target, u"-"), std::nullopt);
  }
}

// The limit covers the whole compile, the conversion of a 200 MB target included; the object
// goes on working.
TEST(RegexObject, TimeLimitEndsACompileOverAHugeTarget) {
  Owned regex;
  // A target of about 200 MiB, whose conversion alone takes up part of the shortened limit.
  const Text page = repeated("<td>x</td><img/>----abc\r\n", std::size_t{200} << 20);
  {
    ShortTimeLimit short_limit;
    EXPECT_FALSE(regex->compile("/>----([\\s\\S]*?)<br/>", page));
    EXPECT_EQ(regex->match_count(), 0);
    EXPECT_EQ(regex->match_text(1), "");
    EXPECT_EQ(regex->replace("-"), "");
  }
  // "aa " repeated to 30 bytes is ten units, so a+ followed by a space matches 10 times.
  EXPECT_TRUE(regex->compile("a+ ", repeated("aa ", 30)));
  EXPECT_EQ(regex->match_count(), 10);
}

// An attempt that needs much work is run again from its start with more allowed: the matches
// are those of one unbounded search.
TEST(RegexObject, CostlyAttemptsFindTheSameMatches) {
  const Text span = Text(3 << 20, 'x');
  struct Case {
    const char* name;
    Text pattern, target;
    std::optional<bool> global;
    std::vector<Text> matches;
    std::vector<int> positions;
  };
  // Traces for the first case: <b>1</b> is 8 bytes, so the second match is at 8, and it is 3 +
  // span + 4 long, so the third is at span + 15.
  const Case cases[] = {
      {"a costly match among cheap ones", "<b>[\\s\\S]*?</b>", "<b>1</b><b>" + span + "</b><b>2</b>", {},
       {"<b>1</b>", "<b>" + span + "</b>", "<b>2</b>"}, {0, 8, static_cast<int>(span.size()) + 15}},
      {"a costly attempt that fails, then a match", "a[\\s\\S]*?c|b", "a" + span + "b", {},
       {"b"}, {static_cast<int>(span.size()) + 1}},
      {"costly attempts that fail, then a match at the end", "a[\\s\\S]*?c|b$", "a" + span + "aa" + span + "b",
       false, {"b"}, {static_cast<int>(2 * span.size()) + 3}},
      {"a costly match found alone", "^a[\\s\\S]*?b", span + "\na" + span + "b", false,
       {"a" + span + "b"}, {static_cast<int>(span.size()) + 1}},
      // A costly attempt runs again on a form of the pattern with callouts placed by its syntax.
      {"named group and lookarounds", "(?<tag>b)[\\s\\S]*?(?=</b>)|(?<=</)b", "b" + span + "</b>", {},
       {"b" + span, "b"}, {0, static_cast<int>(span.size()) + 3}},
      {"brackets and bars in classes", "[(|)]x[\\s\\S]*?[|\\]]|b|[]", "(x" + span + "]b", {},
       {"(x" + span + "]", "b"}, {0, static_cast<int>(span.size()) + 3}},
      {"escaped and quoted brackets", "\\(x[\\s\\S]*?\\Q)|\\E|b", "(x" + span + ")|b", {},
       {"(x" + span + ")|", "b"}, {0, static_cast<int>(span.size()) + 4}},
      {"counted quantifiers and options", "(?i:A){2}?[\\s\\S]{2,}?c|b", "aa" + span + "cb", {},
       {"aa" + span + "c", "b"}, {0, static_cast<int>(span.size()) + 3}},
      {"extended mode, checked between attempts only", "(?x) a [\\s\\S]*? c | b", "a" + span + "b", {},
       {"b"}, {static_cast<int>(span.size()) + 1}},
  };
  Owned regex;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(regex->compile(c.pattern, c.target, {}, {}, c.global));
    ASSERT_EQ(regex->match_count(), static_cast<int>(c.matches.size()));
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
      int position = -1;
      EXPECT_EQ(regex->match_text(static_cast<int>(i) + 1, &position), c.matches[i]) << i;
      EXPECT_EQ(position, c.positions[i]) << i;
    }
  }
}

// One attempt of many million steps, found between cheap matches, is run again once from its
// start and succeeds within the limit; with the limit shortened below its need it fails. How close
// to the limit such an attempt may come is a figure of bench/bench_regex.cpp.
TEST(RegexObject, CostlyAttemptWithinTheTimeLimitSucceeds) {
  // At "@" each pair of lazy steps tries a span of 100 letters that "!" never ends: about 16.5
  // million steps in all. The padding raises the match limit, which grows with the target, above
  // them.
  const std::u16string costly_attempt = u"@" + std::u16string(4060, u'a') + std::u16string(100, u'z') + u"\n!";
  // <1> takes 3 units, so <2> starts at 3 + costly_attempt.size(); the 4 Mi spaces are the padding
  // that raises the match limit.
  const std::u16string target = u"<1>" + costly_attempt + u"<2>" + std::u16string(std::size_t{4} << 20, u' ');

  Owned com_on_this_thread;
  auto component = platform::regexp::RegExp::create();
  ASSERT_NE(component, nullptr);
  component->set_global(true);
  component->set_pattern(u"@a*?a*?[a-z]{0,100}!|<\\d>");
  ASSERT_FALSE(component->pattern_error().has_value());

  const std::shared_ptr<platform::regexp::MatchCollection> matches = component->execute(target);
  ASSERT_NE(matches, nullptr);
  ASSERT_EQ(matches->count(), 2);
  EXPECT_EQ(matches->item(0)->value, u"<1>");
  EXPECT_EQ(matches->item(1)->value, u"<2>");
  EXPECT_EQ(matches->item(1)->first_index, static_cast<int>(3 + costly_attempt.size()));

  // With 1 ms allowed, the same search must now fail as a whole.
  ShortTimeLimit far_below_the_need(std::chrono::milliseconds(1));
  EXPECT_EQ(component->execute(target), nullptr);
}

TEST(RegexObject, LargeAndInvalidTargets) {
  Owned regex;
  const Text item = gbk("<orderno>订单") + "123</orderno>\r\n";
  Text reply;
  while (reply.size() < 10 * 1024 * 1024) reply += item;
  // reply is a whole number of items, so this division is exact.
  const int items = static_cast<int>(reply.size() / item.size());
  EXPECT_TRUE(regex->compile("<orderno>([\\s\\S]*?)</orderno>", reply));
  ASSERT_EQ(regex->match_count(), items);
  EXPECT_EQ(regex->submatch_text(items, 1), gbk("订单") + "123");
  int position = 0;
  // The last match starts one item from the end and omits the item's trailing CRLF.
  EXPECT_EQ(regex->match_text(items, &position), item.substr(0, item.size() - 2));
  EXPECT_EQ(position, static_cast<int>(reply.size() - item.size()));
  // A lazy span over the whole target stays within the limits.
  EXPECT_TRUE(regex->compile("^<orderno>([\\s\\S]*?)\\r\\n\\r\\n", reply + "\r\n", {}, false));
  EXPECT_EQ(regex->match_count(), 1);

  const Text invalid = "\xFF" "ab\x81" "\x20" "cd\x80\x81";
  // Compile still succeeds on this byte string, and the ASCII letter runs are found as two
  // matches, ab first.
  EXPECT_TRUE(regex->compile("[a-d]+", invalid));
  ASSERT_EQ(regex->match_count(), 2);
  EXPECT_EQ(regex->match_text(1), "ab");
  EXPECT_TRUE(regex->compile("[\\s\\S]", invalid));
  EXPECT_GT(regex->match_count(), 0);
}

}  // namespace
