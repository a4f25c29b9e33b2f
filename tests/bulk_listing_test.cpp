// "一键上架" through the real window against the loopback storefront: one save request per line
// with the goods form's exact body, the ticked directories, and one log line per item.

#include <gtest/gtest.h>

#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bulk_listing.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/main_window.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "tests/support/storefront_address.h"
#include "tests/support/window.h"

namespace {

using platform::codepage::gbk;

// The directory list: its rows come from the catalogue page, and ticked rows supply the dirBox
// values.
constexpr const char* directory_list = "超级列表框1";
// The path of the save request posted once per item; bodies() and the tests filter the recorded
// requests by it.
constexpr const char* save_path = "/front/supply/savegoodinfo.htm";

using test_support::use_storefront_at;

// The colour property is set directly on the control. ASSERT_NE returns only from this helper, so
// the test is failed but its caller carries on.
void set_colour(std::uint32_t colour) {
  QWidget* picker = runtime::main_window::control("颜色选择器1");
  ASSERT_NE(picker, nullptr);
  picker->setProperty("colour", QVariant::fromValue(static_cast<uint>(colour)));
}

// The log box's text for these names (UTF-8), every item with the same outcome.
std::string log_of(const std::vector<std::string>& names, bool listed) {
  // Lines are numbered from 1 and end in CR LF. The whole log is converted to GBK to match the log
  // box's bytes.
  std::string log;
  for (std::size_t i = 0; i < names.size(); ++i)
    log += gbk("第" + std::to_string(i + 1) + "行、内容为：" + names[i] + (listed ? "上架成功\r\n" : "上架失败\r\n"));
  return log;
}

class BulkListingTest : public testing::Test {
 protected:
  // One storefront serves the whole suite; SetUp resets its config before each test.
  static void SetUpTestSuite() {
    storefront_ = std::make_unique<storefront::Storefront>();
    ASSERT_TRUE(storefront_->start());
  }
  static void TearDownTestSuite() { storefront_.reset(); }

  void SetUp() override {
    storefront::Config config;
    // These give directory-list rows 0, 1 and 2 with ids 12, 15 and 21, which the expected dirBox
    // values below depend on.
    config.directories = {{"12", "话费充值"}, {"15", "Q币"}, {"21", "游戏点卡"}};
    storefront_->set_config(config);
    use_storefront_at(storefront_->address());
    window_ = std::make_unique<test_support::MainWindow>();
    ASSERT_TRUE(window_->is_open());
    // Account fields for the 按钮3 login that fetch_catalogue performs.
    runtime::set_edit_text("编辑框7", "supplier");
    runtime::set_edit_text("编辑框8", "secret");
    fetch_catalogue();
  }

  void TearDown() override { window_.reset(); }

  // Logs in afresh and lists the directories with no row ticked.
  void fetch_catalogue() {
    window_->click("按钮3");
    // Clearing the records and the log box after login leaves only each test's own listing
    // requests and log lines.
    storefront_->clear_records();
    runtime::set_edit_text("编辑框5", "");
  }

  void tick(const std::vector<int>& rows) {
    for (int row : rows) window_->tick_row(directory_list, row);
  }

  void list(const std::string& utf8_names) {
    // The names box holds GBK, one item per line.
    runtime::set_edit_text("编辑框1", gbk(utf8_names));
    window_->click("按钮1");
  }

  // Bodies of every save request recorded since the last clear_records.
  std::vector<std::string> bodies() const {
    std::vector<std::string> found;
    for (const auto& request : storefront_->requests_to(save_path)) found.push_back(request.body);
    return found;
  }

