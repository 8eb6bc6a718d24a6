#pragma once
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform {

// A numbered window message (msg, wParam, lParam) delivered to a form on the UI thread.
class FormMessageEvent : public QEvent {
 public:
  FormMessageEvent(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
      : QEvent(EventType()), msg_(msg), wParam_(wParam), lParam_(lParam) {}
  static QEvent::Type EventType();
  std::uint32_t Msg() const { return msg_; }
  std::uintptr_t WParam() const { return wParam_; }
  std::intptr_t LParam() const { return lParam_; }

 private:
  std::uint32_t msg_;
  std::uintptr_t wParam_;
  std::intptr_t lParam_;
};

// Posts a message to a form; safe from any thread. The form handles it in event().
void PostFormMessage(QObject* form, std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

}  // namespace platform
