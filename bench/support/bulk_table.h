#pragma once
// The bare Qt baseline of the list figures: a QTableWidget shown on its own (offscreen), set up
// like one of the main window's lists (size, font, columns with their headers and widths, rows'
// height, grid), filled in bulk from a UTF-8 reply, one PCRE2-JIT pass per column.

#include <QTableWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class BulkTable {
 public:
  // `like_list`: the form name of the main window's list to copy; the window must be open.
  explicit BulkTable(std::string_view like_list);

  // Replaces the rows with those of the reply: column c holds capture group 1 of
  // `column_patterns[c]`'s matches, row r the r-th match of each; column 0 has a check box.
  // Returns once the table has painted them.
  void fill(const std::string& utf8_reply, const std::vector<std::string_view>& column_patterns);
  void clear();
  int row_count() const { return table_->rowCount(); }

 private:
  std::unique_ptr<QTableWidget> table_;
};

}  // namespace bench
