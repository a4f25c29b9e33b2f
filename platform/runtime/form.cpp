#include "platform/runtime/form.h"

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QUiLoader>
#include <QValidator>

#include "platform/runtime/colour_picker.h"
#include "platform/runtime/skin.h"

namespace runtime::form {
namespace {

// QUiLoader drops a widget of a class it does not know, so our own classes are made here.
class FormLoader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (class_name == QLatin1String("WindowEx"))
      widget = new WindowEx(parent);
    else if (class_name == QLatin1String("ButtonEx"))
      widget = new ButtonEx(parent);
    else if (class_name == QLatin1String("ColourPicker"))
      widget = new ColourPicker(parent);
    else
      return QUiLoader::createWidget(class_name, parent, name);
    widget->setObjectName(name);
    return widget;
  }
};

void set_up_list(QTableWidget* list) {
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QStringList widths =
      list->property("column_widths").toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (int column = 0; column < widths.size() && column < list->columnCount(); ++column) {
    const int width = widths[column].trimmed().toInt();
    if (width <= 0)
      list->setColumnHidden(column, true);
    else
      list->setColumnWidth(column, width);
  }
  const QVariant keep = list->property("keep_selection_visible");
  if (keep.isValid() && !keep.toBool()) {
    QPalette palette = list->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Text));
    list->setPalette(palette);
  }
}

// A single-line box keeps only the first line of what is pasted, dropped or written into it: the
// text inserted up to the cursor is cut at its first line break, the text after the cursor stays.
class FirstLineOnly : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& cursor) const override {
    const qsizetype line_break = first_line_break(input);
    if (line_break < 0) return Acceptable;
    input = input.left(line_break) + (cursor > line_break ? input.mid(cursor) : QString());
    cursor = static_cast<int>(line_break);
    // What followed the cursor had no break of its own; the box validates the result again.
    return Acceptable;
  }

 private:
  static qsizetype first_line_break(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) return i;
    return -1;
  }
};

void bind_clicks(QWidget* window, const std::function<Routine(const QString&)>& handler_named) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    const QString name = button->property("clicked_handler").toString();
    if (name.isEmpty()) continue;
    if (Routine handler = handler_named(name))
      QObject::connect(button, &QAbstractButton::clicked, button, [handler] { handler(); });
  }
}

}  // namespace

QWidget* load(const QString& path, const std::function<Routine(const QString&)>& handler_named) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  FormLoader loader;
  QWidget* window = loader.load(&file);
  if (window == nullptr) return nullptr;
  for (QTableWidget* list : window->findChildren<QTableWidget*>()) set_up_list(list);
  for (QLineEdit* line : window->findChildren<QLineEdit*>()) line->setValidator(new FirstLineOnly(line));
  bind_clicks(window, handler_named);
  return window;
}

}  // namespace runtime::form
