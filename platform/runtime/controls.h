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

namespace runtime {

using Text = std::string;

// Edit boxes. A multi-line box's line breaks read as CR LF.
Text edit_text(std::string_view control);
void set_edit_text(std::string_view control, const Text& text);
// Appends to the box's text in one step, so appends from two threads are never lost.
void append_edit_text(std::string_view control, const Text& text);

// Colour picker: 0x00BBGGRR.
std::uint32_t colour(std::string_view control);

// Page container.
int current_page(std::string_view control);
void set_current_page(std::string_view control, int page);

// Report lists with check boxes; rows and columns count from 0.
int row_count(std::string_view list);
int append_row(std::string_view list);  // returns the new row's index, -1 without a list
void delete_all_rows(std::string_view list);
Text cell_text(std::string_view list, int row, int column);
void set_cell_text(std::string_view list, int row, int column, const Text& text);
int check_state(std::string_view list, int row);  // 1 ticked, 0 not ticked, -1 no check box
void set_check_state(std::string_view list, int row, int state);

}  // namespace runtime
