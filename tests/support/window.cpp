/*
 * Drives the program's real main window for tests the way a user would. Each action finds a
 * control by name with runtime::main_window::control, fails the test when the control is missing
 * or hidden, and then sends QTest mouse or key events to it. The constructor opens the window
 * through app::open_main_window and creates a MessageBoxes watcher whose timer closes modal
 * message boxes with their OK button and records them for messages(). wait_until turns the event
 * loop until a condition holds. close asks the window to close and then runs the run time's
 * message loop; the destructor does this once if the test did not.
 */
#include "tests/support/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/start.h"
#include "platform/runtime/main_window.h"
#include "platform/runtime/runtime.h"

namespace test_support {
namespace {

// A missing name adds a non-fatal failure and returns nullptr, so every caller can simply stop.
QWidget* control_named(std::string_view name) {
  QWidget* widget = runtime::main_window::control(name);
  if (widget == nullptr) ADD_FAILURE() << "the window has no control " << name;
  return widget;
}

// A hidden control, such as one on a page not shown, fails the test because a user could not reach
// it. A nullptr returns false without a second failure, since control_named has already reported
// it.
bool clickable(QWidget* widget, std::string_view name) {
  if (widget == nullptr) return false;
  if (!widget->isVisible()) {
    ADD_FAILURE() << name << " is not visible: show its page first";
    return false;
  }
  return true;
}

}  // namespace

// Watches for a modal message box and closes it as a user would, keeping what it said.
class MessageBoxes {
 public:
  MessageBoxes() {
    // The 5 ms timer fires only while some event loop turns: a message box's own modal loop,
    // wait_until or processEvents.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { close_shown_box(); });
    timer_.start();
  }

  const std::vector<ShownMessage>& shown() const { return shown_; }

 private:
  void close_shown_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    QWidget* window = runtime::main_window::get();
    // over_open_window holds only when the main window exists, is visible and is the box's direct
    // parent.
    shown_.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                      window != nullptr && window->isVisible() && box->parentWidget() == window});
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok == nullptr) {
      ADD_FAILURE() << "the message box has no OK button";
      // Rejecting still ends the box's modal loop, so the test does not hang on it.
      box->reject();
      return;
    }
    QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
  }

  QTimer timer_;
  std::vector<ShownMessage> shown_;
};

MainWindow::MainWindow() {
  // The result is checked only after the watcher exists, so messages() still works when opening
  // failed.
  const bool opened = app::open_main_window();
  // Timers need the application object, which the first window of a test program makes.
  message_boxes_ = std::make_unique<MessageBoxes>();
  if (!opened) {
    ADD_FAILURE() << "the main window did not open";
    return;
  }
  // Keys go where the focus is only in the active window, as on a desktop.
  QWidget* window = runtime::main_window::get();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) ADD_FAILURE() << "the main window is not active";
}

MainWindow::~MainWindow() {
  if (!closed_) close();
}

bool MainWindow::is_open() const { return runtime::main_window::get() != nullptr; }

void MainWindow::click(std::string_view control) {
  QWidget* widget = control_named(control);
  if (!clickable(widget, control)) return;
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void MainWindow::type_text(std::string_view control, std::string_view utf8_text) {
  QWidget* widget = control_named(control);
  if (!clickable(widget, control)) return;
  widget->setFocus(Qt::MouseFocusReason);
  const QString text = QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
  // Sends one event per UTF-16 unit: "a\n词" sends the key a, then Return, then 词 as text with
  // Key_unknown.
  for (const QChar character : text) {
    if (character == QLatin1Char('\n'))
      QTest::keyClick(widget, Qt::Key_Return);
    else if (character.unicode() < 0x80)
      QTest::keyClicks(widget, QString(character));
    else  // a character without a key of its own, as an input method delivers it
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
  }
}

void MainWindow::paste_text(std::string_view control, std::string_view utf8_text) {
  QWidget* widget = control_named(control);
  if (!clickable(widget, control)) return;
  QApplication::clipboard()->setText(
      QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size())));
  widget->setFocus(Qt::MouseFocusReason);
  // Uses the platform's first paste binding rather than a fixed key, so the widget's own shortcut
  // handling recognises it.
  const QKeyCombination paste = QKeySequence(QKeySequence::Paste)[0];
  QTest::keyClick(widget, paste.key(), paste.keyboardModifiers());
}

void MainWindow::tick_row(std::string_view list, int row) {
  auto* table = qobject_cast<QTableWidget*>(control_named(list));
  if (!clickable(table, list)) return;
  QTableWidgetItem* item = table->item(row, 0);
  if (item == nullptr) {
    ADD_FAILURE() << list << " has no row " << row;
    return;
  }
  // The row is scrolled into view first so that visualItemRect gives its place inside the
  // viewport.
  table->scrollToItem(item);
  // The option mirrors how an item view draws a checkable row, so the style returns the check
  // box's rectangle where it paints it.
  QStyleOptionViewItem option;
  option.initFrom(table->viewport());
  option.rect = table->visualItemRect(item);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = item->text();
  const QRect box =
      table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
  // Clicks in viewport coordinates, which is what visualItemRect gives; the click toggles the
  // check state as a user's would.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

bool MainWindow::is_visible(std::string_view control) const {
  QWidget* widget = control_named(control);
  // isVisible is false when any ancestor is hidden, so a control on a page not shown reads false.
  return widget != nullptr && widget->isVisible();
}

bool MainWindow::is_enabled(std::string_view control) const {
  QWidget* widget = control_named(control);
  return widget != nullptr && widget->isEnabled();
}

bool MainWindow::has_focus(std::string_view control) const {
  QWidget* widget = control_named(control);
  return widget != nullptr && QApplication::focusWidget() == widget;
}

bool MainWindow::wait_until(const std::function<bool()>& condition,
                            std::chrono::milliseconds limit) {
  // Only ends a wait that would otherwise hang; nothing is measured.
  QTimer expiry;
  expiry.setSingleShot(true);
  expiry.start(limit);
  // The condition is tested before any event is served, so one that already holds returns at once.
  while (!condition()) {
    // The single-shot timer goes inactive only when its timeout is delivered inside processEvents,
    // so the limit is noticed on a turn of the loop.
    if (!expiry.isActive()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

const std::vector<ShownMessage>& MainWindow::messages() const { return message_boxes_->shown(); }

void MainWindow::close() {
  // Set first so that the destructor never closes a second time.
  closed_ = true;
  if (QWidget* window = runtime::main_window::get()) {
    // The window's close_button is clicked when it exists, so the program's own close path runs;
    // otherwise QWidget::close sends a close event.
    if (auto* close_button = window->findChild<QAbstractButton*>(QStringLiteral("close_button")))
      QTest::mouseClick(close_button, Qt::LeftButton, Qt::NoModifier,
                        close_button->rect().center());
    else
      window->close();
  }
  runtime::run_message_loop();
}

}  // namespace test_support
