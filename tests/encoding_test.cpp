// Text encodings and URL encoding.

#include "web/encoding.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using web::Bytes;
using web::Text;

const Text chong_zhi_utf8 = "充值成功";
const Text chong_zhi_gbk = "\xB3\xE4\xD6\xB5\xB3\xC9\xB9\xA6";

// The output is UTF-16LE bytes followed by one zero unit. Without a code page the input is read as
// UTF-8: the UTF-8 and GBK forms of the same text give the same bytes.
TEST(Encoding, WidenText) {
  EXPECT_EQ(web::widen_text("abc", 936), "a\0b\0c\0\0\0"s);
  EXPECT_EQ(web::widen_text("abc"), "a\0b\0c\0\0\0"s);
  EXPECT_EQ(web::widen_text(""), "");
  EXPECT_EQ(web::widen_text("", 936), "");
  EXPECT_EQ(web::widen_text(chong_zhi_gbk, 936), "\x45\x51\x3C\x50\x10\x62\x9F\x52\0\0"s);
  EXPECT_EQ(web::widen_text(chong_zhi_utf8), "\x45\x51\x3C\x50\x10\x62\x9F\x52\0\0"s);
  EXPECT_EQ(web::widen_text(chong_zhi_gbk, 0), web::widen_text(chong_zhi_gbk, 936)) << "0 is the ANSI code page, GBK";
  EXPECT_EQ(web::widen_text("a\0b"s), "a\0\0\0"s) << "input length -1 stops at the first zero byte";
  EXPECT_EQ(web::widen_text("\0b"s), "");
  EXPECT_EQ(web::widen_text("abc", 1252), "") << "no converter for the code page";
  EXPECT_EQ(web::widen_text("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE\0\0"s) << "a surrogate pair";
}

// The default code page 0 gives GBK. The input is read up to the first zero unit or the last whole
// unit.
TEST(Encoding, NarrowText) {
  EXPECT_EQ(web::narrow_text(""), "");
  EXPECT_EQ(web::narrow_text("", 65001), "");
  EXPECT_EQ(web::narrow_text("a\0b\0\0\0"s, 936), "ab");
  EXPECT_EQ(web::narrow_text("a\0b\0\0\0"s), "ab") << "0, the default, is GBK";
  EXPECT_EQ(web::narrow_text("\x45\x51\x3C\x50\x10\x62\x9F\x52\0\0"s), chong_zhi_gbk);
  EXPECT_EQ(web::narrow_text("\x45\x51\x3C\x50\x10\x62\x9F\x52\0\0"s, 65001), chong_zhi_utf8);
  EXPECT_EQ(web::narrow_text("a\0\0\0b\0\0\0"s, 936), "a") << "up to the first zero unit";
  EXPECT_EQ(web::narrow_text("a\0b\0"s, 936), "ab") << "no zero unit: the Byte set's end";
  EXPECT_EQ(web::narrow_text("a\0b"s, 936), "a") << "an odd last byte is no unit";
  EXPECT_EQ(web::narrow_text("a"s, 936), "");
  EXPECT_EQ(web::narrow_text("\0\0a\0"s, 936), "");
  EXPECT_EQ(web::narrow_text("a\0\0"s, 936), "a");
  EXPECT_EQ(web::narrow_text("a\0b\0\0\0"s, 1252), "") << "no converter for the code page";
}

TEST(Encoding, GbkAndUtf8) {
  EXPECT_EQ(web::utf8_to_gbk(chong_zhi_utf8), chong_zhi_gbk);
  EXPECT_EQ(web::gbk_to_utf8(chong_zhi_gbk), chong_zhi_utf8);
  EXPECT_EQ(web::utf8_to_gbk(""), "");
  EXPECT_EQ(web::gbk_to_utf8(""), "");
  EXPECT_EQ(web::gbk_to_utf8("plain ASCII ~"), "plain ASCII ~");
  EXPECT_EQ(web::gbk_to_utf8("\x80"), "\xE2\x82\xAC") << "GBK 80 is the euro sign";
  EXPECT_EQ(web::utf8_to_gbk("\xE2\x82\xAC"), "\x80");
}

TEST(Encoding, ReplacementCharacters) {
  // Invalid input and characters that the target lacks come out replaced; the rest converts.
  EXPECT_EQ(web::utf8_to_gbk("a\xFF" "b"), "a?b");
  EXPECT_EQ(web::utf8_to_gbk("a\xE5\x85"), "a?");
  // Only the leading "a" is checked, since this test does not fix what the overlong zero becomes.
  EXPECT_EQ(web::utf8_to_gbk("a\xC0\x80" "b").substr(0, 1), "a");
  EXPECT_EQ(web::utf8_to_gbk("\xEA\xB0\x80" "x"), "?x") << "a Hangul syllable GBK lacks";
  EXPECT_EQ(web::gbk_to_utf8("a\x81"), "a\xEF\xBF\xBD") << "a lone lead byte";
  EXPECT_EQ(web::gbk_to_utf8("\x81\x20" "b"), "\xEF\xBF\xBD b");
  // D800 with no partner becomes U+FFFD in UTF-8 and '?' in GBK.
  EXPECT_EQ(web::narrow_text("\x00\xD8" "a\0\0\0"s, 65001), "\xEF\xBF\xBD" "a") << "a lone surrogate";
  EXPECT_EQ(web::narrow_text("\x00\xD8" "a\0\0\0"s, 936), "?a");
}

// Many copies of `piece` after `offset` ASCII bytes, so that its characters straddle every
// boundary of the conversion's internal buffers.
Text repeated(const Text& piece, int offset) {
  // Builds offset ASCII bytes, then whole copies of piece until the text reaches at least 40000
  // bytes.
  Text text(static_cast<std::size_t>(offset), 'a');
  while (text.size() < 40000) text += piece;
  return text;
}

// Each direct conversion must equal the widen-then-narrow path for any input, including invalid or
// cut-off sequences and an embedded zero byte, where both paths stop.
TEST(Encoding, ConversionsMatchWidenThenNarrow) {
  struct Case {
    const char* name;
    Text text;
  };
  std::vector<Case> cases = {
      {"Chinese, both encodings", chong_zhi_utf8 + chong_zhi_gbk},
      {"invalid UTF-8 bytes", "a\xFF" "b\x80\xBF" "c\xF8\x88\x80\x80\x80"},
      {"overlong zero", "a\xC0\x80" "b"},
      {"cut-off sequence inside", "\xE5\x85" "x"},
      {"cut-off sequence at the end", "a\xE5\x85"},
      {"lone surrogates", "\xED\xA0\x80" "x\xED\xBF\xBF"},
      {"surrogate pair written as two", "\xED\xA0\xBD\xED\xB8\x80"},
      {"beyond the BMP", "\xF0\x9F\x98\x80" "x"},
      {"GBK 80 and FF", "\x80" "a\xFF"},
      {"lone lead bytes", "\x81\x20" "b\x81"},
      {"GBK edge pairs", "\x81\x40\xFE\xFE\xA1\x7F"},
      {"zero byte", "a\xB3\xE4\0\xFF"s},
  };
  // Offsets 0 to 3 shift every multi-byte sequence across the buffer boundaries.
  for (int offset = 0; offset < 4; ++offset) {
    cases.push_back({"long Chinese", repeated(chong_zhi_utf8 + chong_zhi_gbk, offset)});
    cases.push_back({"long mixed", repeated("\xF0\x9F\x98\x80\xE5\x85\x85\xFF\x80" "b\xED\xA0\x80", offset)});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (" of " + std::to_string(c.text.size()) + " bytes"));
    EXPECT_TRUE(web::utf8_to_gbk(c.text) == web::narrow_text(web::widen_text(c.text), 936));
    EXPECT_TRUE(web::gbk_to_utf8(c.text) == web::narrow_text(web::widen_text(c.text, 936), 65001));
  }
}