  static std::unique_ptr<storefront::Storefront> storefront_;
  std::unique_ptr<test_support::MainWindow> window_;
};

std::unique_ptr<storefront::Storefront> BulkListingTest::storefront_;

TEST_F(BulkListingTest, SendsTheGoodsFormByteForByte) {
  ASSERT_EQ(runtime::row_count(directory_list), 3);
  tick({0, 1});
  window_->type_text("编辑框1", "Q币");
  window_->type_text("编辑框3", "充值");
  // Red sits in the low byte, so 0x0000FF comes out as goodTitleStyle %23FF0000.
  set_colour(0x0000FF);
  // 888 is the face value the form starts with; this test does not set it.
  ASSERT_EQ(runtime::edit_text("编辑框2"), "888");

  window_->click("按钮1");

  const auto requests = storefront_->requests_to(save_path);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  // goodName is percent-encoded UTF-8, while goodIntroduction carries percent-encoded GBK bytes.
  // dirs lists each ticked id followed by a comma, and fields the form leaves blank are still sent
  // with empty values.
  EXPECT_EQ(requests[0].body,
            "goodId=&goodName=Q%E5%B8%81&bold=on&goodFont=1&goodTitleStyle=%23FF0000&isHot=&goodFaceVal=888"
            "&dirBox=12&dirBox=15&dirs=12,15,&goodScope=0&goodAlphabetIndex=A&goodUnit=&goodEffectDays="
            "&isSell=1&goodStateId=1&goodStopReason=&goodIntroduction=%B3%E4%D6%B5&goodAttention="
            "&goodRechargeUrl=&qqString=&emailString=&startCount=1&endCount=10&buyTimes=0&goodContains=");
  EXPECT_EQ(runtime::edit_text("编辑框5"), log_of({"Q币"}, true));
}

TEST_F(BulkListingTest, OneItemAndOneLogLinePerLine) {
  // Twelve names, n1 to n12, each line ending in CR LF, so the log numbering has to reach two
  // digits.
  std::string twelve_lines;
  std::vector<std::string> twelve_names;
  for (int i = 1; i <= 12; ++i) {
    twelve_names.push_back("n" + std::to_string(i));
    twelve_lines += twelve_names.back() + "\r\n";
  }
  struct Case {
    const char* what;
    std::string box;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"an empty box sends nothing", "", {}},
      {"a trailing line break adds no item", "A\r\nB\r\n", {"A", "B"}},
      {"an empty line is an item with an empty name", "A\r\n\r\nB", {"A", "", "B"}},
      {"a lone line break is one empty item", "\r\n", {""}},
      {"spaces stay part of the name", " 话费 10 \r\nQ币", {" 话费 10 ", "Q币"}},
      {"line numbers past 9", twelve_lines, twelve_names},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storefront_->clear_records();
    runtime::set_edit_text("编辑框5", "");

    list(c.box);

    const auto items = storefront_->listed_items();
    ASSERT_EQ(items.size(), c.names.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].value("goodName"), c.names[i]);
    EXPECT_EQ(runtime::edit_text("编辑框5"), log_of(c.names, true));
  }
  storefront_->clear_records();
  // Checked on the raw body: the empty middle line still sends goodName with nothing after the
  // equals sign.
  list("A\r\n\r\nB");
  ASSERT_EQ(bodies().size(), 3u);
  EXPECT_TRUE(bodies()[1].starts_with("goodId=&goodName=&bold=on&"));
}

