// "获取目录" through the real window against the loopback storefront: the login, its cookie on
// the catalogue request, and the directory list built from the page.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/start.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "tests/support/storefront_address.h"
#include "tests/support/window.h"

namespace {

using platform::codepage::gbk;

// Control name of the list that a fetch fills. listed_rows reads column 0 of each row as the
// directory name and column 1 as its id.
constexpr const char* directory_list = "超级列表框1";

using test_support::use_storefront_at;

// A directory check box as the storefront writes it, or with another gap before " />----".
const std::string standard_gap = "\r\n" + std::string(12, '\t') + "\r\n" + std::string(12, '\t');

// Builds one directory entry: the id goes into value="…", then the gap, then " />----", the name
// and "<br/>\r\n". For example, box("1", "A") gives value="1" followed by the standard gap and "
// />----A<br/>\r\n".
std::string box(const std::string& id, const std::string& name, const std::string& gap = standard_gap) {
  return "<input type=\"checkbox\" name=\"dirBox\" value=\"" + id + "\"" + gap + " />----" + name + "<br/>\r\n";
}

using Rows = std::vector<std::pair<std::string, std::string>>;  // name, id (UTF-8)

// Converts both fields of each UTF-8 pair to GBK and keeps the (name, id) order, because the list
// cells are compared as GBK text.
Rows expected_rows(const Rows& utf8_rows) {
  Rows rows;
  for (const auto& [name, id] : utf8_rows) rows.emplace_back(gbk(name), gbk(id));
  return rows;
}

// Reads the list back in the same (name, id) shape as expected_rows, one pair per row, from row 0
// to row_count - 1.
Rows listed_rows() {
  Rows rows;
  for (int row = 0; row < runtime::row_count(directory_list); ++row)
    rows.emplace_back(runtime::cell_text(directory_list, row, 0), runtime::cell_text(directory_list, row, 1));
  return rows;
}

// One storefront serves the whole suite and is started once. Each test gets a fresh window and a
// freshly built storefront config.
class CatalogueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    storefront_ = std::make_unique<storefront::Storefront>();
    ASSERT_TRUE(storefront_->start());
  }
  static void TearDownTestSuite() { storefront_.reset(); }

  // SetUp builds a new Config rather than editing the old one, so a catalogue_page served by an
  // earlier test is dropped and the three directories here apply again. clear_records makes
  // requests() show only this test's traffic.
  void SetUp() override {
    storefront::Config config;
    config.directories = {{"12", "话费充值"}, {"15", "Q币"}, {"21", "游戏点卡"}};
    storefront_->set_config(config);
    storefront_->clear_records();
    // use_storefront_at is called again inside tests after the window is open, and later fetches
    // follow the new address, so the address is in effect when a fetch runs, not only when the
    // window opens.
    use_storefront_at(storefront_->address());
    window_ = std::make_unique<test_support::MainWindow>();
    ASSERT_TRUE(window_->is_open());
    runtime::set_edit_text("编辑框7", "supplier");
    runtime::set_edit_text("编辑框8", "secret");
  }

  void TearDown() override { window_.reset(); }

  // One click on "按钮3" drives the whole fetch: the login POST, the catalogue GET and the filling
  // of the list.
  void fetch() { window_->click("按钮3"); }

  // Starts from the current config, so the directories and credentials stay as they are and only
  // the page body the storefront serves changes.
  void serve_page(std::string page) {
    auto config = storefront_->config();
    config.catalogue_page = std::move(page);
    storefront_->set_config(config);
  }

  static std::unique_ptr<storefront::Storefront> storefront_;
  std::unique_ptr<test_support::MainWindow> window_;
};

std::unique_ptr<storefront::Storefront> CatalogueTest::storefront_;