TEST(Encoding, NarrowFindsTheFirstZeroUnitAtAnyPosition) {
  // Units whose zero bytes pair up across two neighbours ("a" 00, 00 "a") without a zero unit.
  const Bytes units[] = {"a\0"s, "\0a"s, "\xB3\0"s, "\0\xE4"s, "b\0"s, "c\0"s, "d\0"s, "e\0"s, "f\0"s};
  const Text utf8[] = {"a", "\xE6\x84\x80", "\xC2\xB3", "\xEE\x90\x80", "b", "c", "d", "e", "f"};
  Bytes all_units;
  Text all_utf8;
  for (std::size_t i = 0; i < std::size(units); ++i) {
    all_units += units[i];
    all_utf8 += utf8[i];
  }
  // The trailing "g" is an odd byte and so not a unit. With no zero unit, every whole unit
  // converts.
  EXPECT_EQ(web::narrow_text(all_units + "g", 65001), all_utf8) << "no zero unit: every whole unit";
  // A zero unit is inserted before unit zero_at, and only the units before it may appear in the
  // result. When zero_at equals the count, the zero unit comes after all of them.
  for (std::size_t zero_at = 0; zero_at <= std::size(units); ++zero_at) {
    SCOPED_TRACE(zero_at);
    Bytes wide;
    Text expected;
    for (std::size_t i = 0; i < std::size(units); ++i) {
      if (i == zero_at) wide += "\0\0"s;
      wide += units[i];
      if (i < zero_at) expected += utf8[i];
    }
    EXPECT_EQ(web::narrow_text(wide + "\0\0"s, 65001), expected);
  }
}

struct EncodeCase {
  const char* name;
  Text text;
  bool keep_safe, utf8;
  Text expected;
};

