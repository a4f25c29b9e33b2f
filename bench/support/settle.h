#pragma once
// Ends a measured step the same way on every side: serves the events that are due (queued
// calls, layout), then paints at once what is left dirty in `window`, as the window's next
// update would. A single turn of the event loop is not enough: the paint request arrives as an
// event of its own, posted while the loop runs.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace bench {

inline void settle(QWidget* window) {
  QCoreApplication::processEvents();
  if (window == nullptr) return;
  QEvent paint_now(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window, &paint_now);
}

}  // namespace bench
