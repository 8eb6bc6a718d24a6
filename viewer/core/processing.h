#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "shared/event_log.h"
#include "shared/operator_port.h"
#include "shared/status_code.h"
#include "viewer/core/data_folder_records.h"
#include "viewer/core/glob_env.h"
#include "viewer/core/report_writer.h"
#include "viewer/core/service_operator.h"
#include "viewer/core/state_machine.h"

namespace viewer {

// What the processing asks of the program around it. The main form wires them to its status
// bar, tray icon, shell-open and program start (platform/qt); tests record the calls. An
// empty hook does nothing (and counts as a failed start or open).
struct ProcessingHooks {
  // Status-bar panels 0 (step number text) and 1 (step text).
  std::function<void(const std::string& stepNumber, const std::string& stepText)> showStep;
  // Notification-area icon: 0 idle, 1 working.
  std::function<void(int image)> setTrayImage;
  // Close Application (the data folder is gone).
  std::function<void()> endApplication;
  // Opens a saved report with the desktop's handler; false when that failed.
  std::function<bool(const std::string& reportPath)> openReport;
  // Starts the message window program with an argument vector, ending the one started before
  // when that still runs (one message window at a time); false when it did not start.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
  // The text the message window started before still shows (also one that an earlier run of
  // the program started); empty when none is up.
  std::function<std::string()> shownMessage;
  // The record view of the Debug tab, given the first data file of a pass in debug mode.
  std::function<void(const std::string& dataFile)> debugViewFile;
  // Handles pending window messages once (at the start of a pass and between its data files,
  // so that a close from the window or the tray is heard during a pass).
  std::function<void()> pumpMessages;
  // Whether the program has been asked to end (a termination signal, the end of the session),
  // looked at between data files without the message pump: true ends a pass as
  // EndAfterCurrentFile does.
  std::function<bool()> closeRequested;
  // Local time for the time-stamp prefix; the system clock when empty.
  std::function<std::tm()> localTime;
  // The person at the screen outside service mode (the form's message boxes). In service mode,
  // or without one, nobody is asked and nothing is shown (TServiceOperator).
  OperatorPort* attendedOperator = nullptr;
};

// How one data file of a pass ended (for the memo, the log and the tests).
struct DataFileOutcome {
  std::string name;        // file name in the data folder
  StatusCode status = 0;   // 0 processed; else the id that failed it
  std::string reason;      // why it failed, when the report writer knew
  std::string reportPath;  // the report saved for it (also for inspection of a failed one), or empty
  std::string stagedReport;  // the saved report under its hidden name, until it takes reportPath
  std::string filedAs;     // where the data file went (back-up or error folder), empty when deleted
  bool filingFailed = false;  // it could not leave the data folder: it stays there
};

// The four processing states of K7T_Viewer and the collection of data files:
//   STATE_00 ValidateEnvironment, STATE_01 SearchAndTransfer (period 15 s),
//   STATE_02 ProcessCollectedFiles, STATE_03 CycleDone.
// One pass collects the data files of the collect folder into the data folder, turns each data
// file into a report, files it into the back-up folder (or the error folder when its report
// failed) and announces the end of the pass. A data file that cannot be filed fails the pass
// and stays in the data folder; later passes only try to file it again, never report it again.
// Each data file is collected and reported once, also across a kill: collecting claims the file
// (collect_claim.h), and the record ".NAME.reported" in the data folder names its report before
// the report takes its final name (data_folder_records.h).
class TViewerProcessing {
 public:
  // Catalog ids of the processing (resources/viewer/processing.txt).
  static constexpr StatusCode kIdCollectDirMissing = 40016;  // status of STATE_00
  static constexpr StatusCode kIdNoFiles = 40017;            // status of STATE_01
  static constexpr StatusCode kIdCommandFailed = 40204;
  static constexpr StatusCode kIdFolderNotSet = 45240;       // "@0@" names the setting
  static constexpr StatusCode kIdOfficeStopped = 40243;      // the office stopped answering

  TViewerProcessing(TGlobEnv& env, TStateMachine& machine, LogMemo* memo, ProcessingHooks hooks,
                    std::unique_ptr<ReportWriter> writer = MakeOfficeReportWriter());
  ~TViewerProcessing();
  TViewerProcessing(const TViewerProcessing&) = delete;
  TViewerProcessing& operator=(const TViewerProcessing&) = delete;

  // Adds the four states to the machine (indices 0 to 3); the first failing AddState result,
  // else 0.
  int AddStates();

  // The state handlers.
  StatusCode ValidateEnvironment(int state, int& next);
  StatusCode SearchAndTransfer(int state, int& next);
  StatusCode ProcessCollectedFiles(int state, int& next);
  StatusCode CycleDone(int state, int& next);

