#include "platform/runtime/box_appends.h"

#include <QEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextCursor>

#include <utility>

namespace runtime::box_appends {
namespace {

// Appends the lines at the end of the box's text. The user's cursor and selection stay where
// they are unless they were at the end; the view shows the end.
void append_to_box(QPlainTextEdit* box, const QString& lines) {
  QTextCursor end(box->document());
  end.movePosition(QTextCursor::End);
  end.insertText(lines);
  QScrollBar* scroll = box->verticalScrollBar();
  scroll->setValue(scroll->maximum());
}

// The appends waiting for one box; a child of the box, watching the box, its viewport and its
// window.
class PendingAppends final : public QObject {
  Q_OBJECT

 public:
  explicit PendingAppends(QPlainTextEdit* box) : QObject(box), box_(box) {
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
    box->window()->installEventFilter(this);
  }

  void add(const QString& lines) {
    if (!waiting_) QMetaObject::invokeMethod(this, &PendingAppends::apply, Qt::QueuedConnection);
    waiting_ = true;
    lines_ += lines;
  }

  void apply() {
    if (!waiting_) return;
    waiting_ = false;
    append_to_box(box_, std::exchange(lines_, QString()));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool window_paints = watched == box_->window() && event->type() == QEvent::UpdateRequest;
    if (waiting_ && (watched == box_ || watched == box_->viewport() || window_paints)) apply();
    return false;
  }

 private:
  QPlainTextEdit* box_;
  QString lines_;
  bool waiting_ = false;
};

PendingAppends* pending_of(QObject* box) {
  return box->findChild<PendingAppends*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

void add(QPlainTextEdit* box, const QString& lines) {
  PendingAppends* pending = pending_of(box);
  if (pending == nullptr) pending = new PendingAppends(box);
  pending->add(lines);
}

void apply(QWidget* control) {
  if (auto* box = qobject_cast<QPlainTextEdit*>(control))
    if (PendingAppends* pending = pending_of(box)) pending->apply();
}

}  // namespace runtime::box_appends

#include "box_appends.moc"
