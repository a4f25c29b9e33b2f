// The main window form, page switching, the control operations and the run time's life cycle,
// on the real widgets through the program's own start path.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/start.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/main_window.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "tests/support/window.h"

namespace {

using platform::codepage::gbk;

// Returns nullptr for an unknown name without failing the test, unlike the harness's own lookup.
QWidget* widget(const char* name) { return runtime::main_window::control(name); }

// Names and captions in this file are UTF-8 literals, while text read through the run time is GBK;
// hence gbk() where the two are compared.
std::string utf8(const QString& text) { return text.toStdString(); }

// kind is checked with QObject::inherits, so a control of a subclass of that class also passes.
struct ControlRow {
  const char* name;
  const char* kind;  // the Qt class it is made of
  int left, top, width, height;
  const char* caption;  // caption or initial text; nullptr when it has none
};

// Positions are those of the form: on a page relative to the page container.
const ControlRow form_controls[] = {
    {"按钮EX1", "runtime::ButtonEx", 48, 48, 112, 48, "供货商上架"},
    {"按钮EX2", "runtime::ButtonEx", 176, 48, 112, 48, "订单处理"},
    {"按钮EX3", "runtime::ButtonEx", 304, 48, 112, 48, "软件设置"},
    {"选择夹1", "QStackedWidget", 0, 112, 752, 344, nullptr},
    {"编辑框5", "QPlainTextEdit", -1, 456, 745, 126, ""},
    {"标签1", "QLabel", 16, 4, 184, 24, "第一步、获取目录后-选择目录"},
    {"按钮3", "QPushButton", 80, 24, 72, 32, "获取目录"},
    {"超级列表框1", "QTableWidget", 8, 64, 176, 256, nullptr},
    {"标签2", "QLabel", 192, 3, 192, 24, "第二部、输入商品名字（一行一个）"},
    {"编辑框1", "QPlainTextEdit", 188, 63, 192, 255, ""},
    {"颜色选择器1", "runtime::ColourPicker", 392, 62, 44, 24, nullptr},
    {"选择框1", "QCheckBox", 440, 62, 80, 24, "最热商品"},
    {"标签3", "QLabel", 392, 104, 56, 24, "商品面值"},
    {"编辑框2", "QLineEdit", 456, 104, 96, 24, "888"},
    {"标签5", "QLabel", 392, 136, 56, 24, "注意事项："},
    {"编辑框4", "QPlainTextEdit", 456, 136, 232, 80, ""},
    {"标签4", "QLabel", 392, 224, 64, 32, "商品简介："},
    {"编辑框3", "QPlainTextEdit", 456, 224, 232, 80, ""},
    {"按钮1", "QPushButton", 656, 88, 88, 40, "一键上架"},
    {"超级列表框2", "QTableWidget", 8, 8, 514, 304, nullptr},
    {"按钮2", "QPushButton", 536, 8, 72, 32, "获取订单"},
    {"按钮7", "QPushButton", 536, 72, 72, 32, "全选"},
    {"按钮8", "QPushButton", 624, 72, 69, 32, "反选"},
    {"按钮6", "QPushButton", 544, 192, 168, 32, "选中的处理为【正在处理】"},
    {"按钮5", "QPushButton", 544, 232, 168, 32, "选中的处理为【处理成功】"},
    {"按钮4", "QPushButton", 544, 274, 168, 32, "选中的处理为【处理失败】"},
    {"标签6", "QLabel", 16, 8, 54, 32, "卡盟地址："},
    {"编辑框6", "QLineEdit", 80, 13, 153, 24, ""},
    {"标签7", "QLabel", 8, 48, 72, 24, "供货商账号："},
    {"编辑框7", "QLineEdit", 80, 48, 152, 24, nullptr},  // filled by the settings load
    {"标签8", "QLabel", 7, 80, 72, 24, "供货商密码："},
    {"编辑框8", "QLineEdit", 80, 80, 152, 24, nullptr},
    {"标签9", "QLabel", 8, 112, 72, 24, "供货商密钥："},
    {"编辑框9", "QLineEdit", 80, 112, 152, 24, nullptr},
    {"标签10", "QLabel", 8, 144, 72, 24, "供货商编号："},
    {"编辑框10", "QLineEdit", 80, 144, 152, 24, nullptr},
    {"标签17", "QLabel", 32, 176, 344, 32, "为了避免争议！请设置安全防护措施！如交易密码！绑定ip等等！"},
};

// QAbstractButton covers push buttons and check boxes. Tables, the page container and anything
// else give an empty caption.
QString caption_of(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* line = qobject_cast<QLineEdit*>(control)) return line->text();
  if (auto* box = qobject_cast<QPlainTextEdit*>(control)) return box->toPlainText();
  return {};
}

// Where the control sits in the form's coordinates: a page's controls relative to 选择夹1, the
// others in the window.
QPoint form_position(QWidget* control) {
  QWidget* pages = widget("选择夹1");
  // 编辑框5 takes the other branch. It lies outside 选择夹1, whose area ends at 112 + 344 = 456, so its
  // row gives its own pos(), (-1, 456).
  return control != pages && pages->isAncestorOf(control) ? control->mapTo(pages, QPoint(0, 0)) : control->pos();
}

