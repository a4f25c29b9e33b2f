/*
 * Checks platform::codepage conversions between GBK, UTF-8 and UTF-16, as char16_t strings and as
 * little-endian byte strings. The cases cover replacement of unconvertible input, the empty
 * results given for an unsupported code page, ASCII passing through unchanged, and long texts that
 * cross the conversion's internal chunks. Also covered is the overload that asks a callback before
 * each piece and returns nullopt when told to stop.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::codepage;

TEST(Codepage, ConvertsChineseBothWays) {
  const std::string utf8_text = "充值成功";
  const std::string gbk_text = "\xB3\xE4\xD6\xB5\xB3\xC9\xB9\xA6";
  EXPECT_EQ(gbk(utf8_text), gbk_text);
  // to_utf16 takes the code page of its source, and from_utf16 takes the code page of its target.
  EXPECT_EQ(from_utf16(to_utf16(gbk_text, gbk_code_page), utf8_code_page), utf8_text);
}

TEST(Codepage, ReplacesWhatCannotBeConverted) {
  // Invalid UTF-8 comes out as U+FFFD, whose UTF-8 bytes are EF BF BD. A character GBK lacks
  // becomes '?'.
  EXPECT_EQ(from_utf16(to_utf16("a\xFF" "b", utf8_code_page), utf8_code_page), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(from_utf16(u"a\U0001F600b", gbk_code_page), "a?b");
}

}  // namespace

namespace {

using namespace platform::codepage;

// Here ansi_code_page converts exactly as GBK does. Code page 1252 yields an empty result in every
// direction, even for plain ASCII.
TEST(Codepage, CodePageNumbers) {
  EXPECT_EQ(to_utf16("\xB3\xE4", ansi_code_page), u"充");
  EXPECT_EQ(from_utf16(u"充", ansi_code_page), "\xB3\xE4");
  EXPECT_EQ(to_utf16("abc", 1252), u"");
  EXPECT_EQ(from_utf16(u"abc", 1252), "");
  EXPECT_EQ(to_utf16le("abc", 1252), "");
  EXPECT_EQ(from_utf16le(std::string("a\0", 2), 1252), "");
  EXPECT_EQ(to_utf16("", gbk_code_page), u"");
  EXPECT_EQ(from_utf16(u"", utf8_code_page), "");
}

TEST(Codepage, LittleEndianBytes) {
  // UTF-16LE writes each unit low byte first: 'a' becomes 61 00, and the unit 0x5145 becomes 45
  // 51.
  EXPECT_EQ(to_utf16le("a\xB3\xE4", gbk_code_page), std::string("a\0\x45\x51", 4));
  EXPECT_EQ(from_utf16le(std::string("a\0\x45\x51", 4), gbk_code_page), "a\xB3\xE4");
  EXPECT_EQ(from_utf16le(std::string("a\0\x45", 3), gbk_code_page), "a") << "an odd last byte is no unit";
  EXPECT_EQ(from_utf16le("a", gbk_code_page), "");
  // The surrogate pair D83D DE00 becomes a single four-byte UTF-8 sequence.
  EXPECT_EQ(from_utf16le(std::string("\x3D\xD8\x00\xDE", 4), utf8_code_page), "\xF0\x9F\x98\x80");
  EXPECT_EQ(from_utf16le(std::string("\x3D\xD8", 2), utf8_code_page), "\xEF\xBF\xBD") << "a lone surrogate";
}

TEST(Codepage, AsciiIsItsOwnBytesInBothCodePages) {
  std::string ascii;
  std::u16string units;
  for (int c = 0; c < 0x80; ++c) {
    ascii.push_back(static_cast<char>(c));
    units.push_back(static_cast<char16_t>(c));
  }
  for (const int code_page : {gbk_code_page, utf8_code_page}) {
    SCOPED_TRACE(code_page);
    EXPECT_EQ(to_utf16(ascii, code_page), units);
    EXPECT_EQ(from_utf16(units, code_page), ascii);
  }
  // One character past ASCII anywhere and the whole text is converted as such.
  EXPECT_EQ(to_utf16("id-12\xB3\xE4", gbk_code_page), u"id-12充");
  EXPECT_EQ(from_utf16(u"id-12充", utf8_code_page), "id-12\xE5\x85\x85");
}

TEST(Codepage, GbkSpecials) {
  // A lone 0x80 and a lone 0xFF each map to one character, while a lead byte with no trail byte at
  // the end becomes U+FFFD. A zero byte is carried through rather than ending the text.
  EXPECT_EQ(to_utf16("\x80", gbk_code_page), u"\u20AC");
  EXPECT_EQ(to_utf16("\xFF", gbk_code_page), u"\uF8F5");
  EXPECT_EQ(to_utf16("a\x81", gbk_code_page), u"a\uFFFD");
  EXPECT_EQ(to_utf16(std::string("a\0b", 3), gbk_code_page), std::u16string(u"a\0b", 3));
}

TEST(Codepage, LongTextsAcrossChunkBoundaries) {
  // Surrogate pairs and double-byte characters at every offset against the internal buffers.
  for (int offset = 0; offset < 4; ++offset) {
    std::string utf8(offset, 'a');
    std::string gbk_text(offset, 'a');
    // Each repeat is one character beyond the BMP (two units) plus one three-byte character (one
    // unit), so it adds 3 units. GBK lacks the first character, so the GBK side gets "?" followed
    // by B3 E4.
    for (int i = 0; i < 20000; ++i) {
      utf8 += "\xF0\x9F\x98\x80\xE5\x85\x85";
      gbk_text += "?\xB3\xE4";
    }
    const std::u16string units = to_utf16(utf8, utf8_code_page);
    // Worked count: with offset 2 this is 2 + 60000 units.
    EXPECT_EQ(units.size(), offset + 20000u * 3);
    EXPECT_TRUE(from_utf16(units, utf8_code_page) == utf8);
    EXPECT_TRUE(from_utf16le(to_utf16le(utf8, utf8_code_page), utf8_code_page) == utf8);
    EXPECT_TRUE(from_utf16le(to_utf16le(utf8, utf8_code_page), gbk_code_page) == gbk_text);
    EXPECT_TRUE(from_utf16(units, gbk_code_page) == gbk_text);
  }
}

TEST(Codepage, ConversionThatMayBeStopped) {
  // Double-byte characters across the pieces: the boundary at 2 MB falls inside one.
  std::string gbk_text = "a";
  while (gbk_text.size() < (3u << 20)) gbk_text += "\xB3\xE4" "b";
  int asked = 0;
  const auto whole = to_utf16(gbk_text, gbk_code_page, [&] { return ++asked > 0; });
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(*whole == to_utf16(gbk_text, gbk_code_page));
  // Each three-byte repeat gives 2 units, plus 1 unit for the leading "a".
  EXPECT_EQ(whole->size(), 1 + (gbk_text.size() - 1) / 3 * 2);
  // More than one call shows the text was converted in several pieces.
  EXPECT_GT(asked, 1);

  int pieces = 0;
  // The callback refuses on its second call, so the conversion is abandoned and returns no value.
  EXPECT_EQ(to_utf16(gbk_text, gbk_code_page, [&] { return ++pieces < 2; }), std::nullopt);
  // Empty input still returns an empty text, even with a callback that always refuses.
  EXPECT_EQ(to_utf16("", gbk_code_page, [] { return false; }), u"");
}

}  // namespace
