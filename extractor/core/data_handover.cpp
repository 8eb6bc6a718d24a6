#include "extractor/core/data_handover.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "datafile/writer/fifo_csv.h"
#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/binary_file.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "shared/event_log.h"
#include "shared/message_format.h"
#include "shared/operator_port.h"

namespace extractor {

namespace fs = std::filesystem;

namespace {
constexpr const char* kProcessedFolder = "PROC/";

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

// The first name base + n + ext (n = 0, 1, ...) that no file has.
std::string FreeNumberedName(const std::string& path) {
  const fs::path p(path);
  const std::string base = (p.parent_path() / p.stem()).string();
  const std::string ext = p.extension().string();
  for (unsigned n = 0;; ++n) {
    std::string candidate = base + std::to_string(n) + ext;
    if (!fs::exists(candidate)) return candidate;
  }
}

void MoveToProcessed(const std::string& dataFolder, const std::string& name, const Teller& teller) {
  const std::string source = dataFolder + name;
  std::string processed = dataFolder + kProcessedFolder + name;
  if (fs::exists(processed) && platform::DeleteFile(processed) != 0) {
    teller.Fail(kIdNotMovedToProcessed, {processed}, "", 0);
    processed = FreeNumberedName(processed);
  }
  const int err = platform::RenameNoReplace(source, processed);
  if (err == 0) return;
  teller.Fail(kIdNotMovedToProcessed, {processed}, "", err);
  // Handed over all the same: set aside, so that the next hand-over does not repeat it.
  platform::RenameNoReplace(source, platform::HiddenTempName(dataFolder, name));
}

constexpr const char* kHandOverSuffix = ".handover";
// The record's second line once the data file is filed, or when only the staged copy is left to
// remove (its data file is handed over anew).
constexpr const char* kFiledMark = "filed";
constexpr const char* kDiscardMark = "discard";

// ".NAME.handover" in `folder`: hidden, so neither the hand-over nor the viewer takes it. In the
// data folder it records a hand-over in progress: the target's path, then a mark ("filed" or
// "discard") that tells a restart whether to publish or remove the staged copy. In the transfer
// folder it is the complete copy waiting for its final name NAME.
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  return fs::file_size(a, ea) == fs::file_size(b, eb) && !ea && !eb && ReadAll(a) == ReadAll(b);
}

// True when `file` begins with the bytes of `copy`: the data file a copy was taken from, grown
// since by appends at most.
bool BeginsWith(const std::string& file, const std::string& copy) {
  const std::string head = ReadAll(copy);
  return ReadAll(file).compare(0, head.size(), head) == 0;
}

struct HandOverRecord {
  std::string target;
  std::string mark;
};

HandOverRecord ReadRecord(const std::string& path) {
  std::istringstream lines(ReadAll(path));
  HandOverRecord record;
  std::getline(lines, record.target);
  std::getline(lines, record.mark);
  return record;
}

// A free name for a record of data file `name` kept aside: it holds no new hand-over of that
// name back.
std::string AsideRecordName(const std::string& dataFolder, const std::string& name) {
  for (unsigned n = 0;; ++n) {
    const std::string aside = HandOverName(dataFolder, name + "." + std::to_string(n));
    if (!platform::FileExists(aside)) return aside;
  }
}

// Gives the staged copy its final name. A file that took that name meanwhile is kept: the copy
// takes the first free numbered name instead, told as at the choice of the target.
int PublishStaged(const std::string& staged, const std::string& target, LogMemo* memo) {
  int err = platform::RenameNoReplace(staged, target);
  if (err != EEXIST) return err;
  const std::string numbered = FreeNumberedName(target);
  LogEvent(FormatMessageText(kIdSavedAs, {fs::path(numbered).filename().string()}), memo);
  return platform::RenameNoReplace(staged, numbered);
}

// The separated-text copy of data file `name` goes with it: into the transfer folder beside the
// target, under the target's name with ".csv" (an older copy of that name gives way), and then
// into "PROC/". A copy already in place with the same bytes is only filed.
void HandOverCsvCopy(const std::string& dataFolder, const std::string& name, const std::string& target,
                     const Teller& teller) {
  const std::string csvName = fs::path(CsvCopyPath(dataFolder + name)).filename().string();
  const std::string source = dataFolder + csvName;
  if (!platform::FileExists(source)) return;
  const std::string csvTarget = CsvCopyPath(target);
  if (platform::FileExists(csvTarget) && !SameBytes(source, csvTarget)) platform::DeleteFile(csvTarget);
  if (!platform::FileExists(csvTarget)) {
    if (const int err = platform::CopyFileDurably(source, csvTarget); err != 0) {
      teller.Fail(kIdCopyFailed, {}, csvName, err);
      return;
    }
  }
  MoveToProcessed(dataFolder, csvName, teller);
}

// Settles what a hand-over killed half-way left, by the state of its data file. A data file
// that still stands in the data folder (the staged copy is where it begins) was not filed: the
// copy goes and the file, as it is now, is handed over again. A filed data file's copy takes its
// final name once its transfer folder can be reached; till then the record waits, holding no
// data file back.
void FinishInterruptedHandOvers(const std::string& dataFolder, const Teller& teller) {
  for (const std::string& name : RecordedHandOvers(dataFolder)) {
    const std::string record = HandOverName(dataFolder, name);
    const HandOverRecord r = ReadRecord(record);
    if (r.target.empty()) {
      platform::DeleteFile(record);
      continue;
    }
    const std::string source = dataFolder + name;
    const std::string staged = StagedCopyOf(r.target);
    const bool reachable = platform::DirectoryExists(fs::path(r.target).parent_path().string());
    if (r.mark == kDiscardMark) {
      if (reachable && platform::FileExists(staged) && platform::DeleteFile(staged) != 0) continue;
      if (reachable) platform::DeleteFile(record);
      continue;
    }
    const bool filed = r.mark == kFiledMark || !platform::FileExists(source) ||
                       (reachable && platform::FileExists(staged) && !BeginsWith(source, staged));
    if (!filed) {
      // Out of reach, the copy is removed once the folder is back (by a record kept aside); if
      // even that record cannot be written, the hidden copy waits for the next hand-over to
      // that target, which removes it.
      if (!reachable)
        platform::WriteFileAtomically(AsideRecordName(dataFolder, name), r.target + "\n" + kDiscardMark + "\n");
      else if (platform::FileExists(staged))
        platform::DeleteFile(staged);
      platform::DeleteFile(record);
      continue;
    }
    if (!reachable) continue;
    if (platform::FileExists(staged)) {
      if (const int err = PublishStaged(staged, r.target, teller.memo); err != 0) {
        teller.Fail(kIdCopyFailed, {}, name, err);
        continue;
      }
    }
    if (!platform::FileExists(source)) HandOverCsvCopy(dataFolder, name, r.target, teller);
    platform::DeleteFile(record);
  }
}

// A record left by a filed data file whose transfer folder cannot be reached is moved to a
// name of its own, so that a new data file of that name is handed over meanwhile.
int SetRecordAside(const std::string& dataFolder, const std::string& name) {
  return platform::RenameNoReplace(HandOverName(dataFolder, name), AsideRecordName(dataFolder, name));
}

// The names of the separated-text copies of the waiting data files (never a file's own name).
std::set<std::string> CsvCopiesOf(const std::string& dataFolder, const std::vector<std::string>& names) {
  std::set<std::string> copies;
  for (const std::string& name : names) copies.insert(fs::path(CsvCopyPath(dataFolder + name)).filename().string());
  return copies;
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
                              HandOverMode mode, LogMemo* memo) {
  // An empty folder would put the copies into the working folder and still file the originals.
  if (transferFolder.empty()) {
    LogEvent(MessageText(kIdNoTransferFolder), memo);
    if (mode == HandOverMode::Ask) op.Tell(kIdNoTransferFolder);
    return kIdNoTransferFolder;
  }
  const Teller teller{op, mode, memo};
  FinishInterruptedHandOvers(dataFolder, teller);
  const std::vector<std::string> pending = PendingDataFiles(dataFolder);
  const std::set<std::string> csvCopies = CsvCopiesOf(dataFolder, pending);
  for (const std::string& name : pending) {
    // A separated-text copy goes with its data file.
    if (csvCopies.count(name) != 0) continue;
    const std::string record = HandOverName(dataFolder, name);
    if (platform::FileExists(record)) {
      if (const int err = SetRecordAside(dataFolder, name); err != 0) {
        teller.Fail(kIdCopyFailed, {}, name, err);
        continue;
      }
    }
    std::string target = transferFolder + name;
    if (fs::exists(target) && mode == HandOverMode::Unattended) {
      target = FreeNumberedName(target);
      LogEvent(FormatMessageText(kIdSavedAs, {fs::path(target).filename().string()}), memo);
    } else if (fs::exists(target)) {
      if (op.Ask(kIdTargetExists, {fs::path(target).filename().string()}, mkYesNo2) == mrYes) {
        platform::DeleteFile(target);
      } else {
        target = FreeNumberedName(target);
        if (op.Ask(kIdSavedAs, {fs::path(target).filename().string()}) != mrOk) continue;
      }
    }
    // The copy is complete and on the disk under a hidden name, the data file filed, and only
    // then the copy takes its final name: a kill at any point leaves a record that tells the
    // next hand-over whether to finish the copy or to hand the file over again.
    const std::string staged = StagedCopyOf(target);
    // No record names a staged copy of this target any more: one there is left over.
    if (platform::FileExists(staged)) platform::DeleteFile(staged);
    int err = platform::WriteFileAtomically(record, target + "\n");
    if (err == 0) err = platform::CopyFileDurably(dataFolder + name, staged);
    if (err != 0) {
      platform::DeleteFile(record);
      teller.Fail(kIdCopyFailed, {}, name, err);
      continue;
    }
    platform::FaultPoint("handover-copied");
    MoveToProcessed(dataFolder, name, teller);
    platform::WriteFileAtomically(record, target + "\n" + kFiledMark + "\n");
    platform::FaultPoint("handover-filed");
    if (err = PublishStaged(staged, target, memo); err != 0) {
      teller.Fail(kIdCopyFailed, {}, name, err);
      continue;
    }
    platform::FaultPoint("handover-published");
    HandOverCsvCopy(dataFolder, name, target, teller);
    platform::DeleteFile(record);
  }
  return kStatusOk;
}

std::string CsvCopyPath(const std::string& dataFile) {
  fs::path copy(dataFile);
  std::string ext = copy.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".csv") return dataFile + ".csv";
  return copy.replace_extension(".csv").string();
}

