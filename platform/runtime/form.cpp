#include "platform/runtime/form.h"

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QUiLoader>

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

void set_up_page_container(QTabWidget* pages) {
  const QVariant strip = pages->property("tab_strip");
  if (strip.isValid() && !strip.toBool()) pages->tabBar()->hide();
}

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
  for (QTabWidget* pages : window->findChildren<QTabWidget*>()) set_up_page_container(pages);
  bind_clicks(window, handler_named);
  return window;
}

}  // namespace runtime::form
