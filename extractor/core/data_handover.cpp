#include "extractor/core/data_handover.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "datafile/fifofile_status.h"
#include "datafile/writer/fifo_csv.h"
#include "datafile/writer/plc_fifo_file_writer.h"
#include "extractor/core/log_operator.h"
#include "platform/binary_file.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "platform/whole_file.h"
#include "shared/catalog_messages.h"
#include "shared/event_log.h"
#include "shared/message_format.h"
#include "shared/operator_port.h"

namespace extractor {

namespace fs = std::filesystem;

namespace {
constexpr const char* kProcessedFolder = "PROC/";
constexpr int kIdCsvWritten = 40427;  // "Created .CSV file: %s"

// Where a failure of the hand-over goes. Asked from the menu, the operator is told and the log
// gets the line; unattended, nobody is at the screen: the memo and the log get it, with the
// file and the reason, and the acquisition goes on.
struct Teller {
  OperatorPort& op;
  HandOverMode mode;
  LogMemo* memo;

  void Fail(int id, const std::vector<std::string>& args, const std::string& file, int err) const {
    std::string line = FormatMessageText(id, args);
    if (!file.empty()) line += ": " + file;
    if (err != 0) line += ": " + platform::SystemErrorText(err);
    if (mode == HandOverMode::Unattended) {
      LogEvent(line, memo);
      return;
    }
    op.Tell(id, args);
    LogToFile(line);
  }
};

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Any kind of file under that name, a folder or a link included.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

constexpr const char* kHandOverSuffix = ".handover";
// The record's last line once it is settled: the data file was filed, so what was staged takes
// its names; or it was not, so what was staged goes and the file is handed over anew.
constexpr const char* kFiledMark = "filed";
constexpr const char* kDiscardMark = "discard";

// ".NAME.handover" in `folder`: hidden, so neither the hand-over nor the viewer takes it. In the
// data folder it records a hand-over in progress (HandOverRecord); in the transfer folder it is
// a complete copy waiting for its final name NAME.
std::string HandOverName(const std::string& folder, const std::string& name) {
  return platform::HiddenRecordPath(folder, name, kHandOverSuffix);
}

std::string StagedCopyOf(const std::string& target) {
  const fs::path p(target);
  return HandOverName(p.parent_path().string() + "/", p.filename().string());
}

// The data files of the data folder with a hand-over record.
std::vector<std::string> RecordedHandOvers(const std::string& dataFolder) {
  return platform::RecordedNames(dataFolder, kHandOverSuffix);
}

// A hand-over in progress, one line each in its record. The places in "PROC/" are free when the
// record names them (an older file there is removed first), so a file found there later is the
// one this hand-over filed, whatever was appended to a data file of that name since; a record
// that names none yet was written before anything was filed.
struct HandOverRecord {
  std::string target;        // the data file's name in the transfer folder
  std::string processed;     // where the data file is filed
  std::string processedCsv;  // where its separated-text copy is filed; empty: it has none
  std::string mark;          // kFiledMark or kDiscardMark once settled, else empty
};

// 0, or the errno of a read that failed: the record then waits as it is.
int ReadRecord(const std::string& path, HandOverRecord& record) {
  std::string text;
  if (const int err = platform::ReadWholeFile(path, text); err != 0) return err;
  std::istringstream lines(text);
  record = HandOverRecord{};
  std::getline(lines, record.target);
  std::getline(lines, record.processed);
  // A record of two lines (the target and the mark) names no places.
  if (record.processed == kFiledMark || record.processed == kDiscardMark) {
    record.mark = record.processed;
    record.processed.clear();
    return 0;
  }
  std::getline(lines, record.processedCsv);
  std::getline(lines, record.mark);
  return 0;
}

int WriteRecord(const std::string& path, const HandOverRecord& r) {
  const std::string lines = r.target + "\n" + r.processed + "\n" + r.processedCsv + "\n" + r.mark + "\n";
  return platform::WriteFileAtomically(path, lines);
}

// The names a hand-over to `target` writes beside it in the transfer folder: its separated-text
// copy's and the staged copies of both. One is taken when a file has it; a staged copy there
// waits for a record (perhaps one set aside).
bool BesideTaken(const std::string& target) {
  const std::string csv = CsvCopyPath(target);
  return Exists(csv) || Exists(StagedCopyOf(target)) || Exists(StagedCopyOf(csv));
}

bool TargetTaken(const std::string& target) { return Exists(target) || BesideTaken(target); }

bool TransferFolderReachable(const HandOverRecord& r) {
  return platform::DirectoryExists(fs::path(r.target).parent_path().string());
}

// Where a file of the data folder is filed in "PROC/": under its name, an older file there
// removed first. One that cannot be removed stays; the file then takes the first free numbered
// name, told with both names and the reason.
std::string ProcessedPathFor(const std::string& dataFolder, const std::string& name, const Teller& teller) {
  const std::string processed = dataFolder + kProcessedFolder + name;
  if (!Exists(processed)) return processed;
  const int err = platform::DeleteFile(processed);
  if (err == 0) return processed;
  const std::string numbered = FirstFreeNumberedPath(processed, Exists);
  teller.Fail(kIdOlderNotRemoved, {processed, FileNameOf(numbered)}, "", err);
  return numbered;
}

// Gives a staged copy its final name without replacing any file: one that took the name
// meanwhile keeps it, and the copy takes the first numbered name `taken` does not refuse, told as
// at the choice of the target. `published` is the name it took.
int PublishStaged(const std::string& staged, const std::string& target,
                  const std::function<bool(const std::string&)>& taken, LogMemo* memo, std::string& published) {
  published = target;
  int err = platform::RenameNoReplace(staged, target);
  if (err != EEXIST) return err;
  published = FirstFreeNumberedPath(target, taken);
  LogEvent(FormatMessageText(kIdSavedAs, {FileNameOf(published)}), memo);
  return platform::RenameNoReplace(staged, published);
}

// What a hand-over whose data file is filed staged takes its names: the data file's copy, then
// the separated-text copy beside it. Either may have taken its name already. 0 or errno.
int PublishHandOver(const HandOverRecord& r, LogMemo* memo) {
  std::string published = r.target;
  const std::string staged = StagedCopyOf(r.target);
  if (platform::FileExists(staged)) {
    // A numbered name whose copy's name is free too, so the two still go together.
    if (const int err = PublishStaged(staged, r.target, TargetTaken, memo, published); err != 0) return err;
  }
  platform::FaultPoint("handover-published");
  const std::string stagedCsv = StagedCopyOf(CsvCopyPath(r.target));
  if (!platform::FileExists(stagedCsv)) return 0;
  std::string ignored;
  return PublishStaged(stagedCsv, CsvCopyPath(published), Exists, memo, ignored);
}

// Removes what a hand-over whose data file was not filed staged; false when something stays.
bool RemoveStaged(const HandOverRecord& r) {
  for (const std::string& staged : {StagedCopyOf(r.target), StagedCopyOf(CsvCopyPath(r.target))})
    if (Exists(staged) && platform::DeleteFile(staged) != 0) return false;
  return true;
}

// Settles a record without mark by where its data file is: filed when a file stands at its
// place in "PROC/" or it is gone from the data folder. Otherwise it still waits there, as it is
// now (appended to since, perhaps); a separated-text copy filed without it goes back beside it,
// so that the two are handed over again together. The mark is on the disk before anything is
// done on it. 0 or errno.
int Decide(const std::string& dataFolder, const std::string& name, HandOverRecord& r) {
  const std::string source = dataFolder + name;
  const bool filed = (!r.processed.empty() && Exists(r.processed)) || !Exists(source);
  if (!filed && !r.processedCsv.empty()) {
    const std::string csvSource = CsvCopyPath(source);
    if (platform::FileExists(r.processedCsv) && !Exists(csvSource)) platform::RenameNoReplace(r.processedCsv, csvSource);
  }
  r.mark = filed ? kFiledMark : kDiscardMark;
  return WriteRecord(HandOverName(dataFolder, name), r);
}

// Finishes the hand-over that record `r` of data file `name` stands for, as far as the transfer
// folder lets it: what was staged for a filed data file takes its names, else it goes; then the
// record goes. Till its transfer folder can be reached the record waits, holding no data file
// back (a new one of that name sets it aside).
void Settle(const std::string& dataFolder, const std::string& name, HandOverRecord& r, const Teller& teller) {
  const std::string record = HandOverName(dataFolder, name);
  if (r.target.empty()) {
    platform::DeleteFile(record);
    return;
  }
  if (r.mark.empty()) {
    if (const int err = Decide(dataFolder, name, r); err != 0) {
      teller.Fail(kIdCopyFailed, {}, name, err);
      return;
    }
  }
  if (!TransferFolderReachable(r)) return;
  if (r.mark == kDiscardMark) {
    if (RemoveStaged(r)) platform::DeleteFile(record);
    return;
  }
  if (const int err = PublishHandOver(r, teller.memo); err != 0) {
    teller.Fail(kIdCopyFailed, {}, name, err);
    return;
  }
  platform::DeleteFile(record);
}

// A free name for a settled record of data file `name` kept aside: it holds no new hand-over of
// that name back.
std::string AsideRecordName(const std::string& dataFolder, const std::string& name) {
  for (unsigned n = 0;; ++n) {
    const std::string aside = HandOverName(dataFolder, name + "." + std::to_string(n));
    if (!Exists(aside)) return aside;
  }
}

// The name data file `name` takes in the transfer folder: its own, unless a file has it or the
// name of its separated-text copy there, so that neither replaces a file the viewer has not
// taken. Asked from the menu, a file of that name alone is asked about (kIdTargetExists: replace
// it, or take a numbered name); a numbered name is told (kIdSavedAs) and may be declined: false.
bool ChooseTarget(const std::string& transferFolder, const std::string& name, const Teller& teller,
                  std::string& target) {
  target = transferFolder + name;
  if (!TargetTaken(target)) return true;
  if (teller.mode == HandOverMode::Ask && Exists(target) && !BesideTaken(target)) {
    if (teller.op.Ask(kIdTargetExists, {name}, mkYesNo2) == mrYes) {
      platform::DeleteFile(target);
      return true;
    }
  }
  target = FirstFreeNumberedPath(target, TargetTaken);
  if (teller.mode == HandOverMode::Unattended) {
    LogEvent(FormatMessageText(kIdSavedAs, {FileNameOf(target)}), teller.memo);
    return true;
  }
  return teller.op.Ask(kIdSavedAs, {FileNameOf(target)}) == mrOk;
}

// Hands data file `name` over to `target`. The record names the target; the copies are written
// complete and on the disk under hidden names beside the target; then the record names the
// places in "PROC/" (made free), the data file and its separated-text copy are filed there, the
// record marks it, and only then the copies take their names and the record goes. A kill at
// any point leaves a record that tells the next hand-over whether to finish the copies or to
// hand the file over anew.
void HandOver(const std::string& dataFolder, const std::string& name, const std::string& target, const Teller& teller) {
  const std::string source = dataFolder + name;
  const std::string csvSource = CsvCopyPath(source);
  const bool withCsv = platform::FileExists(csvSource);
  const std::string record = HandOverName(dataFolder, name);
  HandOverRecord r{target, "", "", ""};
  int err = WriteRecord(record, r);
  const bool recorded = err == 0;
  if (err == 0) err = platform::CopyFileDurably(source, StagedCopyOf(target));
  if (err == 0 && withCsv) err = platform::CopyFileDurably(csvSource, StagedCopyOf(CsvCopyPath(target)));
  if (err == 0) {
    // An older file there goes only now that the copies are safe.
    r.processed = ProcessedPathFor(dataFolder, name, teller);
    if (withCsv) r.processedCsv = ProcessedPathFor(dataFolder, FileNameOf(csvSource), teller);
    err = WriteRecord(record, r);
  }
  if (err != 0) {
    teller.Fail(kIdCopyFailed, {}, name, err);
    // Nothing filed: what was staged goes with the record, also a copy that took its hidden
    // name though the rename was answered with an error; the record waits while it stays. A
    // transfer folder that is not there holds no copy.
    if (recorded && TransferFolderReachable(r)) Settle(dataFolder, name, r, teller);
    else if (recorded) platform::DeleteFile(record);
    return;
  }
  platform::FaultPoint("handover-copied");
  // The separated-text copy first: filed without its data file, it goes back beside it.
  if (withCsv && (err = platform::RenameNoReplace(csvSource, r.processedCsv)) != 0) {
    teller.Fail(kIdNotMovedToProcessed, {r.processedCsv}, "", err);
    platform::RenameNoReplace(csvSource, platform::HiddenTempName(dataFolder, FileNameOf(csvSource)));
  }
  if ((err = platform::RenameNoReplace(source, r.processed)) != 0) {
    teller.Fail(kIdNotMovedToProcessed, {r.processed}, "", err);
    // Handed over all the same: set aside, so that the next hand-over does not repeat it; the
    // record names the place first.
    r.processed = platform::HiddenTempName(dataFolder, name);
    if (WriteRecord(record, r) == 0) platform::RenameNoReplace(source, r.processed);
  }
  // Settled by where the data file is now: filed, or still waiting when it could not be moved.
  if (err = Decide(dataFolder, name, r); err != 0) {
    teller.Fail(kIdCopyFailed, {}, name, err);
    return;
  }
  if (r.mark == kFiledMark) platform::FaultPoint("handover-filed");
  Settle(dataFolder, name, r, teller);
}

// The names of the separated-text copies of the waiting data files (never a file's own name).
std::set<std::string> CsvCopiesOf(const std::string& dataFolder, const std::vector<std::string>& names) {
  std::set<std::string> copies;
  for (const std::string& name : names) copies.insert(FileNameOf(CsvCopyPath(dataFolder + name)));
  return copies;
}

// What came of making a separated-text copy: the first failure, and why no copy was put in
// place (kStatusOk: the copy stands, made by this call).
struct CsvMade {
  StatusCode status = kStatusOk;
  StatusCode notMade = kStatusOk;
};

// ExportCsv without telling: `asked` is asked about a block that is no whole number of records.
CsvMade MakeCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator,
                OperatorPort& asked) {
  TPlcFifoFile file;
  TFifoBlockReader blocks;
  file.SetOperator(&asked);
  int count = 0;
  CsvMade made;
  made.status = file.OpenFifoBlocks(dataFile, blocks, count);
  if (made.status == kFifoFileNotFound || made.status == kFifoOpenFailed || made.status == kFifoSizeUnknown ||
      IsOsErrorStatus(made.status)) {
    made.notMade = made.status;
    return made;
  }
  const fs::path target(csvFile);
  const std::string folder = target.parent_path().string() + "/";
  // Written under a hidden name beside the copy and renamed over it once complete and on the
  // disk: a copy cut short never stands under its name.
  const std::string whole = platform::HiddenTempName(folder, target.filename().string());
  platform::BinaryFile out;
  bool writeFailed = out.Create(whole) != 0;
  StatusCode readFailed = kStatusOk;
  for (int n = 0; n < count && !writeFailed && readFailed == kStatusOk; ++n) {
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records;
    std::uint32_t length = 0;
    std::string lines;
    StatusCode st = blocks.ReadBlock(n, header, records, length);
    // A read that fails makes no copy: a later try may read the block.
    if (IsOsErrorStatus(st)) readFailed = st;
    // A block that fails adds nothing and takes nothing else with it.
    if (st == kStatusOk) st = FormatFifoCsv(header, records.data(), length, separator, lines);
    if (st == kStatusOk) {
      writeFailed = !out.Write(lines.data(), lines.size());
      if (writeFailed) st = kFifoWriteFailed;
      platform::FaultPoint("csv-block-written");
    }
    if (st != kStatusOk && made.status == kStatusOk) made.status = st;
  }
  if (out.IsOpen()) {
    writeFailed = out.Sync() != 0 || writeFailed;
    writeFailed = out.Close() != 0 || writeFailed;
  }
  if (readFailed != kStatusOk || writeFailed || platform::RenameReplacingDurably(whole, csvFile) != 0) {
    if (platform::FileExists(whole)) platform::DeleteFile(whole);
    made.notMade = readFailed != kStatusOk ? readFailed : kFifoWriteFailed;
    if (made.status == kStatusOk) made.status = kFifoWriteFailed;
  }
  return made;
}

// With the copies made, the copy of data file `name` made anew from it unless the one beside
// it is fresh. False when no copy could be written: the data file then waits, told. Unattended,
// that is told once till its copy is made, since the hand-over at every cycle's end would repeat
// it while the file waits; the operator who asks from the menu is told each time.
bool CsvCopyReady(const std::string& dataFolder, const std::string& name, const HandOverCsv& csv, OperatorPort& asked,
                  const Teller& teller) {
  if (!csv.make) return true;
  const std::string source = dataFolder + name;
  if (csv.fresh != nullptr && csv.fresh->Fresh(source, csv.separator)) return true;
  const std::string copy = CsvCopyPath(source);
  const CsvMade made = MakeCsv(source, copy, csv.separator, asked);
  if (made.notMade != kStatusOk) {
    const bool news = csv.fresh == nullptr || csv.fresh->NotMade(source);
    if (teller.mode == HandOverMode::Ask || news) teller.Fail(kIdCsvNotMade, {name, MessageText(made.notMade)}, "", 0);
    return false;
  }
  LogEvent(FormatMessageText(kIdCsvWritten, {FileNameOf(copy)}), teller.memo);
  // A block that cannot be read this time never can be: the copy holds the others.
  if (made.status != kStatusOk) asked.Tell(made.status);
  if (csv.fresh != nullptr) csv.fresh->Made(source, csv.separator, made.status == kStatusOk);
  return true;
}

}  // namespace

