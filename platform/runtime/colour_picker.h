#pragma once
// The colour picker control: a swatch button that opens a colour dialogue. Its value is a colour
// number 0x00BBGGRR (red in the lowest byte).

#include <QAbstractButton>

#include <cstdint>

namespace runtime {

class ColourPicker : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(uint colour READ colour WRITE set_colour)

 public:
  explicit ColourPicker(QWidget* parent = nullptr);

  std::uint32_t colour() const { return colour_; }
  void set_colour(std::uint32_t colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void choose();

  std::uint32_t colour_ = 0;
};

}  // namespace runtime
