#include "extractor/core/acquisition_cycle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "extractor/core/acquisition_states.h"
#include "extractor/core/fifo_spill.h"
#include "extractor/plc/plc_fifo_interface.h"
#include "extractor/plc/plc_status.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/system_info.h"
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
constexpr int kIdCutBack = 40440;
constexpr int kIdSettled = 40441;
constexpr int kIdTakenBack = 40442;
constexpr int kIdAckRecordUnreadable = 40443;
constexpr int kIdAckRecordNotRead = 40451;
constexpr int kIdParked = 40444;
constexpr int kIdHeld = 40445;
constexpr int kIdCycleEndsOnFailure = 40450;
constexpr int kIdKeptForNextStart = 40446;
constexpr int kIdHeldLost = 40447;
constexpr int kIdNameTaken = 40460;
constexpr int kIdDroppedLostReply = 40448;
constexpr int kIdDroppedUnchecked = 40449;

constexpr int kFirstBaud = 9600;
constexpr int kLastBaud = 38400;
constexpr int kOnlineDelayTicks = 15;
constexpr int kLastFifoWithAnswer = 3;

// `held`, with no records to write before its tail, as `settled` leaves it: the records to
// write, then the new tail. Where only bytes at the front go, the spill keeps what it holds
// after them; else it holds the bytes in another order and is written anew (TFifoSpill::Keep).
void TakeSettlement(HeldCopy& held, const TailSettlement& settled) {
  std::vector<std::uint8_t>& data = held.copy.data;
  const std::size_t recordBytes = settled.RecordBytes();
  const std::size_t front = settled.records.empty() ? settled.rest : settled.records.front().first;
  if (settled.records.size() <= 1 && front + recordBytes == settled.rest) {
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(front));
    held.spillSkip += front;
    held.spilled = held.spilled > front ? held.spilled - front : 0;
  } else {
    std::vector<std::uint8_t> kept;
    kept.reserve(recordBytes + data.size() - settled.rest);
    for (const auto& span : settled.records)
      kept.insert(kept.end(), data.begin() + static_cast<std::ptrdiff_t>(span.first),
                  data.begin() + static_cast<std::ptrdiff_t>(span.second));
    kept.insert(kept.end(), data.begin() + static_cast<std::ptrdiff_t>(settled.rest), data.end());
    data = std::move(kept);
    held.spilled = 0;
  }
  held.records = recordBytes;
  held.gaps = settled.gaps;
}

bool CopyOpen(int controlWord) { return controlWord >= -4 && controlWord <= -1; }
std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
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
      host_.Operator().Tell(f.failure);
      LogEvent(MessageText(f.failure), nullptr);
    }
  }
  FreshCsvCopies.Clear();
  LeftOverSettled = AckReadFailureTold = false;
  SettleLeftOver();
  if (HasPendingData(DataFolder())) LogEvent(MessageText(kIdPendingData), host_.Memo());
}

// Whatever an earlier run left in flight is settled before anything else touches the files. A
// record of it that cannot be read is neither taken as empty nor written over: nothing is
// settled, told once, and it is read again before each cycle would start.
bool TAcquisitionCycle::SettleLeftOver() {
  if (LeftOverSettled) return true;
  Acks = TAckRecord(DataFolder());
  if (!Acks.Load()) {
    if (const int err = Acks.ReadError(); err != 0) {
      if (!AckReadFailureTold) {
        LogEvent(FormatMessageText(kIdAckRecordNotRead, {DataFolder() + kAckRecordName, platform::SystemErrorText(err)}),
                 host_.Memo());
      }
      AckReadFailureTold = true;
      return false;
    }
    LogEvent(FormatMessageText(kIdAckRecordUnreadable, {kAckRecordName}), host_.Memo());
  }
  for (const std::string& path : Acks.Recover())
    LogEvent(FormatMessageText(kIdTakenBack, {FileNameOf(path)}), host_.Memo());
  // A separated-text copy cut short by a kill; the copy is written anew with the next one.
  platform::RemoveAbandonedTempFiles(DataFolder(), ".csv");
  LoadSpills();
  LeftOverSettled = true;
  return true;
}

