#pragma once
// The real main window in a test: opened offscreen through the program's own start path
// (app::open_main_window: run time, handlers, globals, exit routine, form and its created event)
// and driven as a user drives it. One window at a time, on the test's main thread, which is the
// GUI thread. Read and write controls with the run time's own operations (platform/runtime/
// controls.h); use this class for what a user does.
//
//   quorvel_test(order_fetch_test LIBS window_harness)      # tests/CMakeLists.txt
//
//   test_support::MainWindow window;                          // ASSERT_TRUE(window.is_open())
//   window.type_text("编辑框10", "10086");                     // key by key, UTF-8
//   window.paste_text("编辑框7", "acct");                       // clipboard and the paste key
//   window.click("按钮EX2");                                   // real mouse click, bound handler runs
//   window.click("按钮2");
//   ASSERT_TRUE(window.wait_until([] { return runtime::row_count("超级列表框2") == 3; }));
//   window.tick_row("超级列表框2", 0);                          // clicks the row's check box
//   window.close();  // the close button: will-be-destroyed, worker threads, exit routines
//   EXPECT_TRUE(window.messages().empty());                   // no message box was shown
//
// A click on a control that is not visible (on a page not shown) fails the test: show its page
// first, as a user must. Closing also happens in the destructor when the test has not closed.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A message box that the program showed, in UTF-8.
struct ShownMessage {
  std::string title;
  std::string text;
  bool over_open_window;  // modal over the main window, which was still shown
};

class MessageBoxes;

class MainWindow {
 public:
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  bool is_open() const;

  // Left mouse button pressed and released over the middle of the control.
  void click(std::string_view control);
  // Types into an edit box (focus first, then one key per character; "\n" is the Enter key).
  void type_text(std::string_view control, std::string_view utf8_text);
  // Pastes through the clipboard with the paste key, at the box's cursor, as a user does.
  void paste_text(std::string_view control, std::string_view utf8_text);
  // Clicks the check box of a list row.
  void tick_row(std::string_view list, int row);

  bool is_visible(std::string_view control) const;
  bool is_enabled(std::string_view control) const;
  bool has_focus(std::string_view control) const;

  // Serves events until `condition` holds; false when it still does not after `limit`.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

  // Clicks the title bar's close button and lets the program end as after its message loop.
  void close();

  // Every message box shown since the window opened, closing too; each is closed with its OK
  // button as soon as it shows, so that no test waits on one.
  const std::vector<ShownMessage>& messages() const;

 private:
  std::unique_ptr<MessageBoxes> message_boxes_;
  bool closed_ = false;
};

}  // namespace test_support