TEST_F(BulkListingTest, TickedDirectoriesInRowOrder) {
  struct Case {
    const char* what;
    std::vector<int> ticked;
    const char* fields;  // from the face value to the scope
  };
  // Tick order does not matter: {2, 0} still gives 12 before 21 because ids follow row order. With
  // nothing ticked, no dirBox field appears and dirs is empty.
  const Case cases[] = {
      {"none ticked", {}, "&goodFaceVal=888&dirs=&goodScope=0&"},
      {"first and last", {2, 0}, "&goodFaceVal=888&dirBox=12&dirBox=21&dirs=12,21,&goodScope=0&"},
      {"all", {0, 1, 2}, "&goodFaceVal=888&dirBox=12&dirBox=15&dirBox=21&dirs=12,15,21,&goodScope=0&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh catalogue, so ticks do not carry over from the previous case.
    fetch_catalogue();
    tick(c.ticked);
    list("A");
    ASSERT_EQ(bodies().size(), 1u);
    EXPECT_NE(bodies()[0].find(c.fields), std::string::npos) << bodies()[0];
  }
}

TEST_F(BulkListingTest, DirectoryIdsCannotAddFields) {
  // Puts line breaks and tabs between each value attribute and the end of its tag, which the
  // catalogue reading has to cross.
  const std::string gap = "\r\n" + std::string(12, '\t') + "\r\n" + std::string(12, '\t');
  auto config = storefront_->config();
  // One empty id and one id containing & and =. Percent-encoding keeps the second as a single
  // dirBox value rather than an extra isHot field.
  config.catalogue_page = "<input type=\"checkbox\" name=\"dirBox\" value=\"\"" + gap + " />----空<br/>" +
                          "<input type=\"checkbox\" name=\"dirBox\" value=\"7&isHot=1\"" + gap + " />----特<br/>";
  storefront_->set_config(config);
  fetch_catalogue();
  ASSERT_EQ(runtime::row_count(directory_list), 2);
  tick({0, 1});

  list("A");

  const auto items = storefront_->listed_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].body.find("&dirBox=&dirBox=7%26isHot%3D1&dirs=,7%26isHot%3D1,&goodScope=0&"),
            std::string::npos)
      << items[0].body;
  EXPECT_EQ(items[0].values("dirBox"), (std::vector<std::string>{"", "7&isHot=1"}));
  // isHot remains the form's own single empty field.
  EXPECT_EQ(items[0].values("isHot"), std::vector<std::string>{""});
}

