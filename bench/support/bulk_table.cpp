/*
 * Builds an offscreen QTableWidget dressed like a named list of the main window, then refills it
 * in bulk from a UTF-8 reply, one regex pass per column. The constructor copies the list's size,
 * font, behaviour, grid, row height and columns. `fill` turns each pattern into a column of
 * capture views over one decoded UTF-16 copy of the reply and writes them into rows. Both `fill`
 * and `clear` end with `settle`, so each returns only after the table has painted.
 */
#include "bench/support/bulk_table.h"

#include <QHeaderView>

#include "bench/support/pcre_pass.h"
#include "bench/support/settle.h"
#include "platform/runtime/main_window.h"

namespace bench {
namespace {

// Copies the column count, each header's text, each width and each hidden flag. A column without a
// header item gets an empty label, so the list of labels stays aligned with the columns.
void copy_columns(const QTableWidget& from, QTableWidget& to) {
  to.setColumnCount(from.columnCount());
  QStringList headers;
  for (int column = 0; column < from.columnCount(); ++column) {
    headers << (from.horizontalHeaderItem(column) != nullptr ? from.horizontalHeaderItem(column)->text() : QString());
    to.setColumnWidth(column, from.columnWidth(column));
    to.setColumnHidden(column, from.isColumnHidden(column));
  }
  to.setHorizontalHeaderLabels(headers);
}

// Leaves out Qt::ItemIsEditable, so the cell can be checked but its text cannot be edited. It
// starts unchecked.
QTableWidgetItem* checkable_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

}  // namespace

// When no table widget goes by `like_list`, the table keeps Qt's defaults and is never shown.
BulkTable::BulkTable(std::string_view like_list) : table_(std::make_unique<QTableWidget>()) {
  const auto* list = qobject_cast<const QTableWidget*>(runtime::main_window::control(like_list));
  if (list == nullptr) return;
  table_->resize(list->size());
  table_->setFont(list->font());
  table_->setEditTriggers(list->editTriggers());
  table_->setSelectionBehavior(list->selectionBehavior());
  table_->setShowGrid(list->showGrid());
  table_->verticalHeader()->setVisible(list->verticalHeader()->isVisible());
  table_->verticalHeader()->setDefaultSectionSize(list->verticalHeader()->defaultSectionSize());
  copy_columns(*list, *table_);
  table_->show();
  settle(table_.get());
}

void BulkTable::fill(const std::string& utf8_reply, const std::vector<std::string_view>& column_patterns) {
  const QString text = QString::fromUtf8(utf8_reply.data(), static_cast<qsizetype>(utf8_reply.size()));
  // The captures are views into `text`'s buffer, so `text` must outlive every cell built below,
  // which it does because it is local to this call.
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
  std::vector<std::vector<std::u16string_view>> columns;
  for (std::string_view pattern : column_patterns) columns.push_back(jit_captures(units, pattern));
  // Column 0's match count sets the rows. With column 0 at 3 matches and column 1 at 2, there are
  // 3 rows and row 2 of column 1 stays empty. Extra matches in a later column are dropped.
  const int rows = columns.empty() ? 0 : static_cast<int>(columns[0].size());
  // Going through zero rows first drops every old item, so no cell from the last reply survives
  // into a row this reply leaves empty.
  table_->setRowCount(0);
  table_->setRowCount(rows);
  for (int column = 0; column < static_cast<int>(columns.size()); ++column)
    for (int row = 0; row < rows && row < static_cast<int>(columns[column].size()); ++row) {
      const std::u16string_view cell = columns[column][static_cast<std::size_t>(row)];
      const QString cell_text = QString::fromUtf16(cell.data(), static_cast<qsizetype>(cell.size()));
      table_->setItem(row, column, column == 0 ? checkable_item(cell_text) : new QTableWidgetItem(cell_text));
    }
  settle(table_.get());
}

void BulkTable::clear() {
  table_->setRowCount(0);
  settle(table_.get());
}

}  // namespace bench
