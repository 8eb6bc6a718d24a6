#include "viewer/core/processing.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>

#include "datafile/plc_fifo_file_reader.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "shared/catalog_messages.h"
#include "viewer/calc/start_cell.h"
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
constexpr int kIdMessagerNotStarted = 45250;
constexpr int kIdMessagerMissing = 45251;
constexpr int kIdSendingFiles = 45252;
constexpr int kIdCopyFailedLine = 45253;
constexpr int kIdCopyFailedBox = 45254;
constexpr int kIdNoSpreadsheetProgram = 45255;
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
  const std::vector<std::string> names = platform::ListFiles(source, fileType);
  if (names.empty()) return kIdNoFiles;
  LogToFile(Formatted(kIdSendingFiles, (source + "*." + fileType).c_str()));
  const std::string target = WithSeparator(destination);
  for (const std::string& name : names) {
    // The copy is complete and on the disk before the collected file may go.
    if (platform::CopyFileDurably(source + name, FreeName(target, name)) != 0) {
      LogEvent(Formatted(kIdCopyFailedLine, name.c_str()), memo_);
      Operator().Tell(kIdCopyFailedBox, {name});
      continue;
    }
    if (env_.DelSearchFile) platform::DeleteFile(source + name);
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
  // Left-overs that are gone from the data folder are forgotten.
  const std::set<std::string> present(names.begin(), names.end());
  std::erase_if(leftOvers_, [&present](const auto& entry) { return !present.contains(entry.first); });
  passStatus_ = kStatusOk;
  if (names.empty()) return kStatusOk;
  if (hooks_.setTrayImage) hooks_.setTrayImage(1);
  if (hooks_.pumpMessages) hooks_.pumpMessages();

  std::vector<DataFileOutcome> processed;
  int failed = 0;
  for (const std::string& name : names) {
    // A close asked for while the file before was processed: that file was finished.
    if (!processed.empty() && hooks_.pumpMessages) hooks_.pumpMessages();
    if (Ending()) break;
    const std::string path = folder + name;
    if (!env_.DebugMode && FileLeftOver(name, path)) continue;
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
    if (outcome.status == kIdOfficeStopped && outcome.reportPath.empty() && Ending()) {
      // The office was given up for the close: the file is not failed, the next run reports it.
      LogToMemo(Formatted(kIdLeftForNextRun, name.c_str()), memo_);
      break;
    }
    if (outcome.status != kStatusOk) {
      std::string why = MessageText(outcome.status);
      if (!outcome.reason.empty()) why += " (" + outcome.reason + ")";
      LogEvent(Formatted(kIdFileFailedLine, why.c_str(), name.c_str()), memo_);
      Operator().Tell(outcome.status);
    }
    StatusCode failure = outcome.status;
    if (const int err = FileDataFile(path, outcome, true); err != 0) {
      // Its report is made: it is never reported again, only filed again by later passes.
      leftOvers_[name] = {outcome, StampOf(path), OsErrorStatus(err)};
      if (failure == kStatusOk) failure = OsErrorStatus(err);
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
  for (const auto& [name, left] : leftOvers_) {
    if (passStatus_ == kStatusOk) passStatus_ = left.status;
  }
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

bool TViewerProcessing::FileLeftOver(const std::string& name, const std::string& path) {
  auto left = leftOvers_.find(name);
  if (left == leftOvers_.end()) return false;
  if (!(left->second.stamp == StampOf(path))) {
    leftOvers_.erase(left);  // another file under that name
    return false;
  }
  DataFileOutcome outcome = left->second.outcome;
  outcome.filingFailed = false;
  // Said once, when it stayed first.
  if (const int err = FileDataFile(path, outcome, false); err != 0) {
    left->second.status = OsErrorStatus(err);
  } else {
    leftOvers_.erase(left);
  }
  return true;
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
  const std::string reportName = fs::path(path).stem().string() + kReportExtension;
  const std::string reportPath = FreeName(WithSeparator(env_.ReportDir), reportName);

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
  status = writer_->SaveReport(reportPath);
  if (status == kStatusOk) outcome.reportPath = reportPath;
  if (fileStatus == kStatusOk && status != kStatusOk) {
    fileStatus = status;
    outcome.reason = writer_->FailureReason();
  }
  if (fileStatus == kStatusOk && env_.SheetAutoOpen) {
    if (!hooks_.openReport || !hooks_.openReport(reportPath)) {
      LogEvent(MessageText(kIdNoSpreadsheetProgram), memo_);
      Operator().TellApart(kIdNoSpreadsheetProgram, kNoSpreadsheetCaption);
    }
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
    if (err == 0 || err == ENOENT) return 0;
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
    if (err == 0) {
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

std::string TViewerProcessing::FreeName(const std::string& folder, const std::string& name) const {
  auto taken = [](const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
  };
  std::string candidate = folder + name;
  if (!taken(candidate)) return candidate;
  const std::string prefix = MakeTimestampPrefix();
  candidate = folder + prefix + name;
  for (int n = 2; taken(candidate); ++n) candidate = folder + prefix + std::to_string(n) + "_" + name;
  return candidate;
}

}  // namespace viewer