// What a run left in the spill files of FIFOs without control word is held, to be written
// before those FIFOs are read. A read that was under way ends there, its reply lost when a
// request was in flight.
void TAcquisitionCycle::LoadSpills() {
  const std::string rewriteLeftOver = "." + std::string(kFifoSpillPrefix);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(DataFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string path = it->path().string();
    if (name.compare(0, rewriteLeftOver.size(), rewriteLeftOver) == 0 && platform::FileExists(path)) {
      platform::DeleteFile(path);
      continue;
    }
    const int fifo = FifoOfSpillName(name);
    HeldCopy held;
    // A spill that cannot be read stays where it is: nothing of it is lost by this run.
    if (fifo < 0 || !TFifoSpill::Load(path, held)) continue;
    if (held.reading) {
      const FifoReadEnd cut = held.asking ? FifoReadEnd::Cut : FifoReadEnd::Stopped;
      const TailSettlement settled = SettleTail(held.copy.data.size(), held.gaps, held.copy.header.recordSize, cut,
                                                ReplyInFlight(held.asked), SIZE_MAX);
      LogDropped(fifo, settled);
      TakeSettlement(held, settled);
      held.reading = held.asking = false;
      held.asked = 0;
    }
    TFifoSpill::Keep(path, held);
    ReadPositionKnown.insert(fifo);
    if (!held.copy.data.empty())
      LogEvent(FormatMessageText(kIdHeld, {std::to_string(fifo), std::to_string(held.copy.data.size())}), host_.Memo());
    if (!held.Empty()) HeldCopies[fifo] = std::move(held);
  }
}

// Bytes of a FIFO without control word that could not be placed in whole records, dropped.
void TAcquisitionCycle::LogDropped(int fifo, const TailSettlement& settled) {
  const struct {
    std::size_t bytes;
    int id;
  } drops[] = {{settled.droppedCut, kIdDroppedLostReply}, {settled.droppedUnchecked, kIdDroppedUnchecked}};
  for (const auto& d : drops) {
    if (d.bytes > 0) LogEvent(FormatMessageText(d.id, {std::to_string(fifo), std::to_string(d.bytes)}), host_.Memo());
  }
}

void TAcquisitionCycle::Finish() {
  TPlcFifoFile file;
  for (auto held = HeldCopies.begin(); held != HeldCopies.end();) {
    const int fifo = held->first;
    HeldCopy& h = held->second;
    const std::string spill = FifoSpillPath(DataFolder(), fifo);
    // A file waiting to be handed over is not replaced: no hand-over is started at the end.
    if (h.records > 0 && !ReplacesWaitingFile(h.copy) && WriteHeldRecords(fifo, h, file) == kStatusOk) {
      LogEvent(FormatMessageText(kIdFileWritten, {FileNameOf(h.copy.path)}), host_.Memo());
      // Nobody is asked anything while the program ends.
      unattended_.SetMemo(host_.Memo());
      WriteCsvCopy(h.copy.path, unattended_);
    }
    TFifoSpill::Keep(spill, h);
    if (h.Empty()) {
      held = HeldCopies.erase(held);
      continue;
    }
    const std::size_t recordSize = h.copy.header.recordSize;
    const std::size_t kept = std::min(h.spilled, h.records) / recordSize;
    const std::size_t lost = h.records / recordSize - kept;
    if (kept > 0) LogEvent(FormatMessageText(kIdKeptForNextStart, {std::to_string(fifo), std::to_string(kept)}), host_.Memo());
    if (lost > 0) LogEvent(FormatMessageText(kIdHeldLost, {std::to_string(fifo), std::to_string(lost)}), host_.Memo());
    ++held;
  }
}

// The separated-text copy of the data file `path` when the settings ask for one; `op` is told
// what fails.
void TAcquisitionCycle::WriteCsvCopy(const std::string& path, OperatorPort& op) {
  if (!env_.GenCsv) return;
  const std::string csv = CsvCopyPath(path);
  if (ExportCsvTellingOnce(path, csv, env_.CsvSep, op, FreshCsvCopies) != kStatusOk) return;
  FreshCsvCopies.Made(path, env_.CsvSep);
  LogEvent(FormatMessageText(kIdCsvWritten, {FileNameOf(csv)}), host_.Memo());
}

