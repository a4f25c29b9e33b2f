#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::codepage;

TEST(Codepage, ConvertsChineseBothWays) {
  const std::string utf8_text = "充值成功";
  const std::string gbk_text = "\xB3\xE4\xD6\xB5\xB3\xC9\xB9\xA6";
  EXPECT_EQ(gbk(utf8_text), gbk_text);
  EXPECT_EQ(from_utf16(to_utf16(gbk_text, gbk_code_page), utf8_code_page), utf8_text);
}

TEST(Codepage, ReplacesWhatCannotBeConverted) {
  EXPECT_EQ(from_utf16(to_utf16("a\xFF" "b", utf8_code_page), utf8_code_page), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(from_utf16(u"a\U0001F600b", gbk_code_page), "a?b");
}

}  // namespace
