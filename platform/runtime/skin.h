#pragma once
// The skin kit's units: WindowEx, the skinned frame of a window (background picture, drawn title
// bar with minimise and close buttons, moved by dragging the title bar, fixed size, centred when
// first shown), and ButtonEx, an image button drawn from four pictures, one per state.

#include <QAbstractButton>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>

namespace runtime {

class ButtonEx : public QAbstractButton {
  Q_OBJECT
  // Resource path of the pictures without the state: "<skin>_normal.png", "_hover", "_pressed",
  // "_disabled".
  Q_PROPERTY(QString skin READ skin WRITE set_skin)

 public:
  explicit ButtonEx(QWidget* parent = nullptr);

  QString skin() const { return skin_; }
  void set_skin(const QString& skin);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QPixmap& picture() const;

  QString skin_;
  std::array<QPixmap, 4> pictures_;
};

class WindowEx : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString title_text READ title_text WRITE set_title_text)
  Q_PROPERTY(QString background READ background WRITE set_background)

 public:
  static constexpr int title_bar_height = 32;

  explicit WindowEx(QWidget* parent = nullptr);

  QString title_text() const { return title_text_; }
  void set_title_text(const QString& text);
  QString background() const { return background_path_; }
  void set_background(const QString& path);

 signals:
  // The window is closing and will be destroyed; its controls still hold their contents.
  void closing();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void place_title_buttons();
  void centre_on_screen();

  QString title_text_;
  QString background_path_;
  QPixmap background_;
  ButtonEx* minimise_button_;
  ButtonEx* close_button_;
  bool centred_ = false;
  bool dragging_ = false;
  QPoint drag_offset_;
};

}  // namespace runtime