HandOverCsv TAcquisitionCycle::CsvCopies() { return HandOverCsv{env_.GenCsv, env_.CsvSep, &FreshCsvCopies}; }

void TAcquisitionCycle::HandOver() {
  MoveDataToTransfer(DataFolder(), env_.ViewerDir, host_.Operator(), HandOverMode::Unattended, host_.Memo(), CsvCopies());
}

OperatorPort& TAcquisitionCycle::CycleOperator() {
  if (!env_.AutoProcess && !env_.AutoCycle) return host_.Operator();
  unattended_.SetMemo(host_.Memo());
  return unattended_;
}

void TAcquisitionCycle::ShowStep(int step, int id) { ShowStep(step, MessageText(id)); }

void TAcquisitionCycle::ShowStep(int step, const std::string& text) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", step + 1);
  host_.SetStatusText(2, FormatMessageText(kIdStepFormat, {number}));
  LogToMemo(text, host_.Memo());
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
    if (machine_.Entered()) {
      // What is wrong with the port when its opening said so.
      const std::string failure = host_.PortFailure();
      if (failure.empty()) ShowStep(ACQ_ONLINE, kIdInvalidPort);
      else ShowStep(ACQ_ONLINE, failure);
    }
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
  if (!SettleLeftOver()) return -1;
  host_.EnableAction(CycleAction::MacFile, false);
  host_.EnableAction(CycleAction::ComTest, false);
  host_.EnableAction(CycleAction::MoveData, false);
  FifoIndex = 0;
  DataFileName.clear();
  // Files an earlier run could not hand over go before any FIFO is read.
  if (env_.AutoMove && !StartHandOverDone && HasPendingData(DataFolder())) HandOver();
  StartHandOverDone = true;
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
    return FifoFailed();
  }
  return count > 0 ? EndCycle() : ACQ_CYCLE_END;
}

// The end of the FIFO list: the data files are handed over when that is set.
int TAcquisitionCycle::EndCycle() {
  if (env_.AutoMove) HandOver();
  return ACQ_CYCLE_END;
}

int TAcquisitionCycle::StateFifoHandshake(int) {
  if (machine_.Entered()) ShowStep(ACQ_HANDSHAKE, kIdWaitingData);
  if (!host_.AcquireChecked()) return ACQ_ONLINE;
  if (ControlWord == -1) return ACQ_FIFO_READ;
  TPlcRequests* port = host_.ReadyPort();
  std::int16_t value = 0;
  StatusCode status = port == nullptr ? kStatusUnspecified : port->ReadIntMemories(env_.Station, ControlWord, 1, &value);
  if (status != kStatusOk) {
    LogStatus(status);
    return FifoFailed();
  }
  // The controller took the last copy and asks for nothing: failures before it are history.
  if (value == kControlCopied) FailedCycles.erase(FifoIndex);
  const std::pair<int, int> copy(env_.Station, ControlWord);
  const AckEntry* entry = Acks.Find(env_.Station, ControlWord);
  // Whatever was open there before is closed: a copy opened there from now on starts afresh.
  if (value == kControlCopied || value == kControlFailed) ClosedCopies.insert(copy);
  int answer = value;
  if (CopyOpen(value)) {
    // Ours, or one the controller opened itself after the last copy there was closed.
    if (entry == nullptr && ClosedCopies.erase(copy) != 0) OpenedCopies.insert(copy);
    if (entry == nullptr && OpenedCopies.count(copy) != 0) return ACQ_FIFO_READ;
    // Opened by an earlier run, or read already: never read on from the middle of it.
    answer = entry != nullptr && entry->state == AckState::OnDisk ? kControlCopied : kControlFailed;
    LogEvent(FormatMessageText(kIdSettled, {std::to_string(FifoIndex), std::to_string(answer)}), host_.Memo());
  } else {
    // The controller has gone on: the acknowledgement in the record reached it.
    if (entry != nullptr) Acks.Remove(env_.Station, ControlWord);
    if (value <= kControlRequestStart) {
      answer = kControlAnswerStart;
    } else if (value == kControlAskFifo && FifoIndex <= kLastFifoWithAnswer) {
      // A copy is opened only while the record on the disk holds no stale entry that a crash
      // could take for this copy's.
      if (status = Acks.Synced(); status != kStatusOk) {
        LogStatus(status);
        return FifoFailed();
      }
      answer = -(FifoIndex + 1);
      // Opened before the write: a reply lost on its way back still leaves the copy ours.
      OpenedCopies.insert(copy);
      ClosedCopies.erase(copy);
    }
  }
  if (answer == value) return -1;
  const auto word = static_cast<std::int16_t>(answer);
  status = port->WriteIntMemories(env_.Station, ControlWord, 1, &word);
  if (status != kStatusOk) {
    LogStatus(status);
    return FifoFailed();
  }
  if (CopyOpen(value)) Acks.Remove(env_.Station, ControlWord);
  return -1;
}

