// The GUI run time's text operations (platform/text.h): positions from 1, -1 for a failed
// search, matches only at GBK character boundaries, ASCII-only case folding.

#include "platform/text.h"

#include <climits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace std::string_literals;

// One row per search: name labels the row in SCOPED_TRACE, and expected is a 1-based byte position
// or -1.
struct FindCase {
  const char* name;
  std::string text;
  std::string what;
  int position;  // start for find_text, before for find_text_before
  bool ignore_case;
  int expected;
};

// The case "start on a trail byte" traces the boundary rule. In "\xB3\x41\x41" the first two bytes
// are one character, so start 2 falls on its trail byte. That byte is no match, and the A at byte
// 3 is found.
TEST(TextFind, FromPosition) {
  const FindCase cases[] = {
      {"first match", "abcabc", "bc", 1, false, 2},
      {"from a later byte", "abcabc", "bc", 3, false, 5},
      {"match must begin at the start or later", "abcabc", "bc", 6, false, -1},
      {"zero start searches all", "abcabc", "bc", 0, false, 2},
      {"negative start searches all", "abcabc", "bc", -5, false, 2},
      {"start past the end", "abc", "c", 4, false, -1},
      {"start far past the end", "abc", "c", 100, false, -1},
      {"not found", "abc", "x", 1, false, -1},
      {"longer than the text", "ab", "abc", 1, false, -1},
      {"empty what", "abc", "", 1, false, 1},
      {"empty what from a later byte", "abc", "", 3, false, 1},
      {"empty what past the end", "abc", "", 4, false, -1},
      {"empty what in the empty text", "", "", 1, false, -1},
      {"empty text", "", "a", 1, false, -1},
      {"trail byte 0x40 is not a match", "\xB0\x40@", "@", 1, false, 3},
      {"trail byte only", "\xB0\x40", "@", 1, false, -1},
      {"ASCII letter as trail byte", "\x81\x41" "A", "A", 1, false, 3},
      {"match across two characters", "\xB3\xE4\xD6\xB5", "\xE4\xD6", 1, false, -1},
      {"double-byte character", "x\xB3\xE4", "\xB3\xE4", 1, false, 2},
      {"lone lead byte at the end", "a\xB0", "\xB0", 1, false, 2},
      {"lead byte of a character", "\xB3\xE4", "\xB3", 1, false, 1},
      {"start on a trail byte", "\xB3\x41\x41", "A", 2, false, 3},
      {"zero byte inside", "a\0b"s, "b", 1, false, 3},
      {"ignore case", "xABC", "b", 1, true, 3},
      {"case matters without the flag", "abc", "B", 1, false, -1},
      {"ignore case on a mixed word", "Content-TYPE: x", "content-type:", 1, true, 1},
      {"ignore case leaves trail bytes alone", "\x81\x41", "\x81\x61", 1, true, -1},
      {"ignore case after a trail byte", "\x81\x41" "a", "A", 1, true, 3},
      {"ignore case with Chinese", "\xB3\xE4" "Ab", "\xB3\xE4" "aB", 1, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_text(c.text, c.what, c.position, c.ignore_case), c.expected);
  }
}

// A match must end at byte before-1 or earlier. In "abab", before 4 leaves bytes 1 to 3, so only
// the ab at 1 fits; before 5 also admits the ab at 3.
TEST(TextFind, BeforePosition) {
  const FindCase cases[] = {
      {"last match", "a.b.c", ".", 6, false, 4},
      {"before the last", "a.b.c", ".", 4, false, 2},
      {"before 2 covers one byte", "a.b.c", ".", 2, false, -1},
      {"before 1 finds nothing", "a.b.c", ".", 1, false, -1},
      {"before 0 finds nothing", "a.b.c", ".", 0, false, -1},
      {"negative finds nothing", "a.b.c", ".", -1, false, -1},
      {"past the end searches all", "a.b.c", ".", 100, false, 4},
      {"match must lie wholly before", "abab", "ab", 4, false, 1},
      {"match ending just before", "abab", "ab", 5, false, 3},
      {"empty what", "abc", "", 2, false, 1},
      {"empty what, nothing searched", "abc", "", 1, false, -1},
      {"empty what in the empty text", "", "", 5, false, -1},
      {"trail byte is not a match", "\xB0\x2E.", ".", 10, false, 3},
      {"trail byte only", "\xB0\x2E", ".", 10, false, -1},
      {"ignore case", "aXbx", "X", 5, true, 4},
      {"case matters", "aXbx", "X", 5, false, 2},
      {"longer than the searched part", "abc", "abc", 3, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_text_before(c.text, c.what, c.position, c.ignore_case), c.expected);
  }
}

