#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extractor/core/acquisition_cycle.h"
#include "extractor/core/acquisition_states.h"
#include "extractor/core/state_machine.h"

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
  void AddLine(const std::string& line) override { memo.push_back(line); }

  bool MemoHas(const std::string& text) const {
    for (const auto& line : memo)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::map<int, std::string> panels;
  std::string footer;
  std::map<extractor::CycleAction, bool> enabled;
  bool checked = false;
  bool ready = true;
  extractor::TPlcRequests* port = nullptr;
  int baudStatus = 0;
  int searches = 0;
  int pumped = 0;
  std::function<void()> OnPump;  // runs between two requests of a FIFO read
  std::vector<std::string> memo;
};

// The cycle's seven handlers in the machine, as the main form installs its own.
inline void InstallCycle(extractor::TStateMachine& machine, extractor::TAcquisitionCycle& cycle) {
  using namespace extractor;
  const struct {
    int state;
    int (TAcquisitionCycle::*handler)(int);
  } handlers[] = {{ACQ_ONLINE, &TAcquisitionCycle::StateOnline},     {ACQ_WAIT_START, &TAcquisitionCycle::StateWaitStart},
                  {ACQ_FIFO_INFO, &TAcquisitionCycle::StateFifoInfo}, {ACQ_HANDSHAKE, &TAcquisitionCycle::StateFifoHandshake},
                  {ACQ_FIFO_READ, &TAcquisitionCycle::StateFifoRead}, {ACQ_CYCLE_END, &TAcquisitionCycle::StateCycleEnd},
                  {ACQ_ERROR, &TAcquisitionCycle::StateError}};
  for (const auto& h : handlers)
    machine.SetHandler(h.state, [&cycle, fn = h.handler](int previous) { return (cycle.*fn)(previous); });
}