// Each case gives the storefront and the two edit boxes the same GBK account and password, so the
// login succeeds. The records are cleared first so that exactly this fetch's two requests are
// seen.
TEST_F(CatalogueTest, LogsInAndCarriesTheSessionCookieToTheCatalogueRequest) {
  struct Case {
    const char* account;
    const char* password;
    const char* body;
  };
  // Values of letters, digits, "-" and "." go out byte for byte; every other byte is
  // percent-encoded from GBK, so that "&", "=", "%", "+" or a space cannot change the fields.
  const Case cases[] = {
      {"supplier-01.x", "pass.word-9", "loginTimes=1&userName=supplier-01.x&password=pass.word-9"},
      {"a&b=c", "p%+ q", "loginTimes=1&userName=a%26b%3Dc&password=p%25%2B%20q"},
      {"供货商", "密码", "loginTimes=1&userName=%B9%A9%BB%F5%C9%CC&password=%C3%DC%C2%EB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    auto config = storefront_->config();
    config.account = gbk(c.account);
    config.password = gbk(c.password);
    storefront_->set_config(config);
    storefront_->clear_records();
    runtime::set_edit_text("编辑框7", gbk(c.account));
    runtime::set_edit_text("编辑框8", gbk(c.password));

    fetch();

    const auto requests = storefront_->requests();
    // ASSERT rather than EXPECT so that requests[0] and requests[1] are never indexed when fewer
    // requests arrived.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/frontLogin.htm");
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/front/supply/addinfo.htm");
    ASSERT_FALSE(storefront_->sessions().empty());
    // The newest session is the one this case's login opened, so its JSESSIONID must appear in the
    // catalogue request's Cookie header.
    EXPECT_NE(requests[1].header("Cookie").find("JSESSIONID=" + storefront_->sessions().back()), std::string::npos);
    // No page is served here, so the rows come from the three directories set in SetUp.
    EXPECT_EQ(listed_rows(), expected_rows({{"话费充值", "12"}, {"Q币", "15"}, {"游戏点卡", "21"}}));
  }
}

// The three gaps each change one detail of the standard gap: LF without CR, 11 TABs instead of 12,
// or spaces instead of the first 12 TABs.
TEST_F(CatalogueTest, ListsNamesAndHiddenIdsInPageOrder) {
  const std::string lf_gap = "\n" + std::string(12, '\t') + "\n" + std::string(12, '\t');
  const std::string eleven_tabs_gap = "\r\n" + std::string(11, '\t') + "\r\n" + std::string(12, '\t');
  const std::string spaces_gap = "\r\n" + std::string(12, ' ') + "\r\n" + std::string(12, '\t');
  struct Case {
    const char* what;
    std::string page;  // UTF-8
    Rows rows;
  };
  // Names and ids are found separately and paired by position. A name is whatever follows "----"
  // up to "<br/>", and an id needs the exact standard gap. That is why a name with no matching id
  // gets an empty id, a leading "<hr/>----Note" takes the first id, and an upper-case "<BR/>"
  // stays in the name.
  const Case cases[] = {
      {"the storefront's own page",
       storefront::catalogue_page({{"12", "话费充值"}, {"15", "Q币"}, {"7", "游戏 点卡"}}),
       {{"话费充值", "12"}, {"Q币", "15"}, {"游戏 点卡", "7"}}},
      {"spaces around name and id stay", box(" 3 ", " 名 "), {{" 名 ", " 3 "}}},
      {"three names, two ids", box("1", "A") + box("2", "B") + "<hr/>----C<br/>", {{"A", "1"}, {"B", "2"}, {"C", ""}}},
      {"LF alone everywhere: no id", box("1", "A", lf_gap) + box("2", "B", lf_gap), {{"A", ""}, {"B", ""}}},
      // The shortest id match runs on to the next check box, so the broken one's id cell holds
      // everything up to the next id, and every later name takes the id after its own.
      {"11 TABs in the second", box("1", "A") + box("2", "B", eleven_tabs_gap) + box("3", "C"),
       {{"A", "1"}, {"B", "2\"" + eleven_tabs_gap + " />----B<br/>\r\n3"}, {"C", ""}}},
      {"spaces for TABs in the first", box("1", "A", spaces_gap) + box("2", "B") + box("3", "C"),
       {{"A", "1\"" + spaces_gap + " />----A<br/>\r\n2"}, {"B", "3"}, {"C", ""}}},
      {"an upper-case BR tag matches but stays",
       "<input type=\"checkbox\" name=\"dirBox\" value=\"4\"" + standard_gap + " />----A<BR/>", {{"A<BR/>", "4"}}},
      {"a \"/>----\" inside a name is removed too", box("5", "A/>----B"), {{"AB", "5"}}},
      {"a stretch without a check box shifts the pairing", "<hr/>----Note<br/>" + box("1", "A") + box("2", "B"),
       {{"Note", "1"}, {"A", "2"}, {"B", ""}}},
      {"a zero byte ends the page", box("1", "A") + std::string(1, '\0') + box("2", "B"), {{"A", "1"}}},
      {"an empty page", "", {}},
  };
  // The cases share one window, so each fetch must replace the rows the previous case left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve_page(c.page);
    fetch();
    EXPECT_EQ(listed_rows(), expected_rows(c.rows));
  }
}