  // Copies every file of `folder` with the extension `fileType` (case ignored) into
  // `destination`; a taken name gets the time-stamp prefix (and a counter when that is taken
  // too). With DelSearchFile each file is claimed (moved); one that cannot be deleted from
  // `folder` is copied once, logged, and only its delete is tried again by later passes (also
  // after a restart), which it fails while it stays. kIdNoFiles when none was found, else 0.
  StatusCode TransferCollectedFiles(const std::string& folder, const std::string& fileType,
                                    const std::string& destination);
  // One data file into one report, saved under a hidden name (outcome.stagedReport) that the
  // pass then publishes; the status of the file (any failing block fails it).
  StatusCode ProcessDataFile(const std::string& path, DataFileOutcome& outcome);

  // "yymmddhhnnss_" from the local time.
  std::string MakeTimestampPrefix() const;
  // `folder` + `name`, or with the time-stamp prefix when that is taken, or with a counter
  // after the prefix when that is taken too: never an existing file, nor a name `held` says is
  // kept for a file to come.
  std::string FreeName(const std::string& folder, const std::string& name,
                       const std::function<bool(const std::string& name)>& held = {}) const;

  // The program is ending: the pass in progress ends after the data file in progress, without
  // its end-of-pass message, and no further pass processes anything. A data file whose office
  // was given up for the close stays in the data folder, unreported, for the next run.
  void EndAfterCurrentFile() { ending_ = true; }

  // The data files of the last pass that processed any, in the order they were processed, and
  // the status of the last pass (the worst of its files: the first failing id, 0 when all were
  // processed and filed; a data file left over unfiled from before keeps failing it).
  const std::vector<DataFileOutcome>& LastPass() const { return pass_; }
  StatusCode LastPassStatus() const { return passStatus_; }

  void SetMemo(LogMemo* memo) {
    memo_ = memo;
    unattended_.SetMemo(memo);
  }

 private:
  // Who is asked and told now: the attended operator, or nobody in service mode.
  OperatorPort& Operator();
  void ShowStep(int step, int id);
  // The key of the first folder setting that is empty, or null when all are set.
  const char* MissingFolderSetting() const;
  // Files a data file after its report: 0, or the errno that keeps it in the data folder (the
  // memo and the log say so when `sayFailure`).
  int FileDataFile(const std::string& path, DataFileOutcome& outcome, bool sayFailure);
  // A data file with a report record (reported before a kill, or not filed on an earlier pass)
  // is only filed, its report published when it was not yet, and true is returned with the
  // filing's status; false for any other file (also one that took such a file's name).
  bool FileReported(const std::string& folder, const std::string& name, StatusCode& status);
  // Writes the report record of a data file just processed, then gives its saved report its
  // final name (outcome.reportPath; a report that cannot take one fails the file). The
  // record's path.
  std::string RecordAndPublish(const std::string& folder, DataFileOutcome& outcome);
  // Gives the staged report of `record` its final name, or the first free one made of
  // `reportName` when that was taken meanwhile; the record on the disk names each name before
  // it is taken. 0, ENOENT when the staged report is gone without taking its name, or errno.
  int PublishReport(ReportRecord& record, const std::string& recordPath, const std::string& reportName);
  void ForgetRecord(const std::string& name, const std::string& recordPath);
  void ForgetUndeletable(const std::string& dataFolder, const std::string& name);
  // Reads the record ".NAME.uncollected" of `name` into undeletable_: 0, or the errno of a read
  // that failed (the file is then not collected; said once).
  int KnowUncollected(const std::string& dataFolder, const std::string& name);
  // Settles the claims a kill or a failure left in the data folder; a claim that waits is said
  // once, when it begins to wait so, and one that cannot be removed fails the pass.
  void SettleClaims(const std::string& dataFolder);
  // Once, before the first pass: what a kill left is settled (reports published) and the
  // temporary files of this program's ended processes are removed, nothing else.
  void SettleAtStart();
  // True once the program is ending (EndAfterCurrentFile or closeRequested).
  bool Ending();
  void EndOfPass();
  StatusCode StartMessager(const std::string& mode, const std::string& text);

  TGlobEnv& env_;
  TStateMachine& machine_;
  LogMemo* memo_;
  ProcessingHooks hooks_;
  TServiceOperator unattended_;
  std::unique_ptr<ReportWriter> writer_;
  std::vector<DataFileOutcome> pass_;
  StatusCode passStatus_ = 0;
  bool ending_ = false;
  bool settled_ = false;

  // Size and time of change: a data file is known again by its name and these.
  struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::string& path);
  // Report records the data folder refused, by data file name: kept for this run.
  std::map<std::string, ReportRecord> heldRecords_;
  // Collected files that could not be deleted from the collect folder, by name (each with
  // its record ".NAME.uncollected" in the data folder).
  std::map<std::string, FileStamp> undeletable_;
  // Collected files whose record ".NAME.uncollected" could not be read, said once: not
  // collected till it can be.
  std::set<std::string> unreadUncollected_;
  StatusCode collectStatus_ = 0;  // the first failure of the last collection
  // Waiting claims already said (claim path, why it waits and its errno), and data files not
  // processed for a claim record that does not say their copy stands.
  std::set<std::tuple<std::string, int, int>> toldWaits_;
  std::set<std::string> toldUnconfirmed_;
  // Data files waiting for a report record that could not be read, said once.
  std::set<std::string> toldUnread_;
};

}  // namespace viewer
