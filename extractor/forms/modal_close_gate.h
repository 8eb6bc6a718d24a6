#pragma once
#include <QObject>

class QWidget;

namespace extractor {

// A dialog that runs work of its own with its loop on the stack (and refuses to close
// meanwhile): asked to, it closes now, or ends its work soon and closes once it is over.
class TClosableWhenDone {
 public:
  virtual void CloseWhenDone() = 0;

 protected:
  ~TClosableWhenDone() = default;
};

// Holds a main window's close back while a modal window is open over it, so that the close
// never frees what a running dialog still uses (the port and its supervisor). While a modal
// window is open only a request from outside can close the main window (a termination signal,
// the end of the session). It ends the open modal windows first, from the top down (a dialog
// with work of its own through TClosableWhenDone), and every modal window that opens before
// the close is through (a box takes its escape answer). Once no modal window is open and the
// main window's own handler that opened one has returned, the main window is closed again, the
// way its close always goes.
class TModalCloseGate : public QObject {
 public:
  explicit TModalCloseGate(QWidget* window);

  // True when the close must wait: the request is kept and the open modal windows are asked to
  // end. False when nothing holds it back (a kept request is then taken as done).
  bool HoldClose();
  bool ClosePending() const { return pending_; }

  // Marks a handler of the main window that runs a modal window, for as long as it lives: the
  // close waits until the handler is over, since it may still use what the close frees.
  class Scope {
   public:
    explicit Scope(TModalCloseGate& gate);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TModalCloseGate& gate_;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndModalWindows();
  void CloseLater();

  QWidget* window_;
  int running_ = 0;  // handlers under way that run a modal window
  bool pending_ = false;
};

}  // namespace extractor
