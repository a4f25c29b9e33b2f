/*
 * Maps form names to the open window and its named controls, filled once by open; control checks
 * the QPointer first, so once the window is deleted or forgotten every name gives null.
 */
#include "platform/runtime/main_window.h"

#include <QHash>
#include <QPointer>

namespace runtime::main_window {
namespace {

QPointer<QWidget> window;
QHash<QString, QWidget*> controls;

}  // namespace

void open(QWidget* opened) {
  window = opened;
  controls.clear();
  // A child with the window's own name replaces it here.
  controls.insert(opened->objectName(), opened);
  for (QWidget* child : opened->findChildren<QWidget*>())
    if (!child->objectName().isEmpty()) controls.insert(child->objectName(), child);
}

void forget() {
  window = nullptr;
  controls.clear();
}

QWidget* get() { return window; }

QWidget* control(std::string_view name) {
  if (window == nullptr) return nullptr;
  return controls.value(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace runtime::main_window
