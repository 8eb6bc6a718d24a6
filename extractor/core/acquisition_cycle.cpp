#include "extractor/core/acquisition_cycle.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "extractor/core/acquisition_states.h"
#include "extractor/core/data_handover.h"
#include "extractor/plc/plc_fifo_interface.h"
#include "extractor/plc/plc_status.h"
#include "platform/files.h"
#include "shared/catalog_messages.h"
#include "shared/message_format.h"

namespace extractor {

namespace {
constexpr int kIdConnecting = 40410;
constexpr int kIdInvalidPort = 40411;
constexpr int kIdScanning = 40412;
constexpr int kIdStateConnecting = 40413;
constexpr int kIdOnline = 40414;
constexpr int kIdOffline = 40415;
constexpr int kIdWaitingStart = 40416;
constexpr int kIdGettingSetup = 40417;
constexpr int kIdWaitingData = 40418;
constexpr int kIdAcquisition = 40419;
constexpr int kIdProcessingFifo = 40420;
constexpr int kIdFileWritten = 40421;
constexpr int kIdBytesCollected = 40422;
constexpr int kIdConcluded = 40423;
constexpr int kIdLogTitle = 40425;
constexpr int kIdStepFormat = 40426;
constexpr int kIdCsvWritten = 40427;
constexpr int kIdTimingNewCycle = 40428;
constexpr int kIdDataFolderFailed = 40506;
constexpr int kIdProcessedFolderFailed = 40507;
constexpr int kIdPendingData = 45070;

constexpr int kFirstBaud = 9600;
constexpr int kLastBaud = 38400;
constexpr int kOnlineDelayTicks = 15;
constexpr int kLastFifoWithAnswer = 3;

bool KeepsData(StatusCode status) { return status == kStatusOk || status == kFifoMisaligned; }
}  // namespace

TAcquisitionCycle::TAcquisitionCycle(TGlobEnv& env, TAcquisitionHost& host, TStateMachine& machine)
    : env_(env), host_(host), machine_(machine) {}

void TAcquisitionCycle::Prepare() {
  if (env_.LogMode) {
    const std::string log = env_.Drive + env_.Dir + "EXTRACTOR.LOG";
    if (platform::FileExists(log)) LogOpen(log, MessageText(kIdLogTitle), true);
    else LogCreate(log, MessageText(kIdLogTitle), true);
  }
  const struct {
    std::string folder;
    int failure;
  } folders[] = {{DataFolder(), kIdDataFolderFailed}, {ProcessedFolder(), kIdProcessedFolderFailed}};
  for (const auto& f : folders) {
    std::error_code ec;
    if (!platform::DirectoryExists(f.folder)) std::filesystem::create_directory(f.folder, ec);
    if (!platform::DirectoryExists(f.folder)) {
      ShowMessageId(f.failure);
      LogEvent(MessageText(f.failure), nullptr);
    }
  }
  if (HasPendingData(DataFolder())) LogEvent(MessageText(kIdPendingData), host_.Memo());
}

void TAcquisitionCycle::ShowStep(int step, int id) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", step + 1);
  host_.SetStatusText(2, FormatMessageText(kIdStepFormat, {number}));
  LogToMemo(MessageText(id), host_.Memo());
}

void TAcquisitionCycle::LogStatus(StatusCode status) { LogEvent(MessageText(status), host_.Memo()); }

void TAcquisitionCycle::OnFifoProgress(int bytes) {
  FifoBytes += bytes;
  host_.SetFooterText(FormatMessageText(kIdBytesCollected, {std::to_string(FifoBytes)}));
}