TEST_F(CatalogueTest, LongCataloguesListEveryDirectoryInPageOrder) {
  // The counts run just below, at and just above 256, then well past it. Ids start at 100, so a
  // row's id never equals its index.
  for (const int count : {255, 256, 257, 1000}) {
    SCOPED_TRACE(count);
    std::vector<storefront::Directory> directories;
    Rows rows;
    for (int i = 0; i < count; ++i) {
      directories.push_back({std::to_string(100 + i), "目录" + std::to_string(i)});
      rows.emplace_back("目录" + std::to_string(i), std::to_string(100 + i));
    }
    serve_page(storefront::catalogue_page(directories));
    fetch();
    EXPECT_EQ(listed_rows(), expected_rows(rows));
  }
}

// Ticks row 1, then fetches a page that also has two rows. Both new rows must report state 0, even
// the one whose name "Q币" was in the old list.
TEST_F(CatalogueTest, SecondFetchReplacesTheRowsAndTheirTicks) {
  fetch();
  ASSERT_EQ(runtime::row_count(directory_list), 3);
  window_->tick_row(directory_list, 1);
  ASSERT_EQ(runtime::check_state(directory_list, 1), 1);

  serve_page(box("31", "新目录") + box("32", "Q币"));
  fetch();

  EXPECT_EQ(listed_rows(), expected_rows({{"新目录", "31"}, {"Q币", "32"}}));
  EXPECT_EQ(runtime::check_state(directory_list, 0), 0);
  EXPECT_EQ(runtime::check_state(directory_list, 1), 0);
}

// closed is started and stopped only to obtain an address where nothing listens.
TEST_F(CatalogueTest, FailedFetchEmptiesTheList) {
  storefront::Storefront closed;
  ASSERT_TRUE(closed.start());
  const auto unreachable = closed.address();
  closed.stop();

  // A storefront of its own, so that the session cookie of an earlier login counts for nothing.
  storefront::Storefront refusing(storefront_->config());
  ASSERT_TRUE(refusing.start());

  struct Case {
    const char* what;
    std::string password;
    std::string address;
  };
  const Case cases[] = {
      {"login refused: the login page comes back", "wrong", refusing.address()},
      {"storefront unreachable", "secret", unreachable},
      {"no storefront address configured", "secret", ""},
  };
  // Each case first runs a good fetch so the list holds 3 rows, then the failing fetch must leave
  // it with 0 rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the address and the password every round, because the previous case left a bad one in
    // place.
    use_storefront_at(storefront_->address());
    runtime::set_edit_text("编辑框8", "secret");
    fetch();
    ASSERT_EQ(runtime::row_count(directory_list), 3);

    use_storefront_at(c.address);
    runtime::set_edit_text("编辑框8", c.password);
    fetch();

    EXPECT_EQ(runtime::row_count(directory_list), 0);
  }
  // After the last failing fetch the app's stored catalogue page is empty too, not just the list.
  EXPECT_TRUE(app::catalogue_page.empty());
}

}  // namespace
