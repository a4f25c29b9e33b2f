/*
 * Turns the GBK title and text into UTF-8 and shows a modal warning box on the GUI thread.
 */
#include "platform/runtime/message.h"

#include <QMessageBox>
#include <QString>

#include "platform/codepage.h"
#include "platform/runtime/gui_thread.h"
#include "platform/runtime/main_window.h"

namespace runtime {
namespace {

using platform::codepage::gbk_code_page;
using platform::codepage::utf8_code_page;

QString from_gbk(const Text& text) {
  return QString::fromStdString(platform::codepage::convert(text, gbk_code_page, utf8_code_page));
}

}  // namespace

void show_message(const Text& title, const Text& text) {
  // The reference capture holds because run waits; once serving has stopped, a call from another
  // thread shows nothing.
  gui_thread::run([&] {
    QMessageBox box(QMessageBox::Warning, from_gbk(title), from_gbk(text), QMessageBox::Ok, main_window::get());
    box.exec();
  });
}

}  // namespace runtime