TEST_F(BulkListingTest, EncodesEachFieldAsTheStorefrontReadsIt) {
  struct Case {
    const char* name;
    const char* face_value;
    const char* introduction;
    const char* notes;
    std::uint32_t colour;
    std::vector<std::string> fragments;
  };
  // Low byte is red, so 0x3CAB12 gives #12AB3C. In the name, underscore becomes %5F and space %20;
  // the face value keeps '.' and '-', and the introduction turns '+' into %2B.
  const Case cases[] = {
      {"a b_c", "8.5-a", "", "充值", 0x000000,
       {"goodName=a%20b%5Fc&", "goodTitleStyle=%23000000&", "goodFaceVal=8.5-a&", "goodAttention=%B3%E4%D6%B5&"}},
      {"Q币", "1&x=2", "a+b=c", "", 0x3CAB12,
       {"goodName=Q%E5%B8%81&", "goodTitleStyle=%2312AB3C&", "goodFaceVal=1%26x%3D2&", "goodIntroduction=a%2Bb%3Dc&"}},
      {"x", "面值 5%", "", "", 0x0A0B0C,
       {"goodTitleStyle=%230C0B0A&", "goodFaceVal=%C3%E6%D6%B5%205%25&"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storefront_->clear_records();
    runtime::set_edit_text("编辑框2", gbk(c.face_value));
    runtime::set_edit_text("编辑框3", gbk(c.introduction));
    runtime::set_edit_text("编辑框4", gbk(c.notes));
    set_colour(c.colour);

    list(c.name);

    const auto items = storefront_->listed_items();
    ASSERT_EQ(items.size(), 1u);
    for (const auto& fragment : c.fragments) EXPECT_NE(items[0].body.find(fragment), std::string::npos) << fragment;
    // Decoded, goodName gives back the UTF-8 name, and the other fields give the GBK bytes set
    // into their boxes.
    EXPECT_EQ(items[0].value("goodName"), c.name);
    EXPECT_EQ(items[0].value("goodFaceVal"), gbk(c.face_value));
    EXPECT_EQ(items[0].value("goodIntroduction"), gbk(c.introduction));
    EXPECT_EQ(items[0].value("goodAttention"), gbk(c.notes));
  }
}

TEST(ColourToHex, RedGreenBlueFromTheLowBytes) {
  struct Case {
    std::uint32_t colour;
    const char* hex;
  };
  const Case cases[] = {
      {0x000000, "#000000"}, {0x0000FF, "#FF0000"}, {0x00FF00, "#00FF00"}, {0xFF0000, "#0000FF"},
      {0x00000A, "#0A0000"}, {0x0A0B0C, "#0C0B0A"}, {0x3CAB12, "#12AB3C"}, {0xFF0000FF, "#FF0000"},
  };
  // Only the low three bytes count, with red lowest: 0x0A0B0C gives #0C0B0A, and the top byte of
  // 0xFF0000FF is dropped.
  for (const Case& c : cases) EXPECT_EQ(app::colour_to_hex(c.colour), c.hex) << std::hex << c.colour;
}

TEST_F(BulkListingTest, ListedOnlyWhenTheReplyHoldsSucc) {
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    bool listed;
  };
  // The search for succ is case-sensitive and stops at the first zero byte. The length 7 keeps
  // that zero byte in the string, and std::nullopt leaves the storefront's default reply.
  const Case cases[] = {
      {"the storefront's success reply", std::nullopt, true},
      {"inside a longer word", "<p>success</p>", true},
      {"upper case", "SUCC", false},
      {"capitalised", "Success", false},
      {"after a zero byte", std::string("ok\0succ", 7), false},
      {"an empty reply", "", false},
      {"the storefront's failure reply", "<script>alert('保存失败');</script>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto config = storefront_->config();
    config.listing_reply = c.reply;
    storefront_->set_config(config);
    // Every item in a case gets the same outcome, so log_of takes a single flag.
    runtime::set_edit_text("编辑框5", "");

    list("A\r\nB");

    EXPECT_EQ(runtime::edit_text("编辑框5"), log_of({"A", "B"}, c.listed));
  }
}

TEST_F(BulkListingTest, EveryItemFailsWithoutAStorefront) {
  // Starting and then stopping a storefront leaves an address where nothing listens.
  storefront::Storefront closed;
  ASSERT_TRUE(closed.start());
  const auto unreachable = closed.address();
  closed.stop();
  // A second storefront with the same config that no login has reached, so its saves return the
  // login page.
  storefront::Storefront not_logged_in(storefront_->config());
  ASSERT_TRUE(not_logged_in.start());

  struct Case {
    const char* what;
    std::string address;
  };
  const Case cases[] = {
      {"unreachable", unreachable},
      {"no address configured", ""},
      {"no session: the login page comes back", not_logged_in.address()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_storefront_at(c.address);
    runtime::set_edit_text("编辑框5", "");

    list("A\r\nQ币\r\nC");

    EXPECT_EQ(runtime::edit_text("编辑框5"), log_of({"A", "Q币", "C"}, false));
  }
  // Neither storefront records a listed item in any of the cases.
  EXPECT_TRUE(storefront_->listed_items().empty());
  EXPECT_TRUE(not_logged_in.listed_items().empty());
}

TEST_F(BulkListingTest, ListsAnItemWithA20000CharacterIntroduction) {
  std::string introduction;
  while (introduction.size() < 20000) introduction += "充值说明 a&b=c%d+e\r\n";  // 20 characters
  // More than 20000 characters, with &, =, % and + on every line, must survive the edit box and
  // the percent-encoding intact.
  const auto gbk_introduction = gbk(introduction);
  runtime::set_edit_text("编辑框3", gbk_introduction);
  // Confirms the edit box holds the whole text before the listing reads it.
  ASSERT_EQ(runtime::edit_text("编辑框3"), gbk_introduction);

  list("Q币");

  const auto items = storefront_->listed_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value("goodIntroduction"), gbk_introduction);
  EXPECT_EQ(runtime::edit_text("编辑框5"), log_of({"Q币"}, true));
}

TEST_F(BulkListingTest, ReusesOneConnectionForAllItems) {
  std::string box;
  for (int i = 0; i < 50; ++i) box += "item" + std::to_string(i) + "\r\n";

  list(box);

  const auto requests = storefront_->requests_to(save_path);
  ASSERT_EQ(requests.size(), 50u);
  std::set<int> connections;
  // Requests share a client port only over one connection, so a single distinct port shows all 50
  // saves went over one connection.
  for (const auto& request : requests) connections.insert(request.remote_port);
  EXPECT_EQ(connections.size(), 1u);
}

}  // namespace
