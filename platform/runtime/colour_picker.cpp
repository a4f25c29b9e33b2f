/*
 * Paints a push-button bevel with an inset swatch of the stored colour; a click opens the colour
 * dialogue seeded with that colour, and a confirmed choice is stored and repainted. The two
 * helpers convert between the 0x00BBGGRR number and QColor.
 */
#include "platform/runtime/colour_picker.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace runtime {
namespace {

QColor to_qcolor(std::uint32_t colour) {
  // Red comes from the lowest byte: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

std::uint32_t from_qcolor(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
         static_cast<std::uint32_t>(colour.blue()) << 16;
}

}  // namespace

ColourPicker::ColourPicker(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &ColourPicker::choose);
}

void ColourPicker::set_colour(std::uint32_t colour) {
  colour_ = colour & 0x00FFFFFF;
  update();
}

void ColourPicker::choose() {
  const QColor chosen = QColorDialog::getColor(to_qcolor(colour_), this);
  // A cancelled dialogue returns an invalid colour, which leaves the old one.
  if (chosen.isValid()) set_colour(from_qcolor(chosen));
}

void ColourPicker::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  if (isDown()) option.state |= QStyle::State_Sunken;
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  const QRect swatch = rect().adjusted(4, 4, -4, -4);
  painter.fillRect(swatch, to_qcolor(colour_));
  painter.setPen(palette().color(QPalette::Mid));
  // Shrunk by one pixel so the outline's right and bottom edges stay inside the swatch.
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

}  // namespace runtime