int TAcquisitionCycle::StateOnline(int) {
  host_.EnableAction(CycleAction::Acquire, false);
  host_.EnableAction(CycleAction::MacFile, false);
  host_.EnableAction(CycleAction::ComTest, false);
  host_.EnableAction(CycleAction::MoveData, true);
  host_.SetStatusText(1, "...");
  host_.SetStatusText(0, MessageText(kIdOffline));
  TPlcRequests* port = host_.ReadyPort();
  if (port == nullptr) {
    if (machine_.Entered()) ShowStep(ACQ_ONLINE, kIdInvalidPort);
    return -1;
  }
  if (machine_.Entered()) {
    ShowStep(ACQ_ONLINE, kIdConnecting);
    machine_.SetDelayReload(kOnlineDelayTicks);
    if (!BaudFound) ShowStep(ACQ_ONLINE, kIdScanning);
  }
  StatusCode status;
  if (BaudFound) {
    status = port->Probe(env_.Station);
  } else {
    host_.SetStatusText(0, MessageText(kIdStateConnecting));
    int baud = kFirstBaud;
    status = host_.SearchBaudRate(baud, kLastBaud);
    if (status == kStatusOk) {
      BaudFound = true;
      host_.SetStatusText(1, "Baudrate: " + std::to_string(baud));
    }
  }
  if (status != kStatusOk) return -1;
  host_.SetStatusText(0, MessageText(kIdOnline));
  host_.EnableAction(CycleAction::MacFile, true);
  host_.EnableAction(CycleAction::ComTest, true);
  return ACQ_WAIT_START;
}

int TAcquisitionCycle::StateWaitStart(int) {
  if (machine_.Entered()) {
    ShowStep(ACQ_WAIT_START, kIdWaitingStart);
    host_.EnableAction(CycleAction::Acquire, true);
    host_.SetFooterText("");
    if (env_.AutoProcess && FirstWaitStart) host_.SetAcquireChecked(true);
    FirstWaitStart = false;
  }
  if (!host_.AcquireChecked()) return -1;
  TPlcRequests* port = host_.ReadyPort();
  if (port == nullptr || port->Probe(env_.Station) != kStatusOk) return ACQ_ONLINE;
  host_.EnableAction(CycleAction::MacFile, false);
  host_.EnableAction(CycleAction::ComTest, false);
  host_.EnableAction(CycleAction::MoveData, false);
  FifoIndex = 0;
  DataFileName.clear();
  return ACQ_FIFO_INFO;
}

int TAcquisitionCycle::StateFifoInfo(int) {
  if (machine_.Entered()) ShowStep(ACQ_FIFO_INFO, kIdGettingSetup);
  TPlcRequests* port = host_.ReadyPort();
  int count = 0;
  std::unique_ptr<TPlcFifoInterface> fifos;
  if (port != nullptr) {
    fifos = std::make_unique<TPlcFifoInterface>(*port, env_.Station);
    count = fifos->FifoCount();
    // A descriptor that was read but refused is worth a line; a failed read is not.
    if (fifos->Status() == kFifoBadCount || fifos->Status() == kFifoShortDescriptor) LogStatus(fifos->Status());
  }
  if (FifoIndex < count) {
    fifos->SetFileName(DataFileName);
    StatusCode status = fifos->GetFifoFileSpec(FifoIndex, FifoSpecName, ControlWord, FifoSpecMode);
    if (status == kStatusOk) return ACQ_HANDSHAKE;
    if (status == kPlcResourceBusy) return -1;
    LogStatus(status);
    return ACQ_ERROR;
  }
  if (count > 0 && env_.AutoMove) {
    MoveDataToTransfer(DataFolder(), env_.ViewerDir, HandOverMode::Unattended, host_.Memo());
  }
  return ACQ_CYCLE_END;
}

int TAcquisitionCycle::StateFifoHandshake(int) {
  if (machine_.Entered()) ShowStep(ACQ_HANDSHAKE, kIdWaitingData);
  if (!host_.AcquireChecked()) return ACQ_ONLINE;
  if (ControlWord == -1) return ACQ_FIFO_READ;
  TPlcRequests* port = host_.ReadyPort();
  if (auto pending = PendingAcks.find(ControlWord); port != nullptr && pending != PendingAcks.end()) {
    StatusCode status = port->WriteIntMemories(env_.Station, ControlWord, 1, &pending->second);
    if (status != kStatusOk) {
      LogStatus(status);
      return ACQ_ERROR;
    }
    PendingAcks.erase(pending);
    return -1;
  }
  std::int16_t value = 0;
  StatusCode status = port == nullptr ? kStatusUnspecified : port->ReadIntMemories(env_.Station, ControlWord, 1, &value);
  if (status == kStatusOk) {
    int answer = value;
    if (value <= kControlRequestStart) {
      answer = kControlAnswerStart;
    } else if (value == kControlAskFifo) {
      if (FifoIndex <= kLastFifoWithAnswer) answer = -(FifoIndex + 1);
    } else if (value >= -4 && value <= -1) {
      return ACQ_FIFO_READ;
    }
    if (answer == value) return -1;
    const auto word = static_cast<std::int16_t>(answer);
    status = port->WriteIntMemories(env_.Station, ControlWord, 1, &word);
    if (status == kStatusOk) return -1;
  }
  LogStatus(status);
  return ACQ_ERROR;
}