// With automatic hand-over a data file waiting in the data folder is handed over before a
// copy would replace it; one that stays there is not replaced (16174).
bool TAcquisitionCycle::ReplacesWaitingFile(const FifoCopy& copy) const {
  return env_.AutoMove && copy.placement == FifoBlockPlacement::Replace && platform::FileExists(copy.path);
}

bool TAcquisitionCycle::MayWrite(const FifoCopy& copy) {
  if (!ReplacesWaitingFile(copy)) return true;
  HandOver();
  return !platform::FileExists(copy.path);
}

// A copy's block written under the acknowledgement record: its intent before the data file is
// touched, OnDisk once the data is synced. A failure leaves the data file as it was and the
// record without the entry; a FIFO without control word leaves no entry either way, and the
// records go from its spill `spill` once the data is safe, before the entry (`held`: the FIFO's
// state in memory, kept in step).
StatusCode TAcquisitionCycle::WriteCopy(const FifoCopy& copy, int controlWord, TPlcFifoFile& file,
                                        const std::string& spill, HeldCopy* held) {
  const auto length = static_cast<std::uint32_t>(copy.data.size());
  AckEntry entry;
  entry.station = env_.Station;
  entry.controlWord = controlWord;
  entry.spill = spill;
  // Its separated-text copy is behind from here on, till it is made again.
  FreshCsvCopies.Changed(copy.path);
  StatusCode status = file.PlanFifoBlock(copy.path, copy.header, length, copy.placement, entry.write);
  if (status != kStatusOk) return status;
  // A new file is nothing until it takes its name: only an append needs its intent.
  if (entry.write.stagePath.empty() && Acks.Put(entry) != kStatusOk) {
    Acks.Remove(entry.station, controlWord);
    return kFifoWriteFailed;
  }
  status = file.StageFifoBlock(entry.write, copy.header, copy.data.data(), length);
  if (status == kStatusOk) {
    platform::FaultPoint("data-synced");
    entry.state = AckState::OnDisk;
    status = Acks.Put(entry);
    if (status == kStatusOk) {
      platform::FaultPoint("on-disk");
      status = file.CommitFifoBlock(entry.write);
    }
    if (status != kStatusOk) TPlcFifoFile::UndoFifoBlock(entry.write);
  }
  if (status == kStatusOk) platform::FaultPoint("committed");
  if (status == kStatusOk && !spill.empty()) TFifoSpill::Written(spill, held);
  if (status != kStatusOk || controlWord == -1) Acks.Remove(entry.station, controlWord);
  return status;
}