// keep_safe leaves only letters, digits, '-' and '.' as they are. Everything else, '_' and '~'
// included, becomes %XX in upper-case hex. With utf8 true, GBK input is first converted to UTF-8,
// as the status message case shows.
TEST(Encoding, UrlEncode) {
  const EncodeCase cases[] = {
      {"status message", chong_zhi_gbk, true, true, "%E5%85%85%E5%80%BC%E6%88%90%E5%8A%9F"},
      {"GBK bytes", chong_zhi_gbk, true, false, "%B3%E4%D6%B5%B3%C9%B9%A6"},
      {"punctuation, UTF-8", "a b-c.d_e~f/g", true, true, "a%20b-c.d%5Fe%7Ef%2Fg"},
      {"punctuation, GBK", "a b-c.d_e~f/g", true, false, "a%20b-c.d%5Fe%7Ef%2Fg"},
      {"every byte, UTF-8", "abc", false, true, "%61%62%63"},
      {"every byte, GBK", "abc", false, false, "%61%62%63"},
      {"colour", "#FF0000", true, true, "%23FF0000"},
      {"slash", "a/b", true, false, "a%2Fb"},
      {"underscore", "A_z", true, false, "A%5Fz"},
      {"options omitted", "Az9", false, false, "%41%7A%39"},
      {"empty", "", true, true, ""},
      {"empty, nothing kept", "", false, false, ""},
      {"low bytes get a leading zero", "\x01\x0F\x7F", false, false, "%01%0F%7F"},
      {"all the safe set", "-.09AZaz", true, false, "-.09AZaz"},
      {"neighbours of the safe set", ",/:@[`{", true, false, "%2C%2F%3A%40%5B%60%7B"},
      {"plus and star", "+*", true, true, "%2B%2A"},
      {"high bytes", "\xFF\x80", true, false, "%FF%80"},
      {"Text ends at a zero byte", "a\0b"s, true, false, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(web::url_encode(c.text, c.keep_safe, c.utf8), c.expected);
  }
  // The omitted options act as false for both, like the "options omitted" case.
  EXPECT_EQ(web::url_encode("Az9"), "%41%7A%39");
}

// Random bytes go through every function with supported, unsupported (1252) and negative code
// pages. The calls must not crash, and the converted texts must hold no zero byte.
TEST(Encoding, AnyBytes) {
  std::mt19937 random(3);
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes(random() % 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    const int code_pages[] = {0, 936, 65001, 1252, -1};
    const int page = code_pages[random() % 5];
    web::widen_text(bytes, page);
    web::narrow_text(bytes, page);
    web::narrow_text(bytes);
    const Text utf8 = web::gbk_to_utf8(bytes);
    const Text gbk = web::utf8_to_gbk(bytes);
    EXPECT_EQ(utf8.find('\0'), Text::npos);
    EXPECT_EQ(gbk.find('\0'), Text::npos);
    // The bound 9 × size leaves room for three UTF-8 bytes per input byte, each written as three
    // characters.
    EXPECT_LE(web::url_encode(bytes, round % 2, round % 3 == 0).size(), 9 * bytes.size());
    // What gbk_to_utf8 makes is valid UTF-8: it survives a round through UTF-16 unchanged.
    EXPECT_EQ(web::narrow_text(web::widen_text(utf8), 65001), utf8);
  }
}

TEST(Encoding, NarrowNeverReadsPastTheEnd) {
  // Exact-size heap blocks, so that a sanitiser sees any read past them.
  for (std::size_t size = 0; size < 9; ++size) {
    for (const char fill : {'\0', 'a', '\xD8'}) {
      const Bytes wide(size, fill);
      web::narrow_text(wide, 936);
      web::narrow_text(wide, 65001);
      web::narrow_text(wide);
    }
  }
}

TEST(Encoding, LongChineseTextConvertsWhole) {
  Text gbk_text, utf8_text;
  for (int i = 0; i < 5 * 1024 * 1024 / 8; ++i) {
    gbk_text += chong_zhi_gbk;
    utf8_text += chong_zhi_utf8;
  }
  gbk_text += "end";
  utf8_text += "end";
  EXPECT_TRUE(web::gbk_to_utf8(gbk_text) == utf8_text);
  EXPECT_TRUE(web::utf8_to_gbk(utf8_text) == gbk_text);
  // Each two-byte GBK character is one unit and each byte of "end" is one unit. Adding the
  // terminating unit and multiplying by two bytes per unit gives the size.
  EXPECT_EQ(web::widen_text(gbk_text, 936).size(), ((gbk_text.size() - 3) / 2 + 3 + 1) * 2);
  const Text encoded = web::url_encode(gbk_text, true, true);
  // Every UTF-8 byte of the Chinese part becomes a three-character %XX, while "end" stays as it
  // is.
  EXPECT_EQ(encoded.size(), (utf8_text.size() - 3) * 3 + 3);
}

TEST(Encoding, TenMegabytesOfAnyBytes) {
  std::mt19937 random(5);
  Text bytes(10 * 1024 * 1024, '\0');
  // Bytes run from 1 to 255, so no zero byte cuts the text short.
  for (char& c : bytes) c = static_cast<char>(random() % 255 + 1);
  const Text utf8 = web::gbk_to_utf8(bytes);
  const Text gbk = web::utf8_to_gbk(bytes);
  const Text encoded = web::url_encode(bytes, true, false);
  EXPECT_FALSE(utf8.empty());
  EXPECT_FALSE(gbk.empty());
  EXPECT_GT(encoded.size(), bytes.size());
}

}  // namespace
