#pragma once
// A message box over the main window, in place of the platform's MessageBox.

#include <string>

namespace runtime {

using Text = std::string;

// Shows `text` under the caption `title` (both GBK) with a warning sign and an OK button, modal
// over the main window while it is open, and returns once the user has closed it. From a thread
// other than the GUI thread the box is shown there and waited for.
void show_message(const Text& title, const Text& text);

}  // namespace runtime
