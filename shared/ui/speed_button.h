#pragma once
#include <QToolButton>

// A flat button of a tool strip or dialog, with an optional picture above or beside its
// caption; it may latch (setCheckable). Translation gives it a hint from the entry after its
// caption's.
class SpeedButton : public QToolButton {
  Q_OBJECT
 public:
  explicit SpeedButton(QWidget* parent = nullptr) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
};
