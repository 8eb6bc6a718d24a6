#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "extractor/core/ack_record.h"
#include "extractor/core/data_handover.h"
#include "extractor/core/fifo_spill.h"
#include "extractor/core/fifo_tail.h"
#include "extractor/core/fresh_csv_copies.h"
#include "extractor/core/glob_env.h"
#include "extractor/core/log_operator.h"
#include "extractor/core/state_machine.h"
#include "extractor/plc/plc_fifo_interface.h"
#include "extractor/plc/plc_requests.h"
#include "shared/event_log.h"
#include "shared/operator_port.h"
#include "shared/status_code.h"

namespace extractor {

// The main form's actions that the cycle switches on and off.
enum class CycleAction { Acquire, MacFile, ComTest, MoveData };

// What the acquisition cycle needs of the program around it: the main form in the program, a
// recorder in tests.
class TAcquisitionHost {
 public:
  virtual ~TAcquisitionHost() = default;
  // Panel 0 program state, 1 connection detail, 2 step of the status bar.
  virtual void SetStatusText(int panel, const std::string& text) = 0;
  // The footer's progress line.
  virtual void SetFooterText(const std::string& text) = 0;
  virtual void EnableAction(CycleAction action, bool on) = 0;
  virtual bool AcquireChecked() const = 0;
  virtual void SetAcquireChecked(bool on) = 0;
  // The controller requests while the port is ready, else null.
  virtual TPlcRequests* ReadyPort() = 0;
  // Why the port is not ready, in the operator's language: the failure of its last opening;
  // empty when it did not fail.
  virtual std::string PortFailure() = 0;
  // Finds the station's baud rate: the communication file's first, then from `baud` up to
  // `maximum`; 0 with `baud` the rate found.
  virtual StatusCode SearchBaudRate(int& baud, int maximum) = 0;
  // Lets the application handle its pending messages during a long step.
  virtual void ProcessMessages() = 0;
  virtual LogMemo* Memo() = 0;
  // Who is asked and told what the cycle cannot settle itself.
  virtual OperatorPort& Operator() = 0;
};

// The acquisition cycle: the seven state handlers of the acquisition machine and what they keep
// between ticks. Once the port is ready the station's baud rate is found (once a run) and the
// station probed; with acquisition on, every FIFO of the descriptor block is handshaken through
// its control word, copied into its data file in "DATA/" and acknowledged; at the end of the
// list the data files may be handed over.
//
// The control word is a two-phase commit: the controller drops a FIFO's records when it reads
// 0 and delivers them again when it reads 1. 0 is written only once the data is synced into
// its data file, 1 when nothing of the read was kept; a copy that is not a whole number of
// records (kFifoMisaligned) keeps nothing. The acknowledgement record (TAckRecord) keeps what is in flight
// across a crash. A copy found open (-4..-1) that this program did not open since it started, or
// whose read has run, is never read on: it is answered 0 when the record holds its data as safe,
// else 1. Once the word was read as 0 or 1, a copy found open there is one the controller
// opened itself from its start, and is read. When a step of a FIFO fails (its file
// specification, its control word or its copy, which is answered 1) the cycle goes on with
// the next FIFO; only a FIFO that failed kFifoFailuresToPark cycles in a row, without a 0 read from its control word between, parks
// it in ACQ_ERROR; with the automatic cycle on it ends the cycle instead, logged, and a new one
// starts after RetryWait() seconds, so an unattended extractor never stops for good.
//
// A FIFO without control word lets each reply go as it answers it: what a reply delivered is
// put into the FIFO's spill file (fifo_spill.h) before the next request, and the copy written
// as one block at its end; its records go from the spill with the write's entry in the record.
// A reply the spill does not take ends the read, so no more than that reply exists in memory
// only; the rest stays in the controller. Every block holds whole records: the piece of a
// record a read cut (its records longer than a request) is held as the FIFO's tail
// (fifo_tail.h) with the gaps that lost replies may have left in it, and placed once a read
// reaches the FIFO's end: joined with the rest, or dropped where a lost reply cut it, logged. Records that cannot be written are held (HeldCopies, and their spill) and
// written before that FIFO is read again, also in the next run. A copy without records writes
// nothing.
class TAcquisitionCycle {
 public:
  TAcquisitionCycle(TGlobEnv& env, TAcquisitionHost& host, TStateMachine& machine);

  // The log file, the data folders and the note about data waiting to be handed over.
  void Prepare();
  // At a clean end: the held records written if the disk takes them, else kept in their spill
  // for the next start as far as it takes them, the rest logged as lost.
  void Finish();