int TAcquisitionCycle::StateFifoRead(int) {
  if (machine_.Entered()) ShowStep(ACQ_FIFO_READ, kIdAcquisition);
  TPlcRequests* port = host_.ReadyPort();
  FifoBytes = 0;
  LogEvent(FormatMessageText(kIdProcessingFifo, {std::to_string(FifoIndex)}), host_.Memo());
  StatusCode status = kStatusUnspecified;
  std::string written;
  if (port != nullptr) {
    TPlcFifoInterface fifos(*port, env_.Station);
    fifos.SetFileName(DataFileName);
    fifos.OnReadProgress = [this](int bytes) { OnFifoProgress(bytes); };
    fifos.ProcessMessages = [this] { host_.ProcessMessages(); };
    std::string folder = DataFolder();
    status = fifos.ReadFifoToFile(FifoIndex, folder);
    if (KeepsData(status)) {
      written = fifos.FileName();
      LogEvent(FormatMessageText(kIdFileWritten, {folder}), host_.Memo());
    }
    DataFileName = fifos.FileName();
  }
  // The acknowledgement: 0 only for data that is on the disk, 1 when nothing was kept.
  StatusCode ack = kStatusOk;
  if (ControlWord != -1) {
    const std::int16_t word = KeepsData(status) ? kControlCopied : kControlFailed;
    // The port may have gone while the read pumped messages.
    port = host_.ReadyPort();
    ack = port == nullptr ? kStatusUnspecified : port->WriteIntMemories(env_.Station, ControlWord, 1, &word);
    if (ack != kStatusOk) PendingAcks[ControlWord] = word;
  }
  if (status == kStatusOk && env_.GenCsv) {
    const std::string csv = CsvCopyPath(written);
    if (ExportCsv(written, csv, env_.CsvSep) == kStatusOk)
      LogEvent(FormatMessageText(kIdCsvWritten, {std::filesystem::path(csv).filename().string()}), host_.Memo());
  }
  if (status != kStatusOk) LogStatus(status);
  if (ack != kStatusOk) LogStatus(ack);
  ++FifoIndex;
  return status != kStatusOk || ack != kStatusOk ? ACQ_ERROR : ACQ_FIFO_INFO;
}

int TAcquisitionCycle::StateCycleEnd(int) {
  const bool entered = machine_.Entered();
  if (entered) ShowStep(ACQ_CYCLE_END, kIdConcluded);
  if (!host_.AcquireChecked()) return ACQ_ONLINE;
  if (!env_.AutoCycle) return -1;
  if (entered) {
    ShowStep(ACQ_CYCLE_END, kIdTimingNewCycle);
    CycleCountdown = env_.AutoCycleTmo;
    return -1;
  }
  return CycleCountdown-- == 1 ? ACQ_ONLINE : -1;
}

int TAcquisitionCycle::StateError(int) {
  if (machine_.Entered()) ShowStep(ACQ_ERROR, kIdConcluded);
  return host_.AcquireChecked() ? -1 : ACQ_ONLINE;
}

int InstallAcquisitionStates(TStateMachine& machine, TAcquisitionCycle& cycle) {
  const struct {
    int state;
    int (TAcquisitionCycle::*handler)(int);
  } handlers[] = {{ACQ_ONLINE, &TAcquisitionCycle::StateOnline},     {ACQ_WAIT_START, &TAcquisitionCycle::StateWaitStart},
                  {ACQ_FIFO_INFO, &TAcquisitionCycle::StateFifoInfo}, {ACQ_HANDSHAKE, &TAcquisitionCycle::StateFifoHandshake},
                  {ACQ_FIFO_READ, &TAcquisitionCycle::StateFifoRead}, {ACQ_CYCLE_END, &TAcquisitionCycle::StateCycleEnd},
                  {ACQ_ERROR, &TAcquisitionCycle::StateError}};
  for (const auto& h : handlers) {
    int status = machine.SetHandler(h.state, [&cycle, fn = h.handler](int previous) { return (cycle.*fn)(previous); });
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace extractor