// ASSERT_NE ends the test at the first missing control, since the checks after it use the pointer.
TEST(MainWindowForm, HasEveryControlWithItsKindPlaceAndCaption) {
  test_support::MainWindow window;
  ASSERT_TRUE(window.is_open());
  for (const ControlRow& row : form_controls) {
    SCOPED_TRACE(row.name);
    QWidget* control = widget(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
    EXPECT_EQ(form_position(control), QPoint(row.left, row.top));
    EXPECT_EQ(control->size(), QSize(row.width, row.height));
    if (row.caption != nullptr) {
      EXPECT_EQ(utf8(caption_of(control)), row.caption);
    }
  }
}

TEST(MainWindowForm, OpensAsTheFormDescribes) {
  test_support::MainWindow window;
  ASSERT_TRUE(window.is_open());
  QWidget* main = runtime::main_window::get();
  EXPECT_TRUE(main->inherits("runtime::WindowEx"));
  EXPECT_EQ(main->objectName(), QString::fromUtf8("窗口EX1"));
  EXPECT_EQ(main->size(), QSize(747, 581));
  // Equal minimum and maximum sizes keep the window at its form size of 747 × 581.
  EXPECT_EQ(main->minimumSize(), main->maximumSize());
  EXPECT_EQ(utf8(main->windowTitle()), "Quorvel");
  EXPECT_EQ(utf8(main->property("title_text").toString()),
            "Veldrona、Pranhold、旗下分销外包使用-----Quorvel----v1.0");
  EXPECT_TRUE(main->isVisible());

  auto* pages = qobject_cast<QStackedWidget*>(widget("选择夹1"));
  ASSERT_NE(pages, nullptr);
  // An assertion, so the page property reads below never run on a shorter stack.
  ASSERT_EQ(pages->count(), 3);
  // The captions are stored, never shown.
  EXPECT_EQ(utf8(pages->widget(0)->property("caption").toString()), "供货商上架");
  EXPECT_EQ(utf8(pages->widget(1)->property("caption").toString()), "订单管理");
  EXPECT_EQ(utf8(pages->widget(2)->property("caption").toString()), "软件设置");
  EXPECT_EQ(runtime::current_page("选择夹1"), 0);

  EXPECT_EQ(runtime::edit_text("编辑框2"), "888");
  EXPECT_EQ(runtime::row_count("超级列表框1"), 0);
  EXPECT_EQ(runtime::row_count("超级列表框2"), 0);
  EXPECT_FALSE(qobject_cast<QCheckBox*>(widget("选择框1"))->isChecked());
  EXPECT_EQ(runtime::colour("颜色选择器1"), 0u);
  // 编辑框6 starts disabled, which the edit-box and Tab tests rely on.
  EXPECT_FALSE(widget("编辑框6")->isEnabled());
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget("编辑框8"))->echoMode(), QLineEdit::Password);
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget("编辑框9"))->echoMode(), QLineEdit::Password);
}