TEST(TextFind, Contains) {
  EXPECT_TRUE(contains_text("a:b", ":"));
  // The colon here is the trail byte of a two-byte character, so it is not contained.
  EXPECT_FALSE(contains_text("\x81:", ":"));
  // An empty search in empty text is false, just as find_text gives -1 for it.
  EXPECT_FALSE(contains_text("", ""));
  EXPECT_TRUE(contains_text("ABC", "b", true));
  EXPECT_FALSE(contains_text("ABC", "b"));
}

// Replacement scans left to right and resumes after each replaced span. In "aaa" the aa at 1
// becomes b and the scan goes on at byte 3, giving "ba".
TEST(TextReplace, All) {
  struct Case {
    const char* name;
    std::string text, from, to;
    bool ignore_case;
    std::string expected;
  } cases[] = {
      {"every occurrence", "a.b.c", ".", "::", false, "a::b::c"},
      {"left to right without overlap", "aaa", "aa", "b", false, "ba"},
      {"trail byte untouched", "\x81\x41" "A", "A", "x", false, "\x81\x41" "x"},
      {"ignore case", "AbA", "a", "z", true, "zbz"},
      {"case matters", "AbA", "a", "z", false, "AbA"},
      {"empty from changes nothing", "abc", "", "x", false, "abc"},
      {"empty text", "", "a", "b", false, ""},
      {"to empty", "abc", "abc", "", false, ""},
      {"Chinese", "\xB3\xE4\xD6\xB5", "\xD6\xB5", "x", false, "\xB3\xE4x"},
      {"no match across characters", "\xB3\xE4\xD6\xB5", "\xE4\xD6", "x", false, "\xB3\xE4\xD6\xB5"},
      {"quote marker", "value=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", "\"", false, "value=\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_all(c.text, c.from, c.to, c.ignore_case), c.expected);
  }
}

// One trailing empty piece is dropped, so n separators with nothing after the last give n pieces,
// and "a;;" keeps one empty piece. An empty separator leaves the text whole.
TEST(TextSplit, Pieces) {
  using V = std::vector<Text>;
  struct Case {
    const char* name;
    std::string text, separator;
    V expected;
  } cases[] = {
      {"plain", "a;b;c", ";", V{"a", "b", "c"}},
      {"empty piece between separators kept", "a;;b", ";", V{"a", "", "b"}},
      {"trailing empty piece dropped", "a;", ";", V{"a"}},
      {"only one trailing empty piece dropped", "a;;", ";", V{"a", ""}},
      {"leading empty piece kept", ";a", ";", V{"", "a"}},
      {"separator alone", ";", ";", V{""}},
      {"empty text", "", ";", V{}},
      {"no separator", "abc", ";", V{"abc"}},
      {"empty separator", "abc", "", V{"abc"}},
      {"two-byte separator", "a; b; ; c", "; ", V{"a", "b", "", "c"}},
      {"separator as trail byte", "\xB0;x;y", ";", V{"\xB0;x", "y"}},
      {"dots", "a.b.c:8080", ".", V{"a", "b", "c:8080"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_text(c.text, c.separator), c.expected);
  }
}

// Only the ASCII space and the two-byte space A1 A1 that starts at a character boundary are
// trimmed. In "\xB0\xA1\xA1" the B0 A1 pair is one character, so there is no space. In
// "\xA1\xA1\xA1" the first pair is trimmed and the lone A1 stays.
TEST(TextSpaces, Trim) {
  struct Case {
    const char* name;
    std::string text, expected;
  } cases[] = {
      {"ASCII spaces", "  a b  ", "a b"},
      {"ideographic spaces", "\xA1\xA1" "a\xA1\xA1" "b\xA1\xA1", "a\xA1\xA1" "b"},
      {"tabs and line breaks stay", "\ta\r\n", "\ta\r\n"},
      {"only spaces", " \xA1\xA1 ", ""},
      {"empty", "", ""},
      {"A1 A1 across characters is no space", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
      {"lone lead byte after a space", "\xA1\xA1\xA1", "\xA1"},
      {"space as trail byte", "\x81 ", "\x81 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_spaces(c.text), c.expected);
  }
}

// The same spaces are removed everywhere, not only at the ends, while tabs and line breaks stay.
TEST(TextSpaces, Remove) {
  EXPECT_EQ(remove_spaces(" a b\xA1\xA1" "c "), "abc");
  EXPECT_EQ(remove_spaces("x=hello world"), "x=helloworld");
  EXPECT_EQ(remove_spaces("\x81 x"), "\x81 x");
  EXPECT_EQ(remove_spaces("a\tb\n"), "a\tb\n");
  EXPECT_EQ(remove_spaces(""), "");
  EXPECT_EQ(remove_spaces("   "), "");
}

TEST(TextCase, LowerAscii) {
  // '@', '[' and '`' sit next to the letter ranges and must stay unchanged.
  EXPECT_EQ(lower_ascii("ABC-xyZ@[`"), "abc-xyz@[`");
  // The A inside the two-byte character stays upper case; only the separate A is lowered.
  EXPECT_EQ(lower_ascii("\x81\x41" "A"), "\x81\x41" "a");
  EXPECT_EQ(lower_ascii("\xC1\xA1\xB0"), "\xC1\xA1\xB0");
  EXPECT_EQ(lower_ascii(""), "");
}

TEST(TextBytes, LeftAndRight) {
  EXPECT_EQ(left_bytes("abc", 0), "");
  EXPECT_EQ(left_bytes("abc", -1), "");
  EXPECT_EQ(left_bytes("abc", 2), "ab");
  EXPECT_EQ(left_bytes("abc", 3), "abc");
  EXPECT_EQ(left_bytes("abc", 10), "abc");
  EXPECT_EQ(right_bytes("abc", 0), "");
  EXPECT_EQ(right_bytes("abc", -3), "");
  EXPECT_EQ(right_bytes("abc", 2), "bc");
  EXPECT_EQ(right_bytes("abc", 3), "abc");
  // INT_MAX is clamped to the length rather than used to count back from the end.
  EXPECT_EQ(right_bytes("abc", INT_MAX), "abc");
  EXPECT_EQ(left_bytes("", 5), "");
  EXPECT_EQ(right_bytes("", 5), "");
}

TEST(TextBytes, ToText) {
  // The s suffix keeps the zero byte inside the std::string; the text ends just before it.
  EXPECT_EQ(bytes_to_text("ab\0cd"s), "ab");
  EXPECT_EQ(bytes_to_text("abc"), "abc");
  EXPECT_EQ(bytes_to_text(""), "");
  EXPECT_EQ(bytes_to_text("\0a"s), "");
}

// Leading blanks are skipped, one sign is read, and digits run until a non-digit. Results outside
// int saturate, so 2147483648 gives INT_MAX rather than wrapping. Full-width digits, spaces and
// signs count like their ASCII forms, as the cases show.
TEST(TextInteger, ToInteger) {
  struct Case {
    const char* name;
    std::string text;
    int expected;
  } cases[] = {
      {"digits", "8080", 8080},
      {"blanks, sign, stop at other", "  -42x", -42},
      {"plus sign", "+7", 7},
      {"empty", "", 0},
      {"no digit", "abc", 0},
      {"sign alone", "-", 0},
      {"full-width digits", "\xA3\xB1\xA3\xB2", 12},
      {"full-width space and sign", "\xA1\xA1\xA3\xAD\xA3\xB5", -5},
      {"mixed widths", "1\xA3\xB0", 10},
      {"digits end at a space", "12 3", 12},
      {"other blanks", "\t\r\n5", 5},
      {"Chinese first", "\xB0\xA1" "5", 0},
      {"largest", "2147483647", INT_MAX},
      {"too large", "2147483648", INT_MAX},
      {"smallest", "-2147483648", INT_MIN},
      {"too small", "-99999999999999999999", INT_MIN},
      {"leading zeros", "000123", 123},
      {"trail byte digit is no digit", "\x81\x35", 0},
      {"zero byte ends", "1\0" "2"s, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_integer(c.text), c.expected);
  }
}

// Reference: walk the character boundaries one by one and compare bytes.
std::vector<std::size_t> boundaries(const std::string& text) {
  std::vector<std::size_t> result;
  for (std::size_t i = 0; i < text.size();) {
    result.push_back(i);
    const auto byte = static_cast<unsigned char>(text[i]);
    // A byte from 0x81 to 0xFE starts a two-byte character only when another byte follows. So
    // "a\xB0" gives boundaries 0 and 1, and its lone lead byte can still match.
    i += (byte >= 0x81 && byte <= 0xFE && i + 1 < text.size()) ? 2 : 1;
  }
  return result;
}

int reference_find(const std::string& text, const std::string& what, int start) {
  // An empty what matches at 1 while start lies inside the text. Start 1 in "" gives 0 < 0, which
  // is false, so the result is -1.
  if (what.empty()) return start - 1 < static_cast<int>(text.size()) ? 1 : -1;
  // Only boundaries at or after byte start-1 are tried, and the first match wins.
  for (std::size_t b : boundaries(text))
    if (static_cast<int>(b) + 1 >= start && text.compare(b, what.size(), what) == 0 && b + what.size() <= text.size())
      return static_cast<int>(b) + 1;
  return -1;
}

int reference_find_before(const std::string& text, const std::string& what, int before) {
  // A before of 1 or less leaves no byte to search.
  if (before <= 1) return -1;
  // A before of 100 on the 5-byte "a.b.c" gives a limit of 5 bytes.
  const std::size_t limit = std::min<std::size_t>(before - 1, text.size());
  if (what.empty()) return limit > 0 ? 1 : -1;
  int last = -1;
  for (std::size_t b : boundaries(text))
    if (b + what.size() <= limit && text.compare(b, what.size(), what) == 0) last = static_cast<int>(b) + 1;
  return last;
}

TEST(TextRandom, AgreesWithBoundaryWalk) {
  // A fixed seed makes a failing round reproducible from its trace.
  std::mt19937 random(12345);
  // Lead bytes, the out-of-range 0xFF, 0x40 and a zero byte are mixed in with the separators and
  // letters that the functions look for.
  const char alphabet[] = {'a', 'A', ';', '.', ' ', '\x81', '\xA1', '\xB3', '\xFE', '\xFF', '\x40', '\0'};
  auto random_text = [&](std::size_t max_length) {
    // Lengths run from 0 to max_length inclusive, so empty inputs occur.
    std::string text(random() % (max_length + 1), ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(12);
    const std::string what = random_text(3);
    // Positions from -2 to 13 cover negatives, zero and starts past the end of texts up to 12
    // bytes long.
    const int position = static_cast<int>(random() % 16) - 2;
    SCOPED_TRACE(testing::PrintToString(text) + " / " + testing::PrintToString(what) + " / " +
                 std::to_string(position));
    // find_text treats a start of 0 or less as 1, as FromPosition's cases show, so the reference
    // gets max(position, 1).
    ASSERT_EQ(find_text(text, what, position), reference_find(text, what, std::max(position, 1)));
    ASSERT_EQ(find_text_before(text, what, position), reference_find_before(text, what, position));
    // Everything else must at least keep within its input.
    const auto pieces = split_text(text, what);
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    ASSERT_LE(total, text.size());
    ASSERT_LE(trim_spaces(text).size(), text.size());
    ASSERT_LE(remove_spaces(text).size(), text.size());
    ASSERT_EQ(lower_ascii(text).size(), text.size());
    // These results are not compared; the calls need only return on every random input.
    replace_all(text, what, "xy", position % 2 == 0);
    find_text(text, what, position, true);
    find_text_before(text, what, position, true);
    to_integer(text);
  }
}

TEST(TextLarge, TenMegabytes) {
  // Ten megabytes of double-byte characters whose trail byte is the searched ASCII letter.
  std::string text;
  // 5 × 1024 × 1024 two-byte pairs give 10,485,760 bytes.
  for (int i = 0; i < 5 * 1024 * 1024; ++i) text += "\x81" "A";
  EXPECT_EQ(find_text(text, "A"), -1);
  EXPECT_EQ(find_text(text, "a", 1, true), -1);
  EXPECT_EQ(find_text_before(text, "A", INT_MAX), -1);
  EXPECT_EQ(replace_all(text, "A", "b"), text);
  EXPECT_EQ(split_text(text, "A").size(), 1u);
  EXPECT_EQ(lower_ascii(text), text);
  EXPECT_EQ(trim_spaces(text), text);
  text += "A";
  // The appended A is the only A at a character boundary. Its 1-based position equals the new
  // size, 10,485,761.
  EXPECT_EQ(find_text(text, "A"), static_cast<int>(text.size()));
  EXPECT_EQ(find_text_before(text, "A", INT_MAX), static_cast<int>(text.size()));
  const std::string dots(10 * 1024 * 1024, '.');
  // Each dot is a separator. The n+1 pieces lose the trailing empty one, leaving exactly n, one
  // per dot.
  EXPECT_EQ(split_text(dots, ".").size(), dots.size());
  EXPECT_EQ(replace_all(dots, ".", "").size(), 0u);
  EXPECT_EQ(remove_spaces(std::string(10 * 1024 * 1024, ' ')), "");
}

}  // namespace
