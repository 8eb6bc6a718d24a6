/*
 * Each log line is appended to the memo only while the QPointer still holds it.
 */
#include "shared/ui/memo_log.h"

#include <QPlainTextEdit>

MemoLog::MemoLog(QPlainTextEdit* memo) : memo_(memo) {}

void MemoLog::AddLine(const std::string& line) {
  if (memo_) memo_->appendPlainText(QString::fromStdString(line));
}
