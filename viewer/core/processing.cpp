#include "viewer/core/processing.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <tuple>

#include "datafile/plc_fifo_file_reader.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "shared/catalog_messages.h"
#include "viewer/calc/calc_status.h"
#include "viewer/calc/start_cell.h"
#include "viewer/core/collect_claim.h"
#include "viewer/core/settings_keys.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

// Catalog ids used only here (resources/viewer/processing.txt).
constexpr int kIdStepFormat = 45201;
constexpr int kIdStepValidating = 45210;
constexpr int kIdStepSearching = 45211;
constexpr int kIdStepProcessing = 45212;
constexpr int kIdStepDone = 45213;
constexpr int kIdCollectMissingLine = 45230;
constexpr int kIdProcessingFile = 45231;
constexpr int kIdFileFailedLine = 45232;
constexpr int kIdMoveFailed = 45233;
constexpr int kIdPassSucceeded = 45234;
constexpr int kIdPassFailed = 45235;
constexpr int kIdPassEnded = 45236;
constexpr int kIdDataDirMissing = 45237;
constexpr int kIdBlockContinues = 45242;
constexpr int kIdFilingFailed = 45243;
constexpr int kIdFilesFailed = 45244;
constexpr int kIdDeleteFailed = 45246;
constexpr int kIdCollectedNotDeleted = 45247;
constexpr int kIdClaimWaits = 45248;
constexpr int kIdCopyNotConfirmed = 45249;
constexpr int kIdMessagerNotStarted = 45250;
constexpr int kIdMessagerMissing = 45251;
constexpr int kIdSendingFiles = 45252;
constexpr int kIdCopyFailedLine = 45253;
constexpr int kIdCopyFailedBox = 45254;
constexpr int kIdNoSpreadsheetProgram = 45255;
constexpr int kIdClaimNotSeen = 45257;
constexpr int kIdRecordNotRead = 45258;
constexpr int kIdLeftForNextRun = 45259;

constexpr int kStateValidate = 0;
constexpr int kStateSearch = 1;
constexpr int kStateProcess = 2;
constexpr int kStateDone = 3;
constexpr int kSearchPeriodMs = 15000;

const char* const kMessagerProgram = "K7TMessager";
const char* const kNoSpreadsheetCaption = "K7T";
const char* const kReportExtension = ".XLS";

