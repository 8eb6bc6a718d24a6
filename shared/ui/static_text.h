#pragma once
#include <QLabel>

// A static text: a label that is a control of its own (it can take the focus through its
// mnemonic and usually has a sunken border, set with setFrameStyle). Translation gives it a
// hint from the entry after its caption's.
class StaticText : public QLabel {
  Q_OBJECT
 public:
  explicit StaticText(QWidget* parent = nullptr) : QLabel(parent) {}
  explicit StaticText(const QString& caption, QWidget* parent = nullptr) : QLabel(caption, parent) {}
};
