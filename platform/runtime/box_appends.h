#pragma once
// Appends to a multi-line edit box, gathered and applied as one edit: a log written line by line
// would otherwise lay the box out and scroll it once per line. What is gathered lands before the
// box is read or written through the control operations, before it takes any event (a key, a
// click, its paint), before its window paints, and at the latest at the next turn of the event
// loop. GUI thread only.

class QPlainTextEdit;
class QString;
class QWidget;

namespace runtime::box_appends {

void add(QPlainTextEdit* box, const QString& lines);
// Applies what is gathered for `control`, when it is a box with appends waiting.
void apply(QWidget* control);

}  // namespace runtime::box_appends
