/*
 * Draws a frameless, skinned window and its image buttons with Qt. ButtonEx loads four state
 * pictures from one skin path prefix and chooses one on each paint from the enabled, pressed and
 * hover state. WindowEx owns two ButtonEx as its minimise and close buttons and paints either a
 * background picture or the palette colour, with the title text on top. When it is shown, it
 * places those buttons against its right edge, fixes its size and centres itself once. A
 * left-button drag on the title bar moves it, and closing emits closing() before the close is
 * accepted.
 */
#include "platform/runtime/skin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace runtime {
namespace {

// The enumerators index both pictures_ and picture_suffixes, so their order must match the suffix
// array entry for entry.
enum Picture { normal_picture, hover_picture, pressed_picture, disabled_picture };
constexpr const char* picture_suffixes[] = {"_normal.png", "_hover.png", "_pressed.png",
                                            "_disabled.png"};

// Title buttons are laid out right to left with these sizes, and paintEvent narrows the title text
// by two button widths plus two gaps.
constexpr int title_button_width = 28;
constexpr int title_button_height = 22;
constexpr int title_button_gap = 2;

}  // namespace

ButtonEx::ButtonEx(QWidget* parent) : QAbstractButton(parent) {
  // WA_Hover makes entering and leaving repaint the button, so underMouse() switches it to the
  // hover picture.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void ButtonEx::set_skin(const QString& skin) {
  skin_ = skin;
  for (int i = 0; i < static_cast<int>(pictures_.size()); ++i)
    pictures_[i].load(skin + QLatin1String(picture_suffixes[i]));
  update();
}

// Disabled outranks pressed, and pressed outranks hover: a disabled button under the mouse still
// shows the disabled picture.
const QPixmap& ButtonEx::picture() const {
  if (!isEnabled()) return pictures_[disabled_picture];
  if (isDown()) return pictures_[pressed_picture];
  if (underMouse()) return pictures_[hover_picture];
  return pictures_[normal_picture];
}

void ButtonEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect(), picture());
  if (text().isEmpty()) return;
  QRect caption = rect();
  // While pressed, the caption is drawn 1 pixel right and 1 pixel down.
  if (isDown()) caption.translate(1, 1);
  painter.setPen(isEnabled() ? Qt::white : QColor(0xD0, 0xD0, 0xD0));
  painter.drawText(caption, Qt::AlignCenter, text());
}

WindowEx::WindowEx(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint),
      minimise_button_(new ButtonEx(this)),
      close_button_(new ButtonEx(this)) {
  minimise_button_->setObjectName(QStringLiteral("minimise_button"));
  minimise_button_->set_skin(QStringLiteral(":/form/title_button"));
  minimise_button_->setText(QString(QChar(0x2013)));
  close_button_->setObjectName(QStringLiteral("close_button"));
  close_button_->set_skin(QStringLiteral(":/form/title_close"));
  close_button_->setText(QString(QChar(0x00D7)));
  // close() passes through closeEvent, so the close button also emits closing().
  connect(minimise_button_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(close_button_, &QAbstractButton::clicked, this, &QWidget::close);
}

void WindowEx::set_title_text(const QString& text) {
  title_text_ = text;
  // Only the title strip is repainted.
  update(0, 0, width(), title_bar_height);
}

void WindowEx::set_background(const QString& path) {
  background_path_ = path;
  background_.load(path);
  update();
}

void WindowEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With no background set, or a picture that failed to load, the palette's window brush fills the
  // frame.
  if (background_.isNull())
    painter.fillRect(rect(), palette().window());
  else
    painter.drawPixmap(rect(), background_);
  // For a 400-pixel-wide window: 400 - 20 - 2*(28+2) = 320 pixels of title, starting at x = 10.
  QRect title(10, 0, width() - 20 - 2 * (title_button_width + title_button_gap), title_bar_height);
  painter.setPen(Qt::white);
  painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft, title_text_);
}

void WindowEx::showEvent(QShowEvent* event) {
  place_title_buttons();
  // The size is fixed to what the form gives; the frame is never resized by dragging.
  setFixedSize(size());
  // Centring happens only on the first show, so a later show keeps the place the window was
  // dragged to.
  if (!centred_) centre_on_screen();
  centred_ = true;
  QWidget::showEvent(event);
}

void WindowEx::place_title_buttons() {
  // (32-22)/2 = 5 centres the buttons vertically. In a 400-wide window the close button sits at x
  // = 370 and the minimise button at 340.
  const int top = (title_bar_height - title_button_height) / 2;
  int left = width() - title_button_gap - title_button_width;
  close_button_->setGeometry(left, top, title_button_width, title_button_height);
  left -= title_button_gap + title_button_width;
  minimise_button_->setGeometry(left, top, title_button_width, title_button_height);
  minimise_button_->raise();
  close_button_->raise();
}

void WindowEx::centre_on_screen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the position stays unchanged.
  if (screen == nullptr) return;
  QRect frame = rect();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void WindowEx::closeEvent(QCloseEvent* event) {
  // Every close is accepted; nothing here can veto it.
  emit closing();
  event->accept();
}

void WindowEx::mousePressEvent(QMouseEvent* event) {
  // A press on a title button goes to that child button, so only left presses on the bare title
  // strip start a drag.
  if (event->button() == Qt::LeftButton && event->position().y() < title_bar_height) {
    dragging_ = true;
    // Pressing at global (500,300) on a frame at (400,280) stores (100,20). The window then
    // follows the pointer without jumping.
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void WindowEx::mouseMoveEvent(QMouseEvent* event) {
  // Requiring the left button to still be held keeps a drag whose release was missed from moving
  // the window on a plain hover.
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - drag_offset_);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void WindowEx::mouseReleaseEvent(QMouseEvent* event) {
  // Any left release ends a drag.
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

}  // namespace runtime
