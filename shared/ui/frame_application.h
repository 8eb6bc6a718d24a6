#pragma once
#include <QApplication>

// The application object of the extractor and the viewer: an exception that escapes an event
// handler is shown in a message box instead of ending the program.
class FrameApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};