StatusCode ExportCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator,
                     OperatorPort& op) {
  TPlcFifoFile file;
  TFifoBlockReader blocks;
  file.SetOperator(&op);
  int count = 0;
  StatusCode result = file.OpenFifoBlocks(dataFile, blocks, count);
  const fs::path target(csvFile);
  const std::string folder = target.parent_path().string() + "/";
  // Written under a hidden name beside the copy and renamed over it once complete and on the
  // disk: a copy cut short never stands under its name.
  const std::string whole = platform::HiddenTempName(folder, target.filename().string());
  platform::BinaryFile out;
  bool writeFailed = false;
  for (int n = 0; n < count && !writeFailed; ++n) {
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records;
    std::uint32_t length = 0;
    std::string lines;
    StatusCode st = blocks.ReadBlock(n, header, records, length);
    // A block that fails adds nothing and takes nothing else with it.
    if (st == kStatusOk) st = FormatFifoCsv(header, records.data(), length, separator, lines);
    if (st == kStatusOk) {
      writeFailed = !(out.IsOpen() || out.Create(whole) == 0) || !out.Write(lines.data(), lines.size());
      if (writeFailed) st = kFifoWriteFailed;
      platform::FaultPoint("csv-block-written");
    }
    if (st != kStatusOk && result == kStatusOk) result = st;
  }
  if (out.IsOpen()) {
    writeFailed = out.Sync() != 0 || writeFailed;
    writeFailed = out.Close() != 0 || writeFailed;
    if (writeFailed || platform::RenameReplacingDurably(whole, csvFile) != 0) {
      platform::DeleteFile(whole);
      if (result == kStatusOk) result = kFifoWriteFailed;
    }
  }
  if (result != kStatusOk) op.Tell(result);
  return result;
}

}  // namespace extractor
