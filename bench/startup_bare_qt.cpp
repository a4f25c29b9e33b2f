// Start-up child, the baseline: a bare Qt program that links nothing but Qt. It loads the main
// window's form with QUiLoader and skins it with the same pictures the program uses (the
// window's background, the four state pictures of each image button and of the title bar's
// two buttons), shows it and reports.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUiLoader>
#include <QWidget>

#include <array>
#include <cstdlib>

#include "bench/support/shown.h"

namespace {

class PictureButton : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

  bool load_pictures(const QString& skin) {
    static const std::array<const char*, 4> states = {"_normal.png", "_hover.png", "_pressed.png", "_disabled.png"};
    bool loaded = true;
    for (std::size_t i = 0; i < states.size(); ++i) loaded = pictures_[i].load(skin + QLatin1String(states[i])) && loaded;
    return loaded;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawPixmap(rect(), pictures_[isEnabled() ? (isDown() ? 2 : underMouse() ? 1 : 0) : 3]);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  std::array<QPixmap, 4> pictures_;
};

class PictureWindow : public QWidget {
 public:
  PictureWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

  bool load_pictures() {
    const int right = width() - 2;
    bool loaded = background_.load(property("background").toString());
    for (const auto& [skin, left] : {std::pair{":/form/title_close", right - 28}, std::pair{":/form/title_button", right - 58}}) {
      auto* button = new PictureButton(this);
      button->setGeometry(left, 5, 28, 22);
      loaded = button->load_pictures(QLatin1String(skin)) && loaded;
    }
    return loaded;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawPixmap(rect(), background_);
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 0, width() - 80, 32), Qt::AlignVCenter | Qt::AlignLeft, property("title_text").toString());
  }

 private:
  QPixmap background_;
};

// The form's own classes become the picture widgets above; any other unknown class a plain
// button, as a bare program would place one.
class Loader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (class_name == QLatin1String("WindowEx"))
      widget = new PictureWindow;
    else if (class_name == QLatin1String("ButtonEx"))
      widget = new PictureButton(parent);
    else if (class_name == QLatin1String("ColourPicker"))
      widget = new QPushButton(parent);
    else
      return QUiLoader::createWidget(class_name, parent, name);
    widget->setObjectName(name);
    return widget;
  }
};

bool load_skin(QWidget* window) {
  auto* frame = dynamic_cast<PictureWindow*>(window);
  bool loaded = frame != nullptr && frame->load_pictures();
  // The title bar's buttons have their pictures already; the form's carry a "skin".
  for (auto* button : window->findChildren<QAbstractButton*>())
    if (auto* picture_button = dynamic_cast<PictureButton*>(button); picture_button && button->property("skin").isValid())
      loaded = picture_button->load_pictures(button->property("skin").toString()) && loaded;
  return loaded;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QFile form(QStringLiteral(":/form/main_window.ui"));
  if (!form.open(QFile::ReadOnly)) return 1;
  Loader loader;
  QWidget* window = loader.load(&form);
  if (window == nullptr || !load_skin(window)) return 1;
  window->show();
  bench::report_shown(window);
}
