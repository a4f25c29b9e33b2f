#pragma once
// Control operations of the main window by form name ("编辑框7", "超级列表框2", ...). Texts are
// GBK. Every operation may be called from any thread: off the GUI thread it is carried to the
// GUI thread; reads and append_row wait for it, the other writes do not. Calls from one thread
// take effect in the order made; runtime::wait_for_threads on the GUI thread returns after the
// writes of the threads it waited for. With no window (or no such control) reads give the empty
// value and writes do nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

using Text = std::string;

// Edit boxes. A multi-line box's line breaks read as CR LF.
Text edit_text(std::string_view control);
void set_edit_text(std::string_view control, const Text& text);
// Appends to the box's text in one step, so appends from two threads are never lost. The GUI
// thread's appends to one box are gathered into one edit, which lands before the box is next
// read or written, takes an event or its window paints, and at the latest at the next turn of
// the event loop; an append from another thread lands when the GUI thread carries it out.
void append_edit_text(std::string_view control, const Text& text);

// Colour picker: 0x00BBGGRR.
std::uint32_t colour(std::string_view control);

// Page container.
int current_page(std::string_view control);
void set_current_page(std::string_view control, int page);

// Report lists with check boxes; rows and columns count from 0.
int row_count(std::string_view list);
int append_row(std::string_view list);  // returns the new row's index, -1 without a list
// The texts of one row's cells from column 0; cells past the list's last column are ignored and
// missing ones are empty.
using Row = std::vector<Text>;
// Appends the rows at the end of the list, each as append_row makes one, with its cells written.
// Off the GUI thread it waits only when the rows it has handed over may run too far ahead of
// the GUI thread, so that a long list never waits in memory as a whole.
void append_rows(std::string_view list, const std::vector<Row>& rows);
void delete_all_rows(std::string_view list);
Text cell_text(std::string_view list, int row, int column);
void set_cell_text(std::string_view list, int row, int column, const Text& text);
int check_state(std::string_view list, int row);  // 1 ticked, 0 not ticked, -1 no check box
void set_check_state(std::string_view list, int row, int state);

}  // namespace runtime
