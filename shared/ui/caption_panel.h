#pragma once
#include <QFrame>
#include <QString>

// A panel that shows a caption in its middle, behind whatever it holds. The bevel is the
// frame's shape and shadow (QFrame::Panel | QFrame::Raised by default, NoFrame for none).
class CaptionPanel : public QFrame {
  Q_OBJECT
 public:
  explicit CaptionPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};
