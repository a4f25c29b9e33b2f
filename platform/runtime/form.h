#pragma once
// Builds a window from a stored form (Qt Designer XML). The form names each control (its object
// name), and holds what Designer cannot say itself as dynamic properties:
//   clicked_handler          on a button: the handler its clicked event calls;
//   created_handler,
//   destroying_handler       on the window: the handlers of its created and will-be-destroyed events;
//   column_widths            on a list: "170,0", one width per column, 0 hides the column;
//   keep_selection_visible   on a list: false drops the selection's highlight without the focus;
//   tab_strip                on a page container: false hides the tab strip.

#include <QString>
#include <QWidget>

#include <functional>

#include "platform/runtime/runtime.h"

namespace runtime::form {

// Null when the form cannot be read. A handler name that `handler_named` does not know (it
// returns null) leaves that event unbound.
QWidget* load(const QString& path, const std::function<Routine(const QString&)>& handler_named);

}  // namespace runtime::form
