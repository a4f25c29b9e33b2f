#pragma once
// Builds a window from a stored form (Qt Designer XML). The form names each control (its object
// name), and holds what Designer cannot say itself as dynamic properties:
//   clicked_handler          on a button: the handler its clicked event calls;
//   created_handler,
//   destroying_handler       on the window: the handlers of its created and will-be-destroyed events;
//   column_widths            on a list: "170,0", one width per column, 0 hides the column;
//   keep_selection_visible   on a list: false drops the selection's highlight without the focus;
//   caption                  on a page of a page container: its caption, kept but never shown.
// A page container is a QStackedWidget: no tab strip, no frame, no key of its own that changes the
// page. A single-line edit box keeps only the first line of any text put into it.

#include <QString>
#include <QWidget>

#include <functional>

#include "platform/runtime/runtime.h"

namespace runtime::form {

// Null when the form cannot be read. A handler name that `handler_named` does not know (it
// returns null) leaves that event unbound.
QWidget* load(const QString& path, const std::function<Routine(const QString&)>& handler_named);

}  // namespace runtime::form
