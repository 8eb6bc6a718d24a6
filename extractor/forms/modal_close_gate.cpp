#include "extractor/forms/modal_close_gate.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace extractor {

namespace {

void End(QWidget* modal) {
  if (auto* worker = dynamic_cast<TClosableWhenDone*>(modal)) worker->CloseWhenDone();
  else modal->close();
}

}  // namespace

TModalCloseGate::TModalCloseGate(QWidget* window) : QObject(window), window_(window) {}

bool TModalCloseGate::HoldClose() {
  if (running_ == 0 && QApplication::activeModalWidget() == nullptr) {
    if (pending_) qApp->removeEventFilter(this);
    pending_ = false;
    return false;
  }
  if (!pending_) {
    pending_ = true;
    // Watches the modal windows that end or open from now until the close is through.
    qApp->installEventFilter(this);
  }
  EndModalWindows();
  return true;
}

void TModalCloseGate::EndModalWindows() {
  QWidget* refused = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == refused) break;  // busy: it ends by itself
    refused = modal;
    End(modal);
  }
}

void TModalCloseGate::CloseLater() {
  // From the event loop, after the handler that ended the modal window has returned.
  QMetaObject::invokeMethod(window_, [window = window_] { window->close(); }, Qt::QueuedConnection);
}

bool TModalCloseGate::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (pending_ && (type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal() && widget != window_) {
      // One that opens now is ended as soon as its own loop runs.
      if (type == QEvent::Show) QMetaObject::invokeMethod(widget, [widget] { End(widget); }, Qt::QueuedConnection);
      else if (running_ == 0) CloseLater();
    }
  }
  return QObject::eventFilter(watched, event);
}

TModalCloseGate::Scope::Scope(TModalCloseGate& gate) : gate_(gate) { ++gate_.running_; }

TModalCloseGate::Scope::~Scope() {
  if (--gate_.running_ == 0 && gate_.pending_) gate_.CloseLater();
}

}  // namespace extractor
