// The record view of the main form's Debug tab.
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "datafile/plc_fifo_file_reader.h"
#include "shared/catalog_messages.h"
#include "viewer/calc/record_view.h"
#include "viewer/forms/debug_page.h"
#include "viewer/forms/main_form.h"

namespace viewer {

namespace {
constexpr int kCommandExit = 1;
constexpr int kCommandNext = 2;
constexpr int kCommandPrevious = 3;
// Steps and offsets beyond any block's size move nothing; larger ones are cut to it.
constexpr long long kLargestMove = 1LL << 32;

long long Bounded(long long value) { return std::clamp(value, -kLargestMove, kLargestMove); }
}  // namespace

void TFmMain::btDebugInitClick(int tag) { DebugCommand = tag; }

StatusCode TFmMain::DebugViewFile(const std::string& path) {
  TPlcFifoFileReader file;
  TFifoBlockReader blocks;
  file.SetOperator(&boxes_);
  int count = 0;
  StatusCode status = file.OpenFifoBlocks(path, blocks, count);
  debugViewActive_ = true;
  debugViewAbort_ = false;
  PageControl1->setTabVisible(PageControl1->indexOf(tsDebug), true);
  PageControl1->setCurrentWidget(tsDebug);
  // A block that cannot be read is skipped; the status shown is that of the last block read.
  for (int block = 0; block < count && !debugViewAbort_; ++block) {
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records;
    std::uint32_t length = 0;
    status = blocks.ReadBlock(block, header, records, length);
    if (status != kStatusOk) continue;
    DebugCommand = 0;
    tsDebug->EnableStepping(true);
    tsDebug->SetItemRows(RecordItemCount(header));
    std::int64_t position = 0;
    while (DebugCommand != kCommandExit && !debugViewAbort_) {
      const std::int64_t offset = Bounded(TDebugPage::Number(tsDebug->edOffset));
      tsDebug->ShowItems(RecordItemTexts(header, records.data(), length, position + offset));
      tsDebug->lbRecNo->setText(QString::number(position / std::max<int>(header.recordSize, 1)));
      // Waits for the next click (the machine's ticks wake it too and are skipped while busy).
      DebugCommand = 0;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const long long step = Bounded(TDebugPage::Number(tsDebug->edStep));
      if (DebugCommand == kCommandNext) position = NextRecordPosition(position, step, header.recordSize, length);
      if (DebugCommand == kCommandPrevious)
        position = PreviousRecordPosition(position, step, header.recordSize, length);
    }
    tsDebug->EnableStepping(false);
  }
  debugViewActive_ = false;
  if (status != kStatusOk) ShowMessageId(status);
  if (closeAfterDebugView_) {
    closeAfterDebugView_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
  return status;
}

}  // namespace viewer
