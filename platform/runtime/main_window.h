#pragma once
// The open main window and its controls by form name. GUI thread only.

#include <QWidget>

#include <string_view>

namespace runtime::main_window {

void open(QWidget* window);
// Forgets the window: from now on every control is missing.
void forget();
QWidget* get();
// Null when no window is open or it has no such control.
QWidget* control(std::string_view name);

}  // namespace runtime::main_window