// The records held for FIFO `fifo` written; its tail stays held. On a failure the spill is
// given what it misses, if the disk that refuses the data file takes it.
StatusCode TAcquisitionCycle::WriteHeldRecords(int fifo, HeldCopy& held, TPlcFifoFile& file) {
  const std::string spill = FifoSpillPath(DataFolder(), fifo);
  FifoCopy records = held.copy;
  records.data.resize(held.records);
  const StatusCode st = WriteCopy(records, -1, file, spill, &held);
  if (st == kStatusOk) {
    held.copy.data.erase(held.copy.data.begin(), held.copy.data.begin() + static_cast<std::ptrdiff_t>(held.records));
    held.records = 0;
  }
  if (held.spilled < held.copy.data.size()) TFifoSpill::Keep(spill, held);
  return st;
}

// The records held for FIFO `fifo`, written before that FIFO is read again.
StatusCode TAcquisitionCycle::WriteHeldCopy(int fifo, TPlcFifoFile& file) {
  const auto held = HeldCopies.find(fifo);
  if (held == HeldCopies.end() || held->second.records == 0) return kStatusOk;
  HeldCopy& h = held->second;
  StatusCode st = kFifoFileExists;
  if (MayWrite(h.copy)) st = WriteHeldRecords(fifo, h, file);
  else if (h.spilled < h.copy.data.size()) TFifoSpill::Keep(FifoSpillPath(DataFolder(), fifo), h);
  if (st != kStatusOk) return st;
  LogEvent(FormatMessageText(kIdFileWritten, {FileNameOf(h.copy.path)}), host_.Memo());
  WriteCsvCopy(h.copy.path, CycleOperator());
  if (h.Empty()) HeldCopies.erase(held);
  return kStatusOk;
}

// Reads FIFO FifoIndex and writes what is to be kept; `written` names the data file written.
StatusCode TAcquisitionCycle::CopyFifo(TPlcRequests& port, std::string& written) {
  TPlcFifoInterface fifos(port, env_.Station);
  fifos.SetFileName(DataFileName);
  fifos.OnReadProgress = [this](int bytes) { OnFifoProgress(bytes); };
  fifos.ProcessMessages = [this] { host_.ProcessMessages(); };
  fifos.CsvCopies = env_.GenCsv;
  if (StatusCode st = WriteHeldCopy(FifoIndex, fifos); st != kStatusOk) return st;
  FifoCopy copy;
  StatusCode status = fifos.PrepareFifoCopy(FifoIndex, DataFolder(), copy);
  if (!copy.takenName.empty())
    LogEvent(FormatMessageText(kIdNameTaken, {std::to_string(FifoIndex), copy.takenName, FileNameOf(copy.path)}),
             host_.Memo());
  if (copy.cutBytes > 0)
    LogEvent(FormatMessageText(kIdCutBack, {FileNameOf(copy.path), std::to_string(copy.cutBytes)}), host_.Memo());
  if (status == kStatusOk && !MayWrite(copy)) status = kFifoFileExists;
  if (status != kStatusOk) return status;
  // Read as the handshake found the FIFO: with or without control word.
  copy.controlWord = ControlWord;
  if (ControlWord == -1) return CopyWithoutControlWord(fifos, copy, written);
  // With a control word nothing of a failed read is kept: the controller delivers it again.
  if (StatusCode read = fifos.ReadFifoData(FifoIndex, copy); read != kStatusOk) return read;
  // A FIFO holds whole records: a copy that is none holds bytes that are not the FIFO's (a reply
  // to another request, say) or lacks some, and is failed like a read.
  if (copy.data.size() % copy.header.recordSize != 0) return kFifoMisaligned;
  // A FIFO that delivered nothing leaves no data file without records.
  if (copy.data.empty()) return kStatusOk;
  const StatusCode write = WriteCopy(copy, ControlWord, fifos);
  DataFileName = fifos.FileName();
  if (write != kStatusOk) return write;
  written = copy.path;
  return kStatusOk;
}