  int StateOnline(int previous);
  int StateWaitStart(int previous);
  int StateFifoInfo(int previous);
  int StateFifoHandshake(int previous);
  int StateFifoRead(int previous);
  int StateCycleEnd(int previous);
  int StateError(int previous);

  void ShowStep(int step, int id);
  void ShowStep(int step, const std::string& text);
  void OnFifoProgress(int bytes);

  std::string DataFolder() const { return env_.Drive + env_.Dir + "DATA/"; }
  std::string ProcessedFolder() const { return DataFolder() + "PROC/"; }

  int FifoBytes = 0;
  int FifoIndex = 0;
  std::string DataFileName;
  std::string FifoSpecName;
  int FifoSpecMode = 0;
  int ControlWord = -1;
  bool BaudFound = false;
  bool FirstWaitStart = true;
  int CycleCountdown = 0;
  TAckRecord Acks;
  // Copies this program opened (station, control word), answered -(i + 1) and not yet read.
  std::set<std::pair<int, int>> OpenedCopies;
  // Copies (station, control word) whose word this run read as 0 or 1 since it last opened or
  // read one there: a -4..-1 found there now is the controller's own new copy.
  std::set<std::pair<int, int>> ClosedCopies;
  // Cycles in a row in which a step of a FIFO failed, by FIFO number.
  std::map<int, int> FailedCycles;
  // What FIFOs without control word hold beyond their data files, by FIFO number: records that
  // were read but could not be written (the controller has let them go, so they are written
  // before that FIFO is read again) and the FIFO's tail. Their spill files keep them across the
  // end of the program.
  std::map<int, HeldCopy> HeldCopies;
  // FIFOs without control word read in this run: where the last read left the controller's read
  // position is known. Before a FIFO's first read it is not (an earlier run may have left it
  // inside a record without a spill to say so), unless its spill says.
  std::set<int> ReadPositionKnown;
  // The hand-over of the files left waiting by an earlier run is done (with AutoMove).
  bool StartHandOverDone = false;
  // What an earlier run left in flight is settled (its acknowledgement record read); till then
  // no FIFO is read. A record that could not be read has been told.
  bool LeftOverSettled = false;
  bool AckReadFailureTold = false;
  // The separated-text copies made from their data files as they are now (GEN_CSV).
  TFreshCsvCopies FreshCsvCopies;
  // What a hand-over does about the separated-text copies, by the settings of the moment.
  HandOverCsv CsvCopies();
  // Cycles in a row that ended on a failing FIFO (automatic cycle), and whether this one did.
  int FailedEnds = 0;
  bool EndedOnFailure = false;
  int RetryWait() const;

 private:
  void LogStatus(StatusCode status);
  StatusCode CopyFifo(TPlcRequests& port, std::string& written);
  StatusCode CopyWithoutControlWord(TPlcFifoInterface& fifos, FifoCopy& copy, std::string& written);
  StatusCode WriteCopy(const FifoCopy& copy, int controlWord, TPlcFifoFile& file, const std::string& spill = "",
                       HeldCopy* held = nullptr);
  StatusCode WriteHeldRecords(int fifo, HeldCopy& held, TPlcFifoFile& file);
  StatusCode WriteHeldCopy(int fifo, TPlcFifoFile& file);
  void LogDropped(int fifo, const TailSettlement& settled);
  bool SettleLeftOver();
  void LoadSpills();
  bool ReplacesWaitingFile(const FifoCopy& copy) const;
  bool MayWrite(const FifoCopy& copy);
  void WriteCsvCopy(const std::string& path, OperatorPort& op);
  // The hand-over while acquisition runs: nobody is asked, and the copies go with their files.
  void HandOver();
  int FifoFailed();
  int EndCycle();
  // Who is told what the cycle cannot settle: the memo and the log while acquisition runs by
  // itself, else the operator.
  OperatorPort& CycleOperator();

  TGlobEnv& env_;
  TAcquisitionHost& host_;
  TStateMachine& machine_;
  TLogOperator unattended_;
};

// The cycle's seven handlers in their states of the machine; the first nonzero status of
// SetHandler, or 0.
int InstallAcquisitionStates(TStateMachine& machine, TAcquisitionCycle& cycle);

// Control-word values as the controller and this program use them.
constexpr int kControlRequestStart = -21;  // and below: the controller wants to start
constexpr int kControlAskFifo = -20;       // the controller asks which FIFO is read
constexpr int kControlAnswerStart = -10;
constexpr int kControlCopied = 0;
constexpr int kControlFailed = 1;
// A FIFO whose copy failed in this many cycles in a row parks the cycle in ACQ_ERROR.
constexpr int kFifoFailuresToPark = 3;
// The longest wait, in seconds, before a new cycle after cycles that ended on failures.
constexpr int kLongestRetryWait = 300;

}  // namespace extractor
