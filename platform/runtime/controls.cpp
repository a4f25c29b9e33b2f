#include "platform/runtime/controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/runtime/box_appends.h"
#include "platform/runtime/colour_picker.h"
#include "platform/runtime/gui_thread.h"
#include "platform/runtime/main_window.h"

namespace runtime {
namespace {

using platform::codepage::gbk_code_page;

constexpr int list_paint_interval_ms = 50;
// Rows that another thread may hand over before it waits for the GUI thread to catch up.
constexpr qsizetype max_rows_ahead = 4096;
thread_local qsizetype rows_ahead = 0;

// Every operation finds its control here, so appends still gathered for it land first.
template <typename Widget>
Widget* find(std::string_view name) {
  QWidget* control = main_window::control(name);
  box_appends::apply(control);
  return qobject_cast<Widget*>(control);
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

// Writes to a list on the GUI thread; from another thread without waiting unless told to.
template <typename Write>
void post_list_write(std::string_view list, Write write, bool wait = false) {
  const bool from_other_thread = !gui_thread::is_current();
  auto apply = [name = std::string(list), from_other_thread, write = std::move(write)] {
    auto* table = find<QTableWidget>(name);
    if (table == nullptr) return;
    if (from_other_thread) hold_painting(table);
    write(table);
  };
  if (wait)
    gui_thread::run(apply);
  else
    gui_thread::post(std::move(apply));
}

// A cell of a new row: selectable, not editable; column 0 carries the row's unticked check box.
QTableWidgetItem* new_cell(int column) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (column == 0) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  return item;
}

void add_rows(QTableWidget* table, const QList<QStringList>& rows) {
  int row = table->rowCount();
  table->setRowCount(row + static_cast<int>(rows.size()));
  for (const QStringList& cells : rows) {
    for (int column = 0; column < table->columnCount(); ++column) {
      QTableWidgetItem* item = new_cell(column);
      if (column < cells.size()) item->setText(cells[column]);
      table->setItem(row, column, item);
    }
    ++row;
  }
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
  // The GUI thread's own appends are gathered: nothing shows them before it turns to its event
  // loop. Lines carried over from another thread land as they arrive, after those gathered.
  const bool from_other_thread = !gui_thread::is_current();
  gui_thread::post([control = std::string(control), text, from_other_thread] {
    QWidget* target = main_window::control(control);
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
      line->setText(line->text() + from_gbk(text));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(target)) {
      box_appends::add(box, to_box_lines(text));
      if (from_other_thread) box_appends::apply(box);
    }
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
    for (int column = 0; column < table->columnCount(); ++column) table->setItem(row, column, new_cell(column));
  });
  return row;
}

void append_rows(std::string_view list, const std::vector<Row>& rows) {
  // Converted here, so that a worker thread takes this part of the work off the GUI thread.
  QList<QStringList> cells;
  cells.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& row : rows) {
    QStringList& texts = cells.emplace_back();
    texts.reserve(static_cast<qsizetype>(row.size()));
    for (const Text& text : row) texts.append(from_gbk(text));
  }
  bool wait = false;
  if (!gui_thread::is_current()) {
    wait = rows_ahead + cells.size() > max_rows_ahead;
    rows_ahead = wait ? 0 : rows_ahead + cells.size();
  }
  post_list_write(list, [cells](QTableWidget* table) { add_rows(table, cells); }, wait);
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
