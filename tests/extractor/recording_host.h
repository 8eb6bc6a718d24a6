#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <filesystem>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "extractor/core/acquisition_cycle.h"
#include "extractor/core/acquisition_states.h"
#include "extractor/core/state_machine.h"
#include "shared/box_operator.h"

// The acquisition cycle's host in tests: records what the form would show, and answers the
// baud search with 19200 (or `baudStatus`).
class RecordingHost : public extractor::TAcquisitionHost, public LogMemo {
 public:
  void SetStatusText(int panel, const std::string& text) override { panels[panel] = text; }
  void SetFooterText(const std::string& text) override { footer = text; }
  void EnableAction(extractor::CycleAction action, bool on) override { enabled[action] = on; }
  bool AcquireChecked() const override { return checked; }
  void SetAcquireChecked(bool on) override { checked = on; }
  extractor::TPlcRequests* ReadyPort() override { return ready ? port : nullptr; }
  std::string PortFailure() override { return portFailure; }
  StatusCode SearchBaudRate(int& baud, int maximum) override {
    ++searches;
    if (baudStatus == 0) baud = 19200;
    (void)maximum;
    return baudStatus;
  }
  void ProcessMessages() override {
    ++pumped;
    if (OnPump) OnPump();
  }
  LogMemo* Memo() override { return this; }
  OperatorPort& Operator() override { return boxOperator; }
  void AddLine(const std::string& line) override { memo.push_back(line); }

  bool MemoHas(const std::string& text) const {
    for (const auto& line : memo)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The memo's lines, for a failure's message.
  std::string MemoLines() const {
    std::string all;
    for (const auto& line : memo) all += "\n" + line;
    return all;
  }

  std::map<int, std::string> panels;
  std::string footer;
  std::map<extractor::CycleAction, bool> enabled;
  bool checked = false;
  bool ready = true;
  std::string portFailure;  // the port's failure while not ready
  extractor::TPlcRequests* port = nullptr;
  int baudStatus = 0;
  int searches = 0;
  int pumped = 0;
  std::function<void()> OnPump;  // runs between two requests of a FIFO read
  std::vector<std::string> memo;
  BoxOperator boxOperator;  // the forms' boxes: tests see them through ScriptedMessageBox
};

// The data bytes of every block of a data file, in order (none when there is no file).
inline std::vector<std::uint8_t> DataFileBytes(const std::string& path) {
  std::vector<std::uint8_t> out;
  if (!std::filesystem::exists(path)) return out;
  TPlcFifoFile file;
  int blocks = 0;
  EXPECT_EQ(file.CountFifoBlocks(path, blocks), 0) << path;
  for (int b = 0; b < blocks; ++b) {
    TFifoRecordHeader h;
    std::vector<std::uint8_t> data;
    std::uint32_t length = 0;
    EXPECT_EQ(file.ReadFifoBlock(path, b, h, data, length), 0) << path;
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}