// A FIFO without control word: each reply is gone from the controller once answered, so it goes
// into the spill before the next request, and a reply the spill does not take ends the read.
// The read begins with the FIFO's tail; what it ends with is settled (SettleTail): the whole
// records written as one block, the rest held on as the tail, the bytes that cannot be placed
// dropped and logged.
StatusCode TAcquisitionCycle::CopyWithoutControlWord(TPlcFifoInterface& fifos, FifoCopy& copy, std::string& written) {
  const int fifo = FifoIndex;
  const std::size_t recordSize = copy.header.recordSize;
  const std::string spillPath = FifoSpillPath(DataFolder(), fifo);
  // Before a FIFO's first read its read position is not known for sure (see ReadPositionKnown):
  // without a spill it is taken to lie on a boundary, the controller holding whole records and
  // this program reading to its end, until the FIFO's end checks it; a spill this run could not
  // read may say otherwise.
  const std::vector<TailGap> unknownStart{TailGap{0, TailGap::Kind::Unknown, 0}};
  std::vector<TailGap> gaps;
  if (ReadPositionKnown.count(fifo) == 0 && recordSize > kFifoChunk)
    gaps = {TailGap{0, platform::FileExists(spillPath) ? TailGap::Kind::Unknown : TailGap::Kind::Boundary, 0}};
  if (const auto held = HeldCopies.find(fifo); held != HeldCopies.end()) {
    const HeldCopy& h = held->second;
    gaps = h.gaps;
    if (EncodeFifoRecordHeader(h.copy.header) == EncodeFifoRecordHeader(copy.header)) {
      copy.data = h.copy.data;
    } else {
      // Records of another description: the tail is no piece of the records this copy reads.
      TailSettlement gone;
      gone.droppedUnchecked = h.copy.data.size();
      LogDropped(fifo, gone);
      gaps = recordSize > kFifoChunk ? unknownStart : std::vector<TailGap>{};
    }
  }
  copy.held = copy.data.size();
  TFifoSpill spill(spillPath, copy, gaps);
  spill.Begin();
  fifos.OnRequest = [&spill](std::size_t length) { return spill.Asking(length); };
  fifos.OnData = [&spill](const std::uint8_t* bytes, std::size_t count) {
    if (!spill.Add(bytes, count)) return false;
    platform::FaultPoint("spilled");
    return true;
  };
  const StatusCode read = fifos.ReadFifoData(fifo, copy);
  spill.Close();
  ReadPositionKnown.insert(fifo);
  // A failed request lost its reply where one came spoiled, nothing where the controller answered
  // with its own status; with no reply at all either.
  FifoReadEnd end = copy.reachedEnd ? FifoReadEnd::FifoEnd : FifoReadEnd::Stopped;
  if (read != kStatusOk) end = copy.seen == FifoRequestSeen::StationStatus ? FifoReadEnd::Stopped : FifoReadEnd::Cut;
  const TailGap cut = copy.seen == FifoRequestSeen::SpoiledReply ? ReplyLost(copy.asked) : ReplyInFlight(copy.asked);
  const TailSettlement settled = SettleTail(copy.data.size(), gaps, recordSize, end, cut, fifos.FifoCapacity(fifo));
  LogDropped(fifo, settled);
  HeldCopy held;
  held.copy = std::move(copy);
  // The spill holds the tail held before the read and the replies after it.
  held.spillSkip = spill.Skip();
  held.spilled = spill.Spilled();
  TakeSettlement(held, settled);
  TFifoSpill::Keep(spillPath, held);
  StatusCode write = kStatusOk;
  if (held.records > 0) {
    write = WriteHeldRecords(fifo, held, fifos);
    if (write == kStatusOk) {
      written = held.copy.path;
      DataFileName = fifos.FileName();
    } else {
      LogEvent(FormatMessageText(kIdHeld, {std::to_string(fifo), std::to_string(held.copy.data.size())}), host_.Memo());
    }
  }
  if (held.Empty()) HeldCopies.erase(fifo);
  else HeldCopies[fifo] = std::move(held);
  if (write != kStatusOk) platform::FaultPoint("held");
  return read != kStatusOk ? read : write;
}

