#pragma once
#include <QPointer>

#include "shared/event_log.h"

class QPlainTextEdit;

// Lets the event log write its lines into a memo widget. A memo that is gone takes no lines.
class MemoLog : public LogMemo {
 public:
  explicit MemoLog(QPlainTextEdit* memo);
  void AddLine(const std::string& line) override;

 private:
  QPointer<QPlainTextEdit> memo_;
};
