#include "platform/runtime/controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>

#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/runtime/colour_picker.h"
#include "platform/runtime/gui_thread.h"
#include "platform/runtime/main_window.h"

namespace runtime {
namespace {

using platform::codepage::gbk_code_page;

constexpr int list_paint_interval_ms = 50;

template <typename Widget>
Widget* find(std::string_view name) {
  return qobject_cast<Widget*>(main_window::control(name));
}

QString from_gbk(const Text& text) {
  const std::u16string units = platform::codepage::to_utf16(text, gbk_code_page);
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

Text to_gbk(const QString& text) {
  return platform::codepage::from_utf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size())),
      gbk_code_page);
}

// A multi-line box holds its line breaks as LF; its Text has CR LF.
QString to_box_lines(const Text& text) {
  QString lines = from_gbk(text);
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

Text from_box_lines(QString lines) {
  lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
  lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return to_gbk(lines);
}

// Appends the lines at the end of the box's text. The user's cursor and selection stay where
// they are unless they were at the end; the view shows the end.
void append_to_box(QPlainTextEdit* box, const QString& lines) {
  QTextCursor end(box->document());
  end.movePosition(QTextCursor::End);
  end.insertText(lines);
  QScrollBar* scroll = box->verticalScrollBar();
  scroll->setValue(scroll->maximum());
}

// A list written from another thread, one waited call per row, would repaint after every call,
// and each repaint costs more as rows grow: its painting is held back for a while instead.
void hold_painting(QTableWidget* list) {
  if (!list->updatesEnabled()) return;
  list->setUpdatesEnabled(false);
  QTimer::singleShot(list_paint_interval_ms, list, [list] {
    list->setUpdatesEnabled(true);
    list->repaint();
  });
}

// Writes to a list on the GUI thread, without waiting when called from another thread.
template <typename Write>
void post_list_write(std::string_view list, Write write) {
  const bool from_other_thread = !gui_thread::is_current();
  gui_thread::post([name = std::string(list), from_other_thread, write = std::move(write)] {
    auto* table = find<QTableWidget>(name);
    if (table == nullptr) return;
    if (from_other_thread) hold_painting(table);
    write(table);
  });
}

QTableWidgetItem* cell(QTableWidget* list, int row, int column) {
  if (row < 0 || row >= list->rowCount() || column < 0 || column >= list->columnCount())
    return nullptr;
  return list->item(row, column);
}

}  // namespace

Text edit_text(std::string_view control) {
  Text text;
  gui_thread::run([&] {
    if (auto* line = find<QLineEdit>(control))
      text = to_gbk(line->text());
    else if (auto* box = find<QPlainTextEdit>(control))
      text = from_box_lines(box->toPlainText());
  });
  return text;
}

void set_edit_text(std::string_view control, const Text& text) {
  gui_thread::post([control = std::string(control), text] {
    if (auto* line = find<QLineEdit>(control))
      line->setText(from_gbk(text));
    else if (auto* box = find<QPlainTextEdit>(control))
      box->setPlainText(to_box_lines(text));
  });
}

void append_edit_text(std::string_view control, const Text& text) {
  gui_thread::post([control = std::string(control), text] {
    if (auto* line = find<QLineEdit>(control))
      line->setText(line->text() + from_gbk(text));
    else if (auto* box = find<QPlainTextEdit>(control))
      append_to_box(box, to_box_lines(text));
  });
}

std::uint32_t colour(std::string_view control) {
  std::uint32_t value = 0;
  gui_thread::run([&] {
    if (auto* picker = find<ColourPicker>(control)) value = picker->colour();
  });
  return value;
}

int current_page(std::string_view control) {
  int page = 0;
  gui_thread::run([&] {
    if (auto* pages = find<QStackedWidget>(control)) page = pages->currentIndex();
  });
  return page;
}

void set_current_page(std::string_view control, int page) {
  gui_thread::post([control = std::string(control), page] {
    auto* pages = find<QStackedWidget>(control);
    if (pages != nullptr && page >= 0 && page < pages->count()) pages->setCurrentIndex(page);
  });
}

int row_count(std::string_view list) {
  int rows = 0;
  gui_thread::run([&] {
    if (auto* table = find<QTableWidget>(list)) rows = table->rowCount();
  });
  return rows;
}

int append_row(std::string_view list) {
  int row = -1;
  const bool from_other_thread = !gui_thread::is_current();
  gui_thread::run([&] {
    auto* table = find<QTableWidget>(list);
    if (table == nullptr) return;
    if (from_other_thread) hold_painting(table);
    row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < table->columnCount(); ++column) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (column == 0) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
      }
      table->setItem(row, column, item);
    }
  });
  return row;
}

void delete_all_rows(std::string_view list) {
  post_list_write(list, [](QTableWidget* table) { table->setRowCount(0); });
}

Text cell_text(std::string_view list, int row, int column) {
  Text text;
  gui_thread::run([&] {
    auto* table = find<QTableWidget>(list);
    if (table == nullptr) return;
    if (auto* item = cell(table, row, column)) text = to_gbk(item->text());
  });
  return text;
}

void set_cell_text(std::string_view list, int row, int column, const Text& text) {
  post_list_write(list, [row, column, text](QTableWidget* table) {
    if (row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount())
      return;
    if (auto* item = table->item(row, column))
      item->setText(from_gbk(text));
    else
      table->setItem(row, column, new QTableWidgetItem(from_gbk(text)));
  });
}

int check_state(std::string_view list, int row) {
  int state = -1;
  gui_thread::run([&] {
    auto* table = find<QTableWidget>(list);
    if (table == nullptr) return;
    auto* item = cell(table, row, 0);
    // An item without a check box still reports Qt::Unchecked.
    if (item == nullptr || !item->data(Qt::CheckStateRole).isValid()) return;
    state = item->checkState() == Qt::Checked ? 1 : 0;
  });
  return state;
}

void set_check_state(std::string_view list, int row, int state) {
  if (state != 0 && state != 1) return;
  post_list_write(list, [row, state](QTableWidget* table) {
    if (auto* item = cell(table, row, 0)) item->setCheckState(state == 1 ? Qt::Checked : Qt::Unchecked);
  });
}

}  // namespace runtime