int TAcquisitionCycle::StateFifoRead(int) {
  if (machine_.Entered()) ShowStep(ACQ_FIFO_READ, kIdAcquisition);
  TPlcRequests* port = host_.ReadyPort();
  FifoBytes = 0;
  LogEvent(FormatMessageText(kIdProcessingFifo, {std::to_string(FifoIndex)}), host_.Memo());
  // Whatever comes of this read, the copy is not read on afterwards.
  OpenedCopies.erase({env_.Station, ControlWord});
  ClosedCopies.erase({env_.Station, ControlWord});
  std::string written;
  const StatusCode status = port == nullptr ? kStatusUnspecified : CopyFifo(*port, written);
  if (!written.empty()) {
    LogEvent(FormatMessageText(kIdFileWritten, {FileNameOf(written)}), host_.Memo());
    platform::FaultPoint("file-logged");
  }
  // The acknowledgement: 0 only for data that is on the disk, 1 when nothing was kept.
  StatusCode ack = kStatusOk;
  if (ControlWord != -1) {
    const std::int16_t word = status == kStatusOk ? kControlCopied : kControlFailed;
    // The port may have gone while the read pumped messages.
    port = host_.ReadyPort();
    ack = port == nullptr ? kStatusUnspecified : port->WriteIntMemories(env_.Station, ControlWord, 1, &word);
    if (ack == kStatusOk) {
      platform::FaultPoint("acknowledged");
      Acks.Remove(env_.Station, ControlWord);
    }
  }
  if (status == kStatusOk && !written.empty()) WriteCsvCopy(written, CycleOperator());
  if (status != kStatusOk) LogStatus(status);
  if (ack != kStatusOk) LogStatus(ack);
  if (status == kStatusOk && ack == kStatusOk) {
    FailedEnds = 0;
    FailedCycles.erase(FifoIndex++);
    return ACQ_FIFO_INFO;
  }
  return FifoFailed();
}

// A step of FIFO FifoIndex failed (its file specification, control word or copy): the cycle goes
// on with the next FIFO and tries this one again in the next cycle. A FIFO that keeps failing
// parks the cycle for the operator; with the automatic cycle nobody may be there, so the cycle
// ends instead and a new one starts after a wait that grows while the failures go on.
int TAcquisitionCycle::FifoFailed() {
  const int fifo = FifoIndex++;
  if (++FailedCycles[fifo] < kFifoFailuresToPark) return ACQ_FIFO_INFO;
  FailedCycles.erase(fifo);
  if (env_.AutoCycle) {
    ++FailedEnds;
    EndedOnFailure = true;
    LogEvent(FormatMessageText(kIdCycleEndsOnFailure, {std::to_string(fifo), std::to_string(kFifoFailuresToPark),
                                                       std::to_string(RetryWait())}),
             host_.Memo());
    return EndCycle();
  }
  LogEvent(FormatMessageText(kIdParked, {std::to_string(fifo), std::to_string(kFifoFailuresToPark)}), host_.Memo());
  return ACQ_ERROR;
}

int TAcquisitionCycle::StateCycleEnd(int) {
  const bool entered = machine_.Entered();
  if (entered) ShowStep(ACQ_CYCLE_END, kIdConcluded);
  if (!host_.AcquireChecked()) return ACQ_ONLINE;
  if (!env_.AutoCycle) return -1;
  if (entered) {
    // After failures the status bar shows the error state's number while the wait runs.
    ShowStep(EndedOnFailure ? ACQ_ERROR : ACQ_CYCLE_END, kIdTimingNewCycle);
    CycleCountdown = EndedOnFailure ? RetryWait() : env_.AutoCycleTmo;
    EndedOnFailure = false;
    return -1;
  }
  return CycleCountdown-- == 1 ? ACQ_ONLINE : -1;
}

// The wait after a cycle that ended on failures: the automatic cycle's period, doubled for
// every such end in a row, but no longer than kLongestRetryWait unless the period is.
int TAcquisitionCycle::RetryWait() const {
  const int period = std::max(env_.AutoCycleTmo, 1);
  const int doublings = std::min(std::max(FailedEnds - 1, 0), 16);
  const long long wait = static_cast<long long>(period) << doublings;
  return std::max(env_.AutoCycleTmo, static_cast<int>(std::min<long long>(wait, kLongestRetryWait)));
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
