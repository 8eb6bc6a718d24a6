#include "viewer/core/service_operator.h"

#include "datafile/fifofile_status.h"
#include "shared/message_format.h"

namespace viewer {

MessageResult TServiceOperator::Ask(int id, const std::vector<std::string>& args, int) {
  // The reader's question names the block, the file and the bytes over: all of them are kept.
  if (id == kFifoAskRecoverIncompleteRecord) LogEvent(FormatMessageText(kIdIncompleteRecordKept, args), memo_);
  return mrNo;
}

}  // namespace viewer