std::vector<std::string> PendingDataFiles(const std::string& dataFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !it->is_regular_file(ec)) continue;
    names.push_back(name);
  }
  return names;
}

bool HasPendingData(const std::string& dataFolder) {
  return !PendingDataFiles(dataFolder).empty() || !RecordedHandOvers(dataFolder).empty();
}

StatusCode MoveDataToTransfer(const std::string& dataFolder, const std::string& transferFolder, OperatorPort& op,
                              HandOverMode mode, LogMemo* memo, const HandOverCsv& csv) {
  // An empty folder would put the copies into the working folder and still file the originals.
  if (transferFolder.empty()) {
    LogEvent(MessageText(kIdNoTransferFolder), memo);
    if (mode == HandOverMode::Ask) op.Tell(kIdNoTransferFolder);
    return kIdNoTransferFolder;
  }
  const Teller teller{op, mode, memo};
  // Nobody is at the screen for a question about a data file's record while unattended.
  TLogOperator unattended(memo);
  OperatorPort& csvOperator = mode == HandOverMode::Unattended ? static_cast<OperatorPort&>(unattended) : op;
  // What a hand-over cut short left is settled first.
  for (const std::string& name : RecordedHandOvers(dataFolder)) {
    HandOverRecord r;
    if (const int err = ReadRecord(HandOverName(dataFolder, name), r); err != 0) {
      teller.Fail(kIdCopyFailed, {}, HandOverName(dataFolder, name), err);
      continue;
    }
    Settle(dataFolder, name, r, teller);
  }
  const std::vector<std::string> pending = PendingDataFiles(dataFolder);
  const std::set<std::string> csvCopies = CsvCopiesOf(dataFolder, pending);
  for (const std::string& name : pending) {
    // A separated-text copy goes with its data file.
    if (csvCopies.count(name) != 0) continue;
    const std::string record = HandOverName(dataFolder, name);
    if (platform::FileExists(record)) {
      // A record still waiting for its transfer folder is kept aside; one not yet settled
      // (its mark could not be written, or it could not be read) still needs the data file's
      // place to decide.
      HandOverRecord r;
      if (ReadRecord(record, r) != 0 || r.mark.empty()) continue;
      if (const int err = platform::RenameNoReplace(record, AsideRecordName(dataFolder, name)); err != 0) {
        teller.Fail(kIdCopyFailed, {}, name, err);
        continue;
      }
    }
    // The copy is made before the target is chosen: a file replaced there on the operator's
    // word is never left without the new one.
    if (!CsvCopyReady(dataFolder, name, csv, csvOperator, teller)) continue;
    std::string target;
    if (ChooseTarget(transferFolder, name, teller, target)) HandOver(dataFolder, name, target, teller);
    if (csv.fresh != nullptr && !Exists(dataFolder + name)) csv.fresh->Left(dataFolder + name);
  }
  return kStatusOk;
}

StatusCode ExportCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator,
                     OperatorPort& op) {
  const CsvMade made = MakeCsv(dataFile, csvFile, separator, op);
  if (IsOsErrorStatus(made.notMade)) {
    // The data file waits as it is; its copy is made at its hand-over.
    op.Tell(kIdCsvNotMade, {FileNameOf(dataFile), MessageText(made.notMade)});
  } else if (made.status != kStatusOk) {
    op.Tell(made.status);
  }
  return made.status;
}

StatusCode ExportCsvTellingOnce(const std::string& dataFile, const std::string& csvFile, const std::string& separator,
                                OperatorPort& op, TFreshCsvCopies& fresh) {
  const CsvMade made = MakeCsv(dataFile, csvFile, separator, op);
  if (made.notMade != kStatusOk) {
    if (fresh.CycleCopyNotMade(dataFile)) op.Tell(kIdCycleCsvNotMade, {FileNameOf(dataFile), MessageText(made.notMade)});
  } else if (made.status != kStatusOk) {
    op.Tell(made.status);
  }
  return made.status;
}

}  // namespace extractor
