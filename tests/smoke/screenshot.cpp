// Waits until the X display shows something other than one plain colour and has stopped
// changing, then saves the whole screen as a PNG. Exit status 0 when it did, 1 when the screen
// stayed blank until the time-out, 2 on a usage or write error.
//   screenshot <output.png> [seconds]

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace {

bool is_blank(const QImage& image) {
  if (image.isNull()) return true;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

QImage grab_screen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: screenshot <output.png> [seconds]\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  constexpr int poll_ms = 250;
  QImage previous;
  for (int waited = 0; waited <= seconds * 1000; waited += poll_ms) {
    QImage current = grab_screen();
    if (!is_blank(current) && current == previous) {
      if (!current.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
        return 2;
      }
      return 0;
    }
    previous = std::move(current);
    QThread::msleep(poll_ms);
  }
  std::fprintf(stderr, "screenshot: the screen stayed blank\n");
  return 1;
}