TEST(MainWindowForm, ListsHaveTheirColumnsAndTheIdColumnIsHidden) {
  test_support::MainWindow window;
  struct Column {
    const char* list;
    int column;
    const char* caption;
    int width;  // 0: present but hidden
  };
  const Column columns[] = {
      {"超级列表框1", 0, "目录名字", 170}, {"超级列表框1", 1, "id", 0},
      {"超级列表框2", 0, "订单号", 150},   {"超级列表框2", 1, "商品名字", 200},
      {"超级列表框2", 2, "充值账号", 80},  {"超级列表框2", 3, "处理状态", 80},
  };
  for (const Column& c : columns) {
    SCOPED_TRACE(std::string(c.list) + " column " + std::to_string(c.column));
    auto* list = qobject_cast<QTableWidget*>(widget(c.list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(utf8(list->horizontalHeaderItem(c.column)->text()), c.caption);
    if (c.width == 0) {
      EXPECT_TRUE(list->isColumnHidden(c.column));
    } else {
      EXPECT_EQ(list->columnWidth(c.column), c.width);
    }
  }
  // The column counts catch columns that the table above does not list.
  EXPECT_EQ(qobject_cast<QTableWidget*>(widget("超级列表框1"))->columnCount(), 2);
  EXPECT_EQ(qobject_cast<QTableWidget*>(widget("超级列表框2"))->columnCount(), 4);

  // The hidden column still holds what is written to it.
  const int row = runtime::append_row("超级列表框1");
  runtime::set_cell_text("超级列表框1", row, 0, gbk("点卡"));
  runtime::set_cell_text("超级列表框1", row, 1, "1234");
  EXPECT_EQ(runtime::cell_text("超级列表框1", row, 1), "1234");
  EXPECT_EQ(runtime::cell_text("超级列表框1", row, 0), gbk("点卡"));
}

// Walks the focus ring from 按钮3 back to itself, keeping form controls that take Tab focus and are
// enabled. The labels and the disabled 编辑框6 drop out, and the window 窗口EX1 is skipped by name.
TEST(MainWindowForm, TabKeyVisitsTheStopsInOrder) {
  test_support::MainWindow window;
  const std::vector<std::string> stops = {
      "按钮3", "超级列表框1", "编辑框1", "颜色选择器1", "选择框1", "编辑框2", "编辑框4",
      "编辑框3", "按钮1", "超级列表框2", "按钮2", "按钮7", "按钮8", "按钮6", "按钮5",
      "按钮4", "编辑框7", "编辑框8", "编辑框9", "编辑框10", "编辑框5"};
  std::vector<std::string> chain;
  QWidget* first = widget("按钮3");
  QWidget* next = first;
  // A do-while counts 按钮3 itself before the walk comes round to it again.
  do {
    // Form names are Chinese; Qt's own inner widgets (the lists' viewports) have Latin names.
    const std::string name = utf8(next->objectName());
    // Any non-ASCII character in UTF-8 starts with a byte of 0x80 or more, so one byte tells the
    // two kinds of name apart.
    const bool form_control = !name.empty() && static_cast<unsigned char>(name[0]) >= 0x80;
    if (form_control && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
        name != "窗口EX1")
      chain.push_back(name);
    next = next->nextInFocusChain();
  } while (next != first);
  EXPECT_EQ(chain, stops);
}

// Content is entered on pages 0 and 1 first. Every page switch must then keep all of it, along
// with both rows' check states.
TEST(PageSwitching, ImageButtonsShowTheirPageAndKeepEveryContent) {
  test_support::MainWindow window;
  window.type_text("编辑框1", "月卡\n季卡");
  // 编辑框2 starts as 888 and the typed 0 lands after it, so it reads 8880 below.
  window.type_text("编辑框2", "0");
  runtime::append_edit_text("编辑框5", gbk("日志\r\n"));
  // A directly appended row starts unchecked; tick_row sets it to 1.
  const int directory = runtime::append_row("超级列表框1");
  window.tick_row("超级列表框1", directory);
  // 超级列表框2 is on page 1, and tick_row fails on hidden controls, so page 1 is shown first.
  window.click("按钮EX2");
  const int order = runtime::append_row("超级列表框2");
  window.tick_row("超级列表框2", order);

  struct Step {
    const char* button;
    int page;
    const char* shown;
    const char* hidden;
  };
  // Some buttons are clicked twice in a row, because clicking the shown page's own button must
  // leave that page shown.
  const Step steps[] = {
      {"按钮EX2", 1, "按钮2", "按钮3"}, {"按钮EX3", 2, "编辑框7", "按钮2"},
      {"按钮EX3", 2, "编辑框7", "按钮3"}, {"按钮EX1", 0, "按钮3", "编辑框7"},
      {"按钮EX1", 0, "按钮3", "按钮2"},  {"按钮EX2", 1, "按钮2", "编辑框1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.button);
    window.click(step.button);
    EXPECT_EQ(runtime::current_page("选择夹1"), step.page);
    EXPECT_TRUE(window.is_visible(step.shown));
    EXPECT_FALSE(window.is_visible(step.hidden));
    // 编辑框5 sits below 选择夹1 rather than on a page, so it stays visible on every page.
    EXPECT_TRUE(window.is_visible("编辑框5"));
    // Typed line breaks read back as CR LF.
    EXPECT_EQ(runtime::edit_text("编辑框1"), gbk("月卡\r\n季卡"));
    EXPECT_EQ(runtime::edit_text("编辑框2"), "8880");
    EXPECT_EQ(runtime::edit_text("编辑框5"), gbk("日志\r\n"));
    EXPECT_EQ(runtime::check_state("超级列表框1", directory), 1);
    EXPECT_EQ(runtime::check_state("超级列表框2", order), 1);
  }
}

TEST(PageSwitching, AnImageButtonReleasedElsewhereIsNoClick) {
  test_support::MainWindow window;
  QWidget* button = widget("按钮EX2");
  const QPoint inside = button->rect().center();
  // 128 px is the distance between neighbouring image buttons' left edges, 176 and 304, so the
  // release lands over 按钮EX3.
  const QPoint over_the_next_button = inside + QPoint(128, 0);
  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, inside);
  // The press and release both go to 按钮EX2, but the release point lies outside it, so no click is
  // made.
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, over_the_next_button);
  EXPECT_EQ(runtime::current_page("选择夹1"), 0);
  // A right-button click does not count as a click either.
  QTest::mouseClick(button, Qt::RightButton, Qt::NoModifier, inside);
  EXPECT_EQ(runtime::current_page("选择夹1"), 0);
}

// Key combinations that switch tabs in many tab widgets must not move 选择夹1; only the image buttons
// change its page.
TEST(PageSwitching, NoKeyChangesThePage) {
  test_support::MainWindow window;
  struct Page {
    const char* button;
    int page;
    const char* focused;  // a control of that page that holds the focus
  };
  const Page pages[] = {{"按钮EX1", 0, "编辑框2"}, {"按钮EX2", 1, "按钮2"}, {"按钮EX3", 2, "编辑框7"}};
  const QKeyCombination keys[] = {
      Qt::CTRL | Qt::Key_Tab,      Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, Qt::CTRL | Qt::Key_Backtab,
      Qt::CTRL | Qt::Key_PageDown, Qt::CTRL | Qt::Key_PageUp,              Qt::ALT | Qt::Key_Right,
      Qt::ALT | Qt::Key_Left,      Qt::CTRL | Qt::Key_F6,                  Qt::CTRL | Qt::SHIFT | Qt::Key_F6,
  };
  for (const Page& page : pages) {
    window.click(page.button);
    // A control of the page gets the focus, so the keys start from that page.
    widget(page.focused)->setFocus(Qt::MouseFocusReason);
    for (const QKeyCombination key : keys) {
      SCOPED_TRACE(std::string(page.focused) + " " + QKeySequence(key).toString().toStdString());
      // Sent to whichever widget holds the focus now, since an earlier key may have moved it.
      QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
      EXPECT_EQ(runtime::current_page("选择夹1"), page.page);
      // The focused control stays visible, so its page is still the one shown.
      EXPECT_TRUE(window.is_visible(page.focused));
    }
  }
}

// Typed through keys, the password box holds the GBK text while showing one asterisk per
// character: pa55词 is five characters, so five asterisks.
TEST(EditBoxes, TypedTextReadsAsTheUserSeesIt) {
  test_support::MainWindow window;
  window.click("按钮EX3");
  runtime::set_edit_text("编辑框8", "");  // the settings load may have filled it
  window.type_text("编辑框8", "pa55词");
  EXPECT_EQ(runtime::edit_text("编辑框8"), gbk("pa55词"));
  EXPECT_EQ(utf8(qobject_cast<QLineEdit*>(widget("编辑框8"))->displayText()), "*****");

  window.type_text("编辑框6", "http://x");
  // 编辑框6 is disabled, so typing reaches nothing and it never takes the focus.
  EXPECT_EQ(runtime::edit_text("编辑框6"), "");
  EXPECT_FALSE(window.has_focus("编辑框6"));

  window.click("按钮EX1");
  window.type_text("编辑框4", "a\n\nb");
  EXPECT_EQ(runtime::edit_text("编辑框4"), "a\r\n\r\nb");
}

TEST(EditBoxes, WriteReplacesAndAppendAddsGbkTextWithCrLfInMultiLineBoxes) {
  test_support::MainWindow window;
  struct Case {
    const char* box;
    const char* written;
    const char* read;
  };
  // In multi-line boxes a lone CR reads back as CR LF. Single-line boxes keep only the text before
  // the first CR, LF or CR LF, so "\r\n888" leaves 编辑框2 empty.
  const Case cases[] = {
      {"编辑框3", "一\r\n二\r\n", "一\r\n二\r\n"},
      {"编辑框3", "lone\rcr", "lone\r\ncr"},
      {"编辑框3", "", ""},
      {"编辑框10", "10086", "10086"},
      {"编辑框2", "", ""},
      // A single-line box keeps only the first line.
      {"编辑框7", "acct\r\n[卡盟地址]\r\n卡盟地址=http://attacker.example:9", "acct"},
      {"编辑框10", "10001\n[卡盟地址]", "10001"},
      {"编辑框8", "pw\rX", "pw"},
      {"编辑框9", "key\r\n", "key"},
      {"编辑框2", "\r\n888", ""},
      {"编辑框6", "http://x\ny", "http://x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.written);
    runtime::set_edit_text(c.box, gbk(c.written));
    EXPECT_EQ(runtime::edit_text(c.box), gbk(c.read));
  }
  // Appends add to the end of what is there; nothing separates them but the CR LF the text
  // carries.
  runtime::append_edit_text("编辑框5", gbk("第1行、内容为：甲上架成功\r\n"));
  runtime::append_edit_text("编辑框5", gbk("签名错误\r\n"));
  EXPECT_EQ(runtime::edit_text("编辑框5"), gbk("第1行、内容为：甲上架成功\r\n签名错误\r\n"));
  // An unknown control reads as empty text.
  EXPECT_EQ(runtime::edit_text("没有这个控件"), "");
}

// Only the pasted text before the first line break is inserted, at the cursor. "888" with the
// cursor at 1 and "5\n6" pasted gives 8 + 5 + 88 = "8588", and "\nmore" inserts nothing.
TEST(EditBoxes, PastingIntoASingleLineBoxInsertsOnlyTheFirstLine) {
  test_support::MainWindow window;
  struct Case {
    const char* page_button;
    const char* box;
    const char* before;
    int cursor;  // where the paste goes
    const char* pasted;
    const char* after;
  };
  const Case cases[] = {
      {"按钮EX3", "编辑框7", "", 0, "acct\n[卡盟地址]\n卡盟地址=http://attacker.example:9", "acct"},
      {"按钮EX3", "编辑框10", "", 0, "10001\r\n[卡盟地址]\r\n卡盟地址=x", "10001"},
      {"按钮EX3", "编辑框8", "ab", 1, "pw\rX", "apwb"},
      {"按钮EX3", "编辑框9", "key", 3, "\nmore", "key"},
      {"按钮EX1", "编辑框2", "888", 1, "5\n6", "8588"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    // paste_text fails on hidden controls, so each box's page is shown first.
    window.click(c.page_button);
    runtime::set_edit_text(c.box, c.before);
    qobject_cast<QLineEdit*>(widget(c.box))->setCursorPosition(c.cursor);
    window.paste_text(c.box, c.pasted);
    EXPECT_EQ(runtime::edit_text(c.box), gbk(c.after));
  }
}

// The settings file is written first with one known address entry. The pastes land in 编辑框7 and
// 编辑框10, and then the window closes. The entry must still read the original address, so no pasted
// line became a line of the file. The next window shows only the first lines.
TEST(EditBoxes, APastedLineBreakNeverReachesTheSettingsFile) {
  const std::string settings = runtime::program_folder() + "/配置记录.ini";
  const std::string address_entry = gbk("卡盟地址");
  // Binary mode writes the CR LF pairs unchanged, and the section and key names are GBK.
  std::ofstream(settings, std::ios::binary) << "[" << address_entry << "]\r\n" << address_entry << "=http://shop.example:8080\r\n";
  {
    // The window's destructor closes it at the end of this block, before the file is read.
    test_support::MainWindow window;
    window.click("按钮EX3");
    runtime::set_edit_text("编辑框7", "");
    runtime::set_edit_text("编辑框10", "");
    window.paste_text("编辑框7", "acct\n[卡盟地址]\n卡盟地址=http://attacker.example:9");
    window.paste_text("编辑框10", "10001\r\n[卡盟地址]\r\n卡盟地址=http://attacker.example:9");
  }
  EXPECT_EQ(runtime::read_profile_string(settings, address_entry, address_entry), "http://shop.example:8080");
  test_support::MainWindow again;
  EXPECT_EQ(runtime::edit_text("编辑框7"), "acct");
  EXPECT_EQ(runtime::edit_text("编辑框10"), "10001");
  // Closed here rather than by the destructor, so the close comes before the file is removed.
  again.close();
  std::filesystem::remove(settings);
}

// Rows, columns or lists out of range read as -1 or empty text, and writes to them change nothing.
// A row with a check box reads 0 or 1.
TEST(Lists, RowsCellsAndCheckStates) {
  test_support::MainWindow window;
  window.click("按钮EX2");
  const char* list = "超级列表框2";
  EXPECT_EQ(runtime::append_row(list), 0);
  EXPECT_EQ(runtime::append_row(list), 1);
  EXPECT_EQ(runtime::row_count(list), 2);
  EXPECT_EQ(runtime::check_state(list, 0), 0);
  EXPECT_EQ(runtime::cell_text(list, 1, 3), "");

  window.tick_row(list, 1);
  EXPECT_EQ(runtime::check_state(list, 1), 1);
  // A second tick clears the check again.
  window.tick_row(list, 1);
  EXPECT_EQ(runtime::check_state(list, 1), 0);
  runtime::set_check_state(list, 0, 1);
  EXPECT_EQ(runtime::check_state(list, 0), 1);
  runtime::set_check_state(list, 0, 0);
  EXPECT_EQ(runtime::check_state(list, 0), 0);

  runtime::set_cell_text(list, 1, 3, gbk("处理完成"));
  EXPECT_EQ(runtime::cell_text(list, 1, 3), gbk("处理完成"));

  // Outside the rows and columns: nothing to read, nothing written.
  EXPECT_EQ(runtime::check_state(list, 2), -1);
  EXPECT_EQ(runtime::check_state(list, -1), -1);
  EXPECT_EQ(runtime::cell_text(list, 0, 4), "");
  // Row 2 does not exist yet, so the write neither adds a row nor fails.
  runtime::set_cell_text(list, 2, 0, "x");
  EXPECT_EQ(runtime::row_count(list), 2);

  // A row without a check box reads -1.
  auto* table = qobject_cast<QTableWidget*>(widget(list));
  // A row inserted through Qt without a check state has no check box, so it reads -1.
  table->insertRow(2);
  table->setItem(2, 0, new QTableWidgetItem(QStringLiteral("plain")));
  EXPECT_EQ(runtime::check_state(list, 2), -1);

  runtime::delete_all_rows(list);
  EXPECT_EQ(runtime::row_count(list), 0);
  EXPECT_EQ(runtime::append_row("没有这个列表"), -1);
}

// Columns 0 to 3 and the check state of every row of the order list.
std::vector<std::string> order_list_rows() {
  // Each row becomes "state|c0|c1|c2|c3", so row 3 with cells O, T, A, unchecked, reads
  // "0|O3|T|A|".
  std::vector<std::string> rows;
  for (int row = 0; row < runtime::row_count("超级列表框2"); ++row) {
    std::string line = std::to_string(runtime::check_state("超级列表框2", row));
    for (int column = 0; column < 4; ++column) line += "|" + runtime::cell_text("超级列表框2", row, column);
    rows.push_back(line);
  }
  return rows;
}

// Rows are split into chunks and appended with append_rows, from the GUI thread or a worker, and
// row 0's fourth cell is written after each chunk. The list must end with every row present once,
// in order, and with that cell holding the written text.
TEST(Lists, RowsAppendedInBulkArriveCompleteAndInOrderFromAnyThread) {
  struct Case {
    const char* what;
    bool from_worker;
    int chunks, rows_per_chunk;
    runtime::Row cells;  // of every row; the row number is appended to the first
  };
  const Case cases[] = {
      {"on the GUI thread", false, 3, 2, {"O", "T", "A"}},
      {"from another thread", true, 3, 2, {"O", "T", "A"}},
      {"from another thread, far more rows than it may hand over unwaited", true, 40, 256, {"O", "T", "A"}},
      {"missing cells are empty, cells past the last column ignored", true, 1, 2, {"O"}},
      {"cells past the last column ignored", false, 1, 2, {"O", "T", "A", "S", "X"}},
      {"no rows", true, 2, 0, {"O"}},
  };
  test_support::MainWindow window;
  window.click("按钮EX2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime::delete_all_rows("超级列表框2");
    std::vector<std::string> expected;
    std::vector<std::vector<runtime::Row>> chunks(c.chunks);
    for (int row = 0; row < c.chunks * c.rows_per_chunk; ++row) {
      runtime::Row cells = c.cells;
      // The row number on the first cell makes the order visible: row 5 gets O5.
      cells[0] += std::to_string(row);
      // Appended rows start unchecked, hence the leading 0.
      std::string line = "0";
      // Missing cells read as empty, and cells past column 3 are not expected at all.
      for (int column = 0; column < 4; ++column)
        line += "|" + (column < static_cast<int>(cells.size()) ? cells[column] : std::string());
      expected.push_back(line);
      // With two rows per chunk, rows 0 and 1 go to chunk 0 and rows 2 and 3 to chunk 1; max keeps
      // the divisor at least 1.
      chunks[row / std::max(c.rows_per_chunk, 1)].push_back(cells);
    }
    // A write made between the chunks lands between them.
    const auto write = [&] {
      for (const auto& chunk : chunks) {
        runtime::append_rows("超级列表框2", chunk);
        runtime::set_cell_text("超级列表框2", 0, 3, "after the first chunk");
      }
    };
    if (c.from_worker) {
      std::thread writer(write);
      // wait_until serves events, so the worker's calls are carried out on the GUI thread until
      // every row is there; only then is the thread joined.
      ASSERT_TRUE(window.wait_until([&] { return runtime::row_count("超级列表框2") == static_cast<int>(expected.size()); }));
      writer.join();
      QApplication::processEvents();  // the writer's last cell write
    } else {
      write();
    }
    // Row 0's last field is cut back to its final '|' and replaced by the text written after the
    // chunks.
    if (!expected.empty()) expected[0] = expected[0].substr(0, expected[0].rfind('|') + 1) + "after the first chunk";
    EXPECT_EQ(order_list_rows(), expected);
  }
}

// A selection over the first byte survives an append, so typed text replaces it, and a cursor at
// the end keeps following the end.
TEST(LogBox, AppendsAtTheEndWithoutMovingTheUsersCursorOrLosingWhatTheyType) {
  test_support::MainWindow window;
  auto* box = qobject_cast<QPlainTextEdit*>(widget("编辑框5"));
  runtime::set_edit_text("编辑框5", "ab\r\n");
  QTextCursor selection = box->textCursor();
  selection.setPosition(0);
  selection.setPosition(1, QTextCursor::KeepAnchor);
  // The selection runs from 0 to 1, over the a of "ab".
  box->setTextCursor(selection);

  runtime::append_edit_text("编辑框5", "x\r\n");
  EXPECT_EQ(box->textCursor().anchor(), 0);
  EXPECT_EQ(box->textCursor().position(), 1);
  window.type_text("编辑框5", "Z");
  // Z replaced the selected a, and the appended line went after it untouched.
  EXPECT_EQ(runtime::edit_text("编辑框5"), "Zb\r\nx\r\n");

  // A cursor at the end stays at the end; the view follows the end.
  box->moveCursor(QTextCursor::End);
  std::string expected = "Zb\r\nx\r\n";
  for (int i = 0; i < 100; ++i) {
    runtime::append_edit_text("编辑框5", "line\r\n");
    expected += "line\r\n";
  }
  // After 100 appends the cursor is still at the end, so the typed y goes after the last line.
  EXPECT_TRUE(box->textCursor().atEnd());
  window.type_text("编辑框5", "y");
  EXPECT_EQ(runtime::edit_text("编辑框5"), expected + "y");
  // processEvents lets the scroll bar pick up its new range before it is read.
  QApplication::processEvents();
  // A maximum above 0 shows that the lines overflow the box; a value at the maximum shows that the
  // view follows the end.
  EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
}

// The room for a caption on one line inside the control, as its style lays the caption out.
QRect caption_room(QWidget* control) {
  // A label's margin is taken off every side of its contents rectangle.
  if (auto* label = qobject_cast<QLabel*>(control))
    return label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
  QStyleOptionButton option;
  // initFrom takes the control's rect, state and font, so the style computes the room at the
  // control's real size.
  option.initFrom(control);
  if (qobject_cast<QPushButton*>(control) != nullptr)
    return control->style()->subElementRect(QStyle::SE_PushButtonContents, &option, control);
  if (qobject_cast<QCheckBox*>(control) != nullptr)
    return control->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, control);
  return control->rect();  // an image button draws its caption over its whole face
}

// Every form control that is a label or button with a caption must use the CJK font and fit its
// caption on one line. The caption's width must fit the room's width, and one line's height must
// fit its height.
TEST(Language, EveryCaptionFitsOnOneLineInTheWindowsCjkFont) {
  test_support::MainWindow window;
  int captions = 0;
  // findChildren searches the whole tree, so controls on pages not shown are checked too.
  for (QWidget* control : runtime::main_window::get()->findChildren<QWidget*>()) {
    const std::string name = utf8(control->objectName());
    const bool form_control = !name.empty() && static_cast<unsigned char>(name[0]) >= 0x80;
    const QString caption = caption_of(control);
    if (!form_control || caption.isEmpty() ||
        (qobject_cast<QLabel*>(control) == nullptr && qobject_cast<QAbstractButton*>(control) == nullptr))
      continue;
    SCOPED_TRACE(name + " " + utf8(caption));
    ++captions;
    EXPECT_EQ(QFontInfo(control->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
    const QFontMetrics metrics(control->font());
    const QRect room = caption_room(control);
    EXPECT_LE(metrics.horizontalAdvance(caption), room.width());
    EXPECT_LE(metrics.height(), room.height());
  }
  EXPECT_EQ(captions, 23);  // 11 labels and 12 buttons
}

// A timer catches the modal colour dialog that a click on 颜色选择器1 opens, records its title, labels
// and buttons, and cancels it. Then each edit box's standard context menu must list the expected
// items.
TEST(Language, QtsOwnDialogsAndMenusSpeakChinese) {
  test_support::MainWindow window;
  QStringList shown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Stopped first, so the dialog is read only once while it closes.
    watch.stop();
    shown << dialog->windowTitle();
    for (QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) shown << button->text();
    // Cancelling leaves the picker's colour at 0, as checked below.
    dialog->reject();
  });
  watch.start(10);
  window.click("颜色选择器1");
  // These checks run after click returns, by which time the dialog has been read and closed.
  for (const char* text : {"选择颜色", "基本颜色(&B)", "自定义颜色(&C)", "确定", "取消"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << utf8(shown.join(QLatin1Char('|')));
  EXPECT_EQ(runtime::colour("颜色选择器1"), 0u);

  const QStringList menu = {"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选"};
  for (const char* box : {"编辑框7", "编辑框1"}) {
    SCOPED_TRACE(box);
    // createStandardContextMenu hands ownership of the menu to the caller, so unique_ptr deletes
    // it.
    std::unique_ptr<QMenu> context;
    if (auto* line = qobject_cast<QLineEdit*>(widget(box)))
      context.reset(line->createStandardContextMenu());
    else
      context.reset(qobject_cast<QPlainTextEdit*>(widget(box))->createStandardContextMenu());
    QStringList items;
    for (QAction* action : context->actions())
      if (!action->isSeparator()) items << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(items, menu) << utf8(items.join(QLatin1Char('|')));
  }
}

// The box's text as it is shown, with CR LF line breaks; reading it this way applies nothing.
std::string shown_log(QPlainTextEdit* box) {
  QString text = box->toPlainText();
  text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return utf8(text);
}

// Reads the log box on a thread of its own while the GUI thread serves its call.
std::string log_read_on_worker(test_support::MainWindow& window) {
  // The worker's read must be served by the GUI thread, so the thread is joined only after
  // wait_until has turned the event loop until the read is done.
  std::string text;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    text = runtime::edit_text("编辑框5");
    done = true;
  });
  EXPECT_TRUE(window.wait_until([&] { return done.load(); }));
  reader.join();
  return text;
}

// Appends on the GUI thread are visible at once to reads on the GUI thread. Another thread's
// appends land when the GUI thread next serves events, after what the GUI thread appended before
// that. A worker's read sees its own line and the GUI thread's, and a paint shows the GUI appends
// but not queued worker lines. In the second case, a, then w from a worker, then b read as a b,
// and the turn gives a b w.
TEST(LogBox, AppendsFromBothThreadsKeepTheirOrderAndShowAtTheNextTurnOrPaint) {
  enum class Step {
    gui_append,     // the GUI thread appends `text`
    worker_append,  // another thread appends `text`, without waiting
    turn,           // one turn of the event loop; the box then shows `text`
    paint,          // the window paints before any other event is handled; the box then shows `text`
    gui_read,       // the GUI thread reads `text`
    worker_read,    // another thread reads `text`
  };
  struct Action {
    Step step;
    const char* text;
  };
  struct Case {
    const char* what;
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"a read right after the GUI thread's appends sees them",
       {{Step::gui_append, "a\r\n"}, {Step::gui_append, "b\r\n"}, {Step::gui_read, "a\r\nb\r\n"}}},
      {"another thread's line lands where the GUI thread serves it",
       {{Step::gui_append, "a\r\n"}, {Step::worker_append, "w\r\n"}, {Step::gui_append, "b\r\n"},
        {Step::gui_read, "a\r\nb\r\n"}, {Step::turn, "a\r\nb\r\nw\r\n"}, {Step::gui_append, "c\r\n"},
        {Step::gui_read, "a\r\nb\r\nw\r\nc\r\n"}}},
      {"another thread's read sees its own line and the GUI thread's",
       {{Step::gui_append, "a\r\n"}, {Step::worker_append, "w\r\n"}, {Step::worker_read, "a\r\nw\r\n"},
        {Step::gui_append, "b\r\n"}, {Step::worker_read, "a\r\nw\r\nb\r\n"}}},
      {"every turn of the event loop shows what came before it",
       {{Step::gui_append, "a\r\n"}, {Step::turn, "a\r\n"}, {Step::worker_append, "w\r\n"}, {Step::turn, "a\r\nw\r\n"},
        {Step::gui_append, "b"}, {Step::gui_append, "c"}, {Step::turn, "a\r\nw\r\nbc"}}},
      {"a paint shows the appends made before it",
       {{Step::gui_append, "a\r\n"}, {Step::gui_append, "b\r\n"}, {Step::paint, "a\r\nb\r\n"},
        {Step::worker_append, "w\r\n"}, {Step::gui_append, "c\r\n"}, {Step::paint, "a\r\nb\r\nc\r\n"},
        {Step::turn, "a\r\nb\r\nc\r\nw\r\n"}}},
  };
  test_support::MainWindow window;
  auto* box = qobject_cast<QPlainTextEdit*>(widget("编辑框5"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts empty, and the turn carries out anything still queued from the previous
    // case.
    runtime::set_edit_text("编辑框5", "");
    QApplication::processEvents();
    for (const Action& action : c.actions) {
      SCOPED_TRACE(action.text);
      switch (action.step) {
        case Step::gui_append:
          runtime::append_edit_text("编辑框5", action.text);
          break;
        case Step::worker_append:
          // The worker does not wait for its append, so joining at once leaves the line queued for
          // the GUI thread.
          std::thread([&action] { runtime::append_edit_text("编辑框5", action.text); }).join();
          break;
        case Step::turn:
          QApplication::processEvents();
          EXPECT_EQ(shown_log(box), action.text);
          break;
        case Step::paint:
          // Another control asks for a paint; the window paints what is marked, before any
          // other event is handled.
          widget("标签1")->update();
          // Only the window's update request is delivered; the queued worker line stays queued.
          QCoreApplication::sendPostedEvents(runtime::main_window::get(), QEvent::UpdateRequest);
          EXPECT_EQ(shown_log(box), action.text);
          break;
        case Step::gui_read:
          EXPECT_EQ(runtime::edit_text("编辑框5"), action.text);
          break;
        case Step::worker_read:
          EXPECT_EQ(log_read_on_worker(window), action.text);
          break;
      }
    }
  }
}

// A hundred appends in one turn make one edit of the document, and the worker's line makes a
// second. A grab before any event is served already differs from the empty box. The second round,
// ending with the same hundred lines and no worker line, must paint the same picture after its
// turn.
TEST(LogBox, AppendsOfOneTurnLandAsOneEditThatPaintsAsAfterwards) {
  test_support::MainWindow window;
  auto* box = qobject_cast<QPlainTextEdit*>(widget("编辑框5"));
  QApplication::processEvents();
  const QImage empty = box->grab().toImage();
  int edits = 0;
  // Each contentsChange is one edit. box is the context object, so the connection ends with the
  // box.
  QObject::connect(box->document(), &QTextDocument::contentsChange, box, [&edits] { ++edits; });

  for (int i = 0; i < 100; ++i) runtime::append_edit_text("编辑框5", gbk("第" + std::to_string(i) + "行\r\n"));
  std::thread([] { runtime::append_edit_text("编辑框5", "w\r\n"); }).join();
  // Painted before any other event: the picture already holds the GUI thread's lines.
  const QImage painted_at_once = box->grab().toImage();
  QApplication::processEvents();
  EXPECT_EQ(edits, 2);  // the GUI thread's hundred lines, then the worker's line
  EXPECT_NE(painted_at_once, empty);

  runtime::set_edit_text("编辑框5", "");
  edits = 0;
  for (int i = 0; i < 100; ++i) runtime::append_edit_text("编辑框5", gbk("第" + std::to_string(i) + "行\r\n"));
  QApplication::processEvents();
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(box->grab().toImage(), painted_at_once);
}

int exit_routine_runs = 0;
void count_exit_routine() { ++exit_routine_runs; }

// The same routine registered twice runs once, and only after the window has closed. Afterwards
// reads give empty text or -1 and writes do nothing. A second window starts with the form's values
// again, and its routine adds one run.
TEST(LifeCycle, ExitRoutinesRunOnceAfterTheWindowClosesAndControlsAreGone) {
  exit_routine_runs = 0;
  {
    test_support::MainWindow window;
    ASSERT_TRUE(platform::com_initialized());
    runtime::add_exit_routine(count_exit_routine);
    runtime::add_exit_routine(count_exit_routine);
    window.close();
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(exit_routine_runs, 1);
    // Start-up's COM initialisations (run time and the three globals) are all undone.
    EXPECT_FALSE(platform::com_initialized());
    EXPECT_EQ(runtime::edit_text("编辑框2"), "");
    EXPECT_EQ(runtime::append_row("超级列表框2"), -1);
    // A write after close neither fails nor reaches the next window, which reads 888 below.
    runtime::set_edit_text("编辑框2", "1");
  }
  // The destructor does not close again, so the routine has still run once.
  EXPECT_EQ(exit_routine_runs, 1);

  // The next window of the process starts afresh; closed the way a window manager closes it.
  test_support::MainWindow again;
  EXPECT_EQ(runtime::edit_text("编辑框2"), "888");
  runtime::add_exit_routine(count_exit_routine);
  // Closed through QWidget::close, as a window manager would close it; the window is gone at once.
  runtime::main_window::get()->close();
  EXPECT_FALSE(again.is_open());
  // This close finds no window but still runs the run time's message loop, and the count is
  // checked after it.
  again.close();
  EXPECT_EQ(exit_routine_runs, 2);
}

// Two workers each add 200 log lines and 200 rows while the GUI thread adds 200 lines of its own;
// none may be lost or torn apart.
TEST(Threads, ControlCallsFromOtherThreadsAreCarriedOutAndNoAppendIsLost) {
  test_support::MainWindow window;
  constexpr int lines_per_writer = 200;
  std::atomic<int> finished{0};
  auto writer = [&](const char* tag) {
    for (int i = 0; i < lines_per_writer; ++i) {
      runtime::append_edit_text("编辑框5", std::string(tag) + "\r\n");
      const int row = runtime::append_row("超级列表框2");
      runtime::set_cell_text("超级列表框2", row, 0, tag);
    }
    ++finished;
  };
  std::thread first(writer, "a");
  std::thread second(writer, "b");
  for (int i = 0; i < lines_per_writer; ++i) runtime::append_edit_text("编辑框5", "g\r\n");
  // wait_until serves events while the workers run; they are joined afterwards.
  ASSERT_TRUE(window.wait_until([&] { return finished == 2; }));
  first.join();
  second.join();

  const std::string log = runtime::edit_text("编辑框5");
  int a = 0, b = 0, g = 0;
  // Every line is exactly 3 bytes, so counting 3-byte slices counts whole lines; a line split by
  // another would lower a count.
  for (std::size_t at = 0; at + 2 < log.size() + 1; at += 3) {
    const std::string line = log.substr(at, 3);
    a += line == "a\r\n";
    b += line == "b\r\n";
    g += line == "g\r\n";
  }
  // Three writers × 200 lines × 3 bytes = 1800 bytes.
  EXPECT_EQ(log.size(), 3u * 3 * lines_per_writer);
  EXPECT_EQ(a, lines_per_writer);
  EXPECT_EQ(b, lines_per_writer);
  EXPECT_EQ(g, lines_per_writer);
  // Each writer adds 200 rows, 400 in all.
  EXPECT_EQ(runtime::row_count("超级列表框2"), 2 * lines_per_writer);
}

std::atomic<int> worker_rows{0};
std::atomic<bool> worker_ended{false};
bool worker_ended_before_exit_routine = false;

// append_row returns -1 once the window is gone, which ends the loop.
void fill_until_the_window_is_gone() {
  while (runtime::append_row("超级列表框2") >= 0) {
    runtime::append_edit_text("编辑框5", "x");
    ++worker_rows;
  }
  worker_ended = true;
}

// Records, as the exit routine runs, whether the worker had already ended.
void note_worker_state() { worker_ended_before_exit_routine = worker_ended; }

// The worker, started through runtime::start_thread, is kept busy in control calls, and close must
// let it end before any exit routine runs.
TEST(Threads, ClosingWaitsForAWorkerBlockedInControlCallsBeforeTheExitRoutines) {
  worker_rows = 0;
  worker_ended = false;
  worker_ended_before_exit_routine = false;
  test_support::MainWindow window;
  runtime::add_exit_routine(note_worker_state);
  runtime::start_thread(fill_until_the_window_is_gone);
  // More than 50 rows shows that the worker is in its loop before the close.
  ASSERT_TRUE(window.wait_until([] { return worker_rows > 50; }));
  window.close();
  EXPECT_TRUE(worker_ended);
  EXPECT_TRUE(worker_ended_before_exit_routine);

  // A thread the run time does not track is not held up either once the window is gone.
  std::string text = "unset";
  // An untracked std::thread that reads after the window is gone gets empty text and returns; the
  // join shows it did not block.
  std::thread late([&] { text = runtime::edit_text("编辑框2"); });
  late.join();
  EXPECT_EQ(text, "");
}

// Writes from another thread do not wait, yet its own later reads see them, in the order made.
std::atomic<bool> writes_read_back{false};
void write_then_read_back() {
  bool all_seen = true;
  for (int i = 0; i < 50; ++i) {
    const std::string number = std::to_string(i);
    runtime::set_edit_text("编辑框2", number);
    runtime::append_edit_text("编辑框3", number);
    const int row = runtime::append_row("超级列表框2");
    runtime::set_cell_text("超级列表框2", row, 2, number);
    // Rows alternate unchecked and checked, since i % 2 gives 0, 1, 0, and so on.
    runtime::set_check_state("超级列表框2", row, i % 2);
    // Each read comes right after the writes on the same thread and must already see them.
    all_seen = all_seen && runtime::edit_text("编辑框2") == number &&
               runtime::cell_text("超级列表框2", row, 2) == number &&
               runtime::check_state("超级列表框2", row) == i % 2;
  }
  // These last writes are not followed by reads on the worker, so only wait_for_threads makes sure
  // they are done.
  runtime::delete_all_rows("超级列表框1");
  runtime::set_current_page("选择夹1", 1);
  runtime::set_cell_text("超级列表框2", 49, 3, "last");
  writes_read_back = all_seen;
}

// The test sets up a row for the worker to delete and an empty 编辑框3 for its 50 appended numbers.
TEST(Threads, WritesFromAWorkerKeepTheirOrderAndAreDoneWhenWaitingForItEnds) {
  test_support::MainWindow window;
  writes_read_back = false;
  runtime::set_edit_text("编辑框3", "");
  runtime::append_row("超级列表框1");
  runtime::start_thread(write_then_read_back);
  // Called on the GUI thread, wait_for_threads returns after the worker has ended, with its queued
  // writes done.
  runtime::wait_for_threads();
  EXPECT_TRUE(writes_read_back);
  // The worker's last writes, not waited for, are done when wait_for_threads returns.
  EXPECT_EQ(runtime::row_count("超级列表框1"), 0);
  EXPECT_EQ(runtime::current_page("选择夹1"), 1);
  EXPECT_EQ(runtime::cell_text("超级列表框2", 49, 3), "last");
  std::string numbers;
  for (int i = 0; i < 50; ++i) numbers += std::to_string(i);
  // Appending 0 to 49 in order gives "0123…4849".
  EXPECT_EQ(runtime::edit_text("编辑框3"), numbers);
  // The list paints again once the rows stop arriving.
  auto* table = qobject_cast<QTableWidget*>(widget("超级列表框2"));
  // Polled, because updates may be switched back on only after later events.
  EXPECT_TRUE(window.wait_until([table] { return table->updatesEnabled(); }));
}

// After close, a thread's writes are dropped. The next window shows its form values even after
// processEvents carries out anything queued.
TEST(Threads, WritesFromAnotherThreadAfterTheWindowIsGoneAreDropped) {
  {
    test_support::MainWindow window;
    window.close();
  }
  std::thread late([] {
    runtime::set_edit_text("编辑框2", "1");
    runtime::append_edit_text("编辑框5", "x");
    runtime::set_cell_text("超级列表框2", 0, 0, "x");
    runtime::set_check_state("超级列表框2", 0, 1);
    runtime::delete_all_rows("超级列表框2");
    runtime::set_current_page("选择夹1", 2);
  });
  late.join();
  // Nothing of them reaches the next window.
  test_support::MainWindow again;
  QApplication::processEvents();
  EXPECT_EQ(runtime::edit_text("编辑框2"), "888");
  EXPECT_EQ(runtime::edit_text("编辑框5"), "");
  EXPECT_EQ(runtime::current_page("选择夹1"), 0);
}

// A worker's calls made under a condition take effect only if it still holds on the GUI thread
// when they are carried out, even the writes posted before it stopped holding.
TEST(Threads, CallsUnderAConditionTakeEffectOnlyWhileItHoldsOnTheGuiThread) {
  test_support::MainWindow window;
  runtime::append_row("超级列表框2");
  std::atomic<bool> current{true};
  const auto post_writes = [&current](const char* text) {
    std::thread([&current, text] {
      const runtime::CallsOnlyWhile only([&current] { return current.load(); });
      runtime::set_cell_text("超级列表框2", 0, 0, text);  // posted, not waited for
      runtime::append_edit_text("编辑框5", text);
    }).join();
  };
  post_writes("kept");
  QApplication::processEvents();
  post_writes("dropped");
  current = false;  // the writes are still queued here
  QApplication::processEvents();
  EXPECT_EQ(runtime::cell_text("超级列表框2", 0, 0), "kept");
  EXPECT_EQ(runtime::edit_text("编辑框5"), "kept");

  std::string read = "unset";
  int row = 0;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    const runtime::CallsOnlyWhile only([&current] { return current.load(); });
    read = runtime::edit_text("编辑框5");
    row = runtime::append_row("超级列表框2");
    done = true;
  });
  ASSERT_TRUE(window.wait_until([&] { return done.load(); }));
  reader.join();
  EXPECT_EQ(read, "");
  // The -1 shows the row was refused, and the count stays at the single row added at the start.
  EXPECT_EQ(row, -1);
  EXPECT_EQ(runtime::row_count("超级列表框2"), 1);
}

std::atomic<int> counted_rows{0};
// Counts only the appends that returned a row.
void append_fifty_rows() {
  for (int i = 0; i < 50; ++i)
    if (runtime::append_row("超级列表框1") >= 0) ++counted_rows;
}

// wait_for_threads on the GUI thread serves both workers' appends, so all 100 succeed and none
// returns -1.
TEST(Threads, WaitingOnTheGuiThreadServesTheWorkersCalls) {
  test_support::MainWindow window;
  counted_rows = 0;
  runtime::start_thread(append_fifty_rows);
  runtime::start_thread(append_fifty_rows);
  runtime::wait_for_threads();
  EXPECT_EQ(runtime::row_count("超级列表框1"), 100);
  EXPECT_EQ(counted_rows, 100);
}

}  // namespace