// The catalog text of `id` with its printf conversions filled in. The formats are the
// program's own catalog texts; outside texts (file names) only ever go in as arguments.
template <class... Args>
std::string Formatted(int id, Args... args) {
  const std::string format = MessageText(id);
  int size = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (size <= 0) return format;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

std::string FileNamePart(const std::string& path) { return fs::path(path).filename().string(); }

// "A.XLS" for the data file "A.DAT".
std::string ReportNameOf(const std::string& dataFile) { return fs::path(dataFile).stem().string() + kReportExtension; }

std::string WithSeparator(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

TViewerProcessing::TViewerProcessing(TGlobEnv& env, TStateMachine& machine, LogMemo* memo, ProcessingHooks hooks,
                                     std::unique_ptr<ReportWriter> writer)
    : env_(env),
      machine_(machine),
      memo_(memo),
      hooks_(std::move(hooks)),
      unattended_(memo),
      writer_(std::move(writer)) {}

TViewerProcessing::~TViewerProcessing() {
  try {
    if (writer_) writer_->EndPass();
  } catch (...) {
  }
}

int TViewerProcessing::AddStates() {
  struct Row {
    int index;
    int periodMs;
    const char* name;
    StatusCode (TViewerProcessing::*handler)(int, int&);
  };
  const Row rows[] = {
      {kStateValidate, 0, "STATE_00", &TViewerProcessing::ValidateEnvironment},
      {kStateSearch, kSearchPeriodMs, "STATE_01", &TViewerProcessing::SearchAndTransfer},
      {kStateProcess, 0, "STATE_02", &TViewerProcessing::ProcessCollectedFiles},
      {kStateDone, 0, "STATE_03", &TViewerProcessing::CycleDone},
  };
  for (const Row& row : rows) {
    auto handler = row.handler;
    int status = machine_.AddState(row.index, row.periodMs, row.name,
                                   [this, handler](int state, int& next) { return (this->*handler)(state, next); });
    if (status != 0) return status;
  }
  return 0;
}

OperatorPort& TViewerProcessing::Operator() {
  // A box would stop the unattended passes.
  if (env_.ServiceMode || hooks_.attendedOperator == nullptr) return unattended_;
  return *hooks_.attendedOperator;
}

void TViewerProcessing::ShowStep(int step, int id) {
  if (hooks_.showStep) hooks_.showStep(Formatted(kIdStepFormat, step + 1), MessageText(id));
}

const char* TViewerProcessing::MissingFolderSetting() const {
  namespace key = settings_key;
  const std::pair<const std::string*, const char*> folders[] = {
      {&env_.SearchFolder, key::kSearchFolder}, {&env_.DataDir, key::kDataDir}, {&env_.ReportDir, key::kReportDir},
      {&env_.ErrDir, key::kErrDir},             {&env_.BackDir, key::kBackDir},
  };
  for (const auto& [folder, name] : folders) {
    if (folder->empty()) return name;
  }
  return nullptr;
}

StatusCode TViewerProcessing::ValidateEnvironment(int, int& next) {
  if (machine_.Entered()) ShowStep(1, kIdStepValidating);
  next = kStateSearch;
  if (const char* setting = MissingFolderSetting()) {
    // Never the root or the current folder in place of a missing setting: nothing runs.
    SetMessageParam(0, setting);
    LogEvent(MessageText(kIdFolderNotSet), memo_);
    SetMessageParam(0, setting);
    Operator().Tell(kIdFolderNotSet);
    return kIdFolderNotSet;
  }
  SettleAtStart();
  if (!platform::DirectoryExists(env_.SearchFolder)) {
    LogToMemo(MessageText(kIdCollectMissingLine), memo_);
    return kIdCollectDirMissing;
  }
  return kStatusOk;
}

StatusCode TViewerProcessing::SearchAndTransfer(int, int& next) {
  if (env_.ServiceMode && !machine_.PeriodElapsed()) return machine_.CurrentStatus();
  if (machine_.Entered()) ShowStep(1, kIdStepSearching);
  if (MissingFolderSetting() != nullptr) {
    next = kStateDone;
    return kIdFolderNotSet;
  }
  StatusCode status = TransferCollectedFiles(env_.SearchFolder, env_.FileType, env_.DataDir);
  if (status == kStatusOk && hooks_.setTrayImage) hooks_.setTrayImage(1);
  next = kStateProcess;
  return status;
}

StatusCode TViewerProcessing::TransferCollectedFiles(const std::string& folder, const std::string& fileType,
                                                     const std::string& destination) {
  const std::string source = WithSeparator(folder);
  const std::string target = WithSeparator(destination);
  collectStatus_ = kStatusOk;
  SettleClaims(target);
  std::vector<std::string> names;
  const int listed = platform::ListFiles(source, fileType, names);
  const std::set<std::string> present(names.begin(), names.end());
  std::vector<std::string> gone;
  for (const auto& entry : undeletable_) {
    if (!present.contains(entry.first)) gone.push_back(entry.first);
  }
  for (const std::string& name : unreadUncollected_) {
    if (!present.contains(name)) gone.push_back(name);
  }
  // A collect folder that cannot be listed says nothing of which files left it.
  if (listed != 0) gone.clear();
  for (const std::string& name : gone) ForgetUndeletable(target, name);
  if (names.empty()) return kIdNoFiles;
  LogToFile(Formatted(kIdSendingFiles, (source + "*." + fileType).c_str()));
  for (const std::string& name : names) {
    const std::string path = source + name;
    // Its record may say it was collected already: it waits till the record can be read.
    if (unreadUncollected_.contains(name)) {
      if (const int err = KnowUncollected(target, name); err != 0) {
        if (collectStatus_ == kStatusOk) collectStatus_ = OsErrorStatus(err);
        continue;
      }
    }
    if (auto known = undeletable_.find(name); known != undeletable_.end()) {
      if (known->second == StampOf(path)) {
        // Collected once already: only its delete is tried again, silently.
        const int err = platform::DeleteFile(path);
        if (err == 0 || err == ENOENT) {
          ForgetUndeletable(target, name);
        } else if (collectStatus_ == kStatusOk) {
          collectStatus_ = OsErrorStatus(err);
        }
        continue;
      }
      ForgetUndeletable(target, name);  // another file under that name
    }
    // A name held by a waiting claim stays its copy's.
    const std::string copy =
        FreeName(target, name, [&target](const std::string& taken) { return NameHeldByClaim(target, taken); });
    if (env_.DelSearchFile) {
      // Claimed: no other collector and no restart takes it again.
      const int err = ClaimCollectedFile(path, copy);
      if (err == 0 || err == ENOENT) continue;
      if (err != EACCES && err != EPERM && err != EROFS) {
        LogEvent(Formatted(kIdCopyFailedLine, name.c_str()) + ": " + platform::SystemErrorText(err), memo_);
        Operator().Tell(kIdCopyFailedBox, {name});
        continue;
      }
      // The collect folder may not be changed: the file is copied, and its delete fails below.
    }
    // The copy is complete and on the disk before the collected file may go.
    if (const int err = platform::CopyFileDurably(path, copy); err != 0) {
      LogEvent(Formatted(kIdCopyFailedLine, name.c_str()) + ": " + platform::SystemErrorText(err), memo_);
      Operator().Tell(kIdCopyFailedBox, {name});
      continue;
    }
    if (!env_.DelSearchFile) continue;
    if (const int err = platform::DeleteFile(path); err != 0 && err != ENOENT) {
      LogEvent(Formatted(kIdCollectedNotDeleted, name.c_str()) + ": " + platform::SystemErrorText(err), memo_);
      // Remembered also across a restart.
      const FileStamp stamp = StampOf(path);
      undeletable_[name] = stamp;
      WriteUncollectedRecord(UncollectedRecordPath(target, name), stamp.size, stamp.changed);
      if (collectStatus_ == kStatusOk) collectStatus_ = OsErrorStatus(err);
    }
  }
  return kStatusOk;
}

StatusCode TViewerProcessing::ProcessCollectedFiles(int, int& next) {
  if (machine_.Entered()) ShowStep(3, kIdStepProcessing);
  next = kStateDone;
  if (Ending()) return kStatusOk;
  if (MissingFolderSetting() != nullptr) return kIdFolderNotSet;
  const std::string folder = WithSeparator(env_.DataDir);
  if (!platform::DirectoryExists(folder)) {
    LogEvent(MessageText(kIdDataDirMissing), memo_);
    Operator().Tell(kIdDataDirMissing);
    if (hooks_.endApplication) hooks_.endApplication();
    return kStatusOk;
  }
  const std::vector<std::string> names = platform::ListFiles(folder, env_.FileType);
  // Records of data files that are gone (filed just before a kill) are forgotten.
  const std::set<std::string> present(names.begin(), names.end());
  for (const std::string& name : RecordedReports(folder)) {
    StatusCode ignored = kStatusOk;
    if (!present.contains(name)) FileReported(folder, name, ignored);
  }
  std::erase_if(heldRecords_, [&present](const auto& entry) { return !present.contains(entry.first); });
  // A collected file that stays in the collect folder fails the pass.
  passStatus_ = collectStatus_;
  const std::set<std::string> unconfirmed = CopiesNotConfirmed(folder);
  std::erase_if(toldUnconfirmed_, [&unconfirmed](const std::string& name) { return !unconfirmed.contains(name); });
  if (names.empty()) return passStatus_;
  if (hooks_.setTrayImage) hooks_.setTrayImage(1);
  if (hooks_.pumpMessages) hooks_.pumpMessages();

  std::vector<DataFileOutcome> processed;
  int failed = 0;
  StatusCode leftOverStatus = kStatusOk;
  for (const std::string& name : names) {
    // A close asked for while the file before was processed: that file was finished.
    if (!processed.empty() && hooks_.pumpMessages) hooks_.pumpMessages();
    if (Ending()) break;
    const std::string path = folder + name;
    if (unconfirmed.contains(name)) {
      // Its claim could still be copied here: reported only once its record says the copy stands.
      if (toldUnconfirmed_.insert(name).second) LogEvent(Formatted(kIdCopyNotConfirmed, name.c_str()), memo_);
      if (leftOverStatus == kStatusOk) leftOverStatus = kIdCopyNotConfirmed;
      continue;
    }
    if (StatusCode status = kStatusOk; !env_.DebugMode && FileReported(folder, name, status)) {
      if (leftOverStatus == kStatusOk) leftOverStatus = status;
      continue;
    }
    LogToMemo(Formatted(kIdProcessingFile, name.c_str()), memo_);
    if (env_.DebugMode) {
      if (hooks_.debugViewFile) hooks_.debugViewFile(path);
      return kStatusOk;
    }
    DataFileOutcome outcome;
    outcome.name = name;
    try {
      outcome.status = ProcessDataFile(path, outcome);
    } catch (...) {
      outcome.status = TStateMachine::kIdStepFailed;
    }
    if (outcome.status != kStatusOk && outcome.reportPath.empty() && Ending()) {
      // The close gave up the office in whichever call it hung (each call names its own failure):
      // the file is not failed, the next run reports it (a faulty file fails there again).
      LogToMemo(Formatted(kIdLeftForNextRun, name.c_str()), memo_);
      break;
    }
    const std::string recordPath = RecordAndPublish(folder, outcome);
    if (outcome.status == kStatusOk && env_.SheetAutoOpen) {
      if (!hooks_.openReport || !hooks_.openReport(outcome.reportPath)) {
        LogEvent(MessageText(kIdNoSpreadsheetProgram), memo_);
        Operator().TellApart(kIdNoSpreadsheetProgram, kNoSpreadsheetCaption);
      }
    }
    if (outcome.status != kStatusOk) {
      std::string why = MessageText(outcome.status);
      if (!outcome.reason.empty()) why += " (" + outcome.reason + ")";
      LogEvent(Formatted(kIdFileFailedLine, why.c_str(), name.c_str()), memo_);
      Operator().Tell(outcome.status);
    }
    StatusCode failure = outcome.status;
    if (const int err = FileDataFile(path, outcome, true); err != 0) {
      // Its report is made: its record stays, so it is only filed again by later passes.
      if (failure == kStatusOk) failure = OsErrorStatus(err);
    } else {
      platform::FaultPoint("data-filed");
      ForgetRecord(name, recordPath);
    }
    if (failure != kStatusOk) {
      ++failed;
      if (passStatus_ == kStatusOk) passStatus_ = failure;
    }
    processed.push_back(std::move(outcome));
  }
  try {
    writer_->EndPass();
  } catch (...) {
  }
  // Left-overs that still cannot be filed keep the pass failed, without saying it again.
  if (passStatus_ == kStatusOk) passStatus_ = leftOverStatus;
  if (processed.empty()) return passStatus_;
  pass_ = std::move(processed);
  if (failed > 0) LogEvent(Formatted(kIdFilesFailed, failed, static_cast<int>(pass_.size())), memo_);
  if (!Ending()) EndOfPass();
  return passStatus_;
}

bool TViewerProcessing::Ending() {
  if (!ending_ && hooks_.closeRequested && hooks_.closeRequested()) ending_ = true;
  return ending_;
}

bool TViewerProcessing::FileReported(const std::string& folder, const std::string& name, StatusCode& status) {
  const std::string path = folder + name;
  const std::string recordPath = ReportRecordPath(folder, name);
  ReportRecord record;
  if (const int err = ReadReportRecord(recordPath, record); err != 0) {
    if (auto held = heldRecords_.find(name); held != heldRecords_.end()) {
      record = held->second;
    } else if (err == ENOENT || err == EBADMSG) {
      return false;
    } else {
      // Its report may stand: the file waits till its record can be read, said once.
      if (toldUnread_.insert(name).second) {
        LogEvent(Formatted(kIdRecordNotRead, recordPath.c_str(), name.c_str(), platform::SystemErrorText(err).c_str()),
                 memo_);
      }
      status = OsErrorStatus(err);
      return true;
    }
  }
  toldUnread_.erase(name);
  // A report saved before a kill takes its name now; one removed before it did is made again.
  const bool lost = !record.stagedPath.empty() && PublishReport(record, recordPath, ReportNameOf(name)) == ENOENT;
  if (lost || !(FileStamp{record.size, record.changed} == StampOf(path))) {
    ForgetRecord(name, recordPath);  // also when another file took that name
    return false;
  }
  DataFileOutcome outcome;
  outcome.name = name;
  outcome.status = record.status;
  outcome.reportPath = record.reportPath;
  // Said once, when it stayed first.
  if (const int err = FileDataFile(path, outcome, false); err != 0) {
    status = OsErrorStatus(err);
    if (auto held = heldRecords_.find(name); held != heldRecords_.end()) held->second = record;
  } else {
    ForgetRecord(name, recordPath);
  }
  return true;
}

std::string TViewerProcessing::RecordAndPublish(const std::string& folder, DataFileOutcome& outcome) {
  // Kept in memory for the run when the data folder refuses it.
  auto keep = [this, &outcome](const std::string& path, const ReportRecord& record) {
    if (WriteReportRecord(path, record) != 0 || heldRecords_.contains(outcome.name)) heldRecords_[outcome.name] = record;
  };
  const std::string recordPath = ReportRecordPath(folder, outcome.name);
  const FileStamp stamp = StampOf(folder + outcome.name);
  ReportRecord record{outcome.status, stamp.size, stamp.changed, outcome.reportPath, outcome.stagedReport};
  keep(recordPath, record);
  platform::FaultPoint("report-recorded");
  if (record.stagedPath.empty()) return recordPath;
  const int err = PublishReport(record, recordPath, ReportNameOf(outcome.name));
  outcome.reportPath = err == 0 ? record.reportPath : std::string();
  outcome.stagedReport.clear();
  if (err != 0) {
    platform::DeleteFile(record.stagedPath);
    if (outcome.status == kStatusOk) {
      outcome.status = kCalcSaveFailed;
      outcome.reason = platform::SystemErrorText(err);
    }
    record = {outcome.status, stamp.size, stamp.changed, {}, {}};
  }
  keep(recordPath, record);
  platform::FaultPoint("report-published");
  return recordPath;
}

int TViewerProcessing::PublishReport(ReportRecord& record, const std::string& recordPath,
                                     const std::string& reportName) {
  if (!platform::FileExists(record.stagedPath)) {
    // Gone: it took its name before a kill, or someone removed it.
    const int err = platform::FileExists(record.reportPath) ? 0 : ENOENT;
    if (err == 0) record.stagedPath.clear();
    return err;
  }
  // The office saved it: on the disk before it takes its name.
  if (const int err = platform::SyncFile(record.stagedPath); err != 0) return err;
  const std::string folder = fs::path(record.reportPath).parent_path().string() + "/";
  int err = EEXIST;
  // A name taken meanwhile by another program gives way to the next free one.
  for (int attempt = 0; err == EEXIST && attempt < 100; ++attempt) {
    if (attempt > 0) {
      record.reportPath = FreeName(folder, reportName);
      WriteReportRecord(recordPath, record);
    }
    err = platform::RenameNoReplace(record.stagedPath, record.reportPath);
  }
  if (err == 0) record.stagedPath.clear();
  return err;
}

void TViewerProcessing::ForgetRecord(const std::string& name, const std::string& recordPath) {
  platform::DeleteFile(recordPath);
  heldRecords_.erase(name);
}

void TViewerProcessing::SettleClaims(const std::string& dataFolder) {
  std::set<std::tuple<std::string, int, int>> waiting;
  for (const WaitingClaim& claim : SettleCollectClaims(dataFolder)) {
    // A claim that stays in the collect folder fails the pass, as an undeletable file does.
    if (claim.reason == WaitingClaim::kNotRemoved && collectStatus_ == kStatusOk) {
      collectStatus_ = OsErrorStatus(claim.error);
    }
    const std::tuple<std::string, int, int> wait{claim.claim, claim.reason, claim.error};
    waiting.insert(wait);
    if (toldWaits_.contains(wait)) continue;  // said when it began to wait so
    const std::string why = claim.error != 0 ? ": " + platform::SystemErrorText(claim.error) : std::string();
    switch (claim.reason) {
      case WaitingClaim::kFolderAway:
        LogEvent(Formatted(kIdClaimWaits, claim.claim.c_str(), claim.target.c_str()), memo_);
        break;
      case WaitingClaim::kCannotLook:
        LogEvent(Formatted(kIdClaimNotSeen, claim.claim.c_str(), claim.target.c_str()) + why, memo_);
        break;
      case WaitingClaim::kCopyFailed:
        LogEvent(Formatted(kIdCopyFailedLine, claim.target.c_str()) + why, memo_);
        break;
      case WaitingClaim::kNotRemoved:
        LogEvent(Formatted(kIdCollectedNotDeleted, claim.claim.c_str()) + why, memo_);
        break;
    }
  }
  toldWaits_ = std::move(waiting);
}

void TViewerProcessing::ForgetUndeletable(const std::string& dataFolder, const std::string& name) {
  undeletable_.erase(name);
  unreadUncollected_.erase(name);
  platform::DeleteFile(UncollectedRecordPath(dataFolder, name));
}

int TViewerProcessing::KnowUncollected(const std::string& dataFolder, const std::string& name) {
  const std::string recordPath = UncollectedRecordPath(dataFolder, name);
  FileStamp stamp;
  const int err = ReadUncollectedRecord(recordPath, stamp.size, stamp.changed);
  if (err != 0 && err != ENOENT && err != EBADMSG) {
    if (unreadUncollected_.insert(name).second) {
      LogEvent(Formatted(kIdRecordNotRead, recordPath.c_str(), name.c_str(), platform::SystemErrorText(err).c_str()),
               memo_);
    }
    return err;
  }
  unreadUncollected_.erase(name);
  if (err == 0) undeletable_[name] = stamp;
  return 0;
}

void TViewerProcessing::SettleAtStart() {
  if (settled_ || MissingFolderSetting() != nullptr) return;
  settled_ = true;
  const std::string dataFolder = WithSeparator(env_.DataDir);
  for (const std::string& name : RecordedUncollected(dataFolder)) KnowUncollected(dataFolder, name);
  // Reports saved before a kill take their names first: the cleaning below would take them.
  for (const std::string& name : RecordedReports(dataFolder)) {
    const std::string recordPath = ReportRecordPath(dataFolder, name);
    ReportRecord record;
    if (ReadReportRecord(recordPath, record) == 0 && !record.stagedPath.empty() &&
        PublishReport(record, recordPath, ReportNameOf(name)) == 0) {
      WriteReportRecord(recordPath, record);
    }
  }
  // Only this program's own temporary files of processes that have ended go: whatever else the
  // folders hold (hidden files of other programs, a writer's file in flight) stays.
  for (const std::string* folder : {&env_.DataDir, &env_.ReportDir, &env_.BackDir, &env_.ErrDir}) {
    platform::RemoveAbandonedTempFiles(WithSeparator(*folder));
  }
}

TViewerProcessing::FileStamp TViewerProcessing::StampOf(const std::string& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = fs::file_size(path, ec);
  if (ec) return {};
  const auto changed = fs::last_write_time(path, ec);
  if (!ec) stamp.changed = changed.time_since_epoch().count();
  return stamp;
}

StatusCode TViewerProcessing::ProcessDataFile(const std::string& path, DataFileOutcome& outcome) {
  TPlcFifoFileReader fifo;
  const std::string templatePath =
      !env_.TemplateFile.empty() && env_.TemplateFile.front() == '/' ? env_.TemplateFile : env_.Dir + env_.TemplateFile;
  const std::string reportName = ReportNameOf(FileNamePart(path));
  const std::string reportFolder = WithSeparator(env_.ReportDir);
  const std::string reportPath = FreeName(reportFolder, reportName);
  // Saved under a hidden name: the report takes its name once a record names it.
  const std::string staged = platform::HiddenTempName(reportFolder, reportName);

  // The data file itself is kept unchanged whatever the answer about a block.
  fifo.SetOperator(&Operator());
  int count = 0;
  TFifoBlockReader blocks;
  StatusCode status = fifo.OpenFifoBlocks(path, blocks, count);
  if (status != kStatusOk) return status;
  status = writer_->OpenTemplate(templatePath);
  if (status != kStatusOk) {
    outcome.reason = writer_->FailureReason();
    return status;
  }

  // Blocks from the fifth on have no settings of their own: they follow the fourth slot's
  // settings and continue on its sheet right below the block written there before them.
  constexpr int kLastSlot = kSheetSlots - 1;
  const StartCell lastSlotCell = ParseStartCell(env_.SheetICel[kLastSlot]);
  const char columnLetter = env_.SheetICel[kLastSlot].empty() ? 'A' : env_.SheetICel[kLastSlot][0];
  std::int64_t nextRow = lastSlotCell.row;

  StatusCode fileStatus = kStatusOk;
  for (int b = 0; b < count; ++b) {
    TFifoRecordHeader header{};
    std::vector<std::uint8_t> records;
    std::uint32_t length = 0;
    StatusCode blockStatus = blocks.ReadBlock(b, header, records, length);
    const int slot = std::min(b, kLastSlot);
    const std::int64_t rows = header.recordSize == 0 ? 0 : length / header.recordSize;
    const bool write = blockStatus == kStatusOk && env_.EnaSheet[static_cast<std::size_t>(slot)];
    if (write) {
      std::string startCell = env_.SheetICel[static_cast<std::size_t>(slot)];
      if (b > kLastSlot) {
        startCell = std::string(1, columnLetter) + std::to_string(nextRow);
        LogToMemo(Formatted(kIdBlockContinues, b + 1, env_.SheetName[kLastSlot].c_str(), startCell.c_str()), memo_);
      }
      blockStatus = writer_->WriteFifoBlock(env_.SheetName[static_cast<std::size_t>(slot)], startCell,
                                            records.data(), length, header,
                                            env_.SheetSepDt[static_cast<std::size_t>(slot)]);
    }
    if (b >= kLastSlot) nextRow += rows;
    if (blockStatus != kStatusOk && fileStatus == kStatusOk) {
      fileStatus = blockStatus;
      if (write) outcome.reason = writer_->FailureReason();
    }
  }
  // Saved also after a failed block, so that the report can be looked at; the file still fails.
  status = writer_->SaveReport(staged);
  if (status == kStatusOk) {
    outcome.reportPath = reportPath;
    outcome.stagedReport = staged;
  }
  if (fileStatus == kStatusOk && status != kStatusOk) {
    fileStatus = status;
    outcome.reason = writer_->FailureReason();
  }
  return fileStatus;
}

int TViewerProcessing::FileDataFile(const std::string& path, DataFileOutcome& outcome, bool sayFailure) {
  const std::string name = FileNamePart(path);
  std::string folder;
  std::string filedName = name;
  if (outcome.status != kStatusOk) {
    folder = env_.ErrDir;  // a failed data file is never deleted: its data has no report
  } else if (env_.KeepDataFile) {
    folder = env_.BackDir;
    // The back-up copy takes the report's base name (time-stamp prefix included).
    filedName = fs::path(outcome.reportPath).stem().string() + fs::path(path).extension().string();
  } else {
    const int err = platform::DeleteFile(path);
    if (err == 0 || err == ENOENT) {
      platform::SyncFolderOf(path);  // gone from the disk before its record goes
      return 0;
    }
    outcome.filingFailed = true;
    if (sayFailure) LogEvent(Formatted(kIdDeleteFailed, name.c_str()) + ": " + platform::SystemErrorText(err), memo_);
    return err;
  }
  const std::string target = FreeName(WithSeparator(folder), filedName);
  int err = platform::MoveFileTo(path, target);
  if (err == 0) {
    outcome.filedAs = target;
    return 0;
  }
  err = platform::CopyFileDurably(path, target);
  if (err == 0) {
    err = platform::DeleteFile(path);
    // Gone: the copy is the data file now.
    if (err == 0 || err == ENOENT) {
      platform::SyncFolderOf(path);
      LogToFile(Formatted(kIdMoveFailed, name.c_str()));
      outcome.filedAs = target;
      return 0;
    }
    // The data file cannot leave the data folder: its copy goes again, so that it is filed once.
    platform::DeleteFile(target);
  }
  outcome.filingFailed = true;
  if (sayFailure) {
    LogEvent(Formatted(kIdFilingFailed, name.c_str(), folder.c_str()) + ": " + platform::SystemErrorText(err), memo_);
  }
  return err;
}

void TViewerProcessing::EndOfPass() {
  if (env_.SheetAutoOpen) return;  // each report was opened as it was saved
  if (env_.ServiceMode) {
    const std::string failed = MessageText(kIdPassFailed);
    std::string text = passStatus_ == kStatusOk ? MessageText(kIdPassSucceeded) : failed;
    // The new window replaces the one up; a failure it shows stays, above the new text.
    if (passStatus_ == kStatusOk && hooks_.shownMessage && hooks_.shownMessage().rfind(failed, 0) == 0)
      text = failed + "\n" + text;
    StartMessager("M", text);
  } else {
    LogToMemo(MessageText(kIdPassEnded), memo_);
  }
}

StatusCode TViewerProcessing::StartMessager(const std::string& mode, const std::string& text) {
  const std::string program = env_.Drive + env_.Dir + kMessagerProgram;
  if (!platform::FileExists(program)) {
    LogToFile(MessageText(kIdMessagerMissing));
    return kIdCommandFailed;
  }
  // An argument vector: the text reaches the message window as it stands, quotes included.
  if (!hooks_.startProgram || !hooks_.startProgram(program, {mode, text})) {
    LogToFile(MessageText(kIdMessagerNotStarted));
    return kIdCommandFailed;
  }
  return kStatusOk;
}

StatusCode TViewerProcessing::CycleDone(int, int& next) {
  if (machine_.Entered()) ShowStep(3, kIdStepDone);
  if (env_.ServiceMode) next = kStateSearch;
  if (hooks_.setTrayImage) hooks_.setTrayImage(0);
  return kStatusOk;
}

std::string TViewerProcessing::MakeTimestampPrefix() const {
  std::tm local{};
  if (hooks_.localTime) {
    local = hooks_.localTime();
  } else {
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d_", (local.tm_year + 1900 - 2000) % 100, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string TViewerProcessing::FreeName(const std::string& folder, const std::string& name,
                                        const std::function<bool(const std::string& name)>& held) const {
  auto taken = [&folder, &held](const std::string& candidate) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder + candidate, ec)) || (held && held(candidate));
  };
  std::string candidate = name;
  if (taken(candidate)) {
    const std::string prefix = MakeTimestampPrefix();
    candidate = prefix + name;
    for (int n = 2; taken(candidate); ++n) candidate = prefix + std::to_string(n) + "_" + name;
  }
  return folder + candidate;
}

}  // namespace viewer
