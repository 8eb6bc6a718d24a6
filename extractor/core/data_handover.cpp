#include "extractor/core/data_handover.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "datafile/writer/fifo_csv.h"
#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/binary_file.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "shared/event_log.h"
#include "shared/message_format.h"
#include "shared/operator_port.h"

namespace extractor {

namespace fs = std::filesystem;

namespace {
constexpr const char* kProcessedFolder = "PROC/";

void Report(OperatorPort& op, int id, const std::vector<std::string>& args) {
  op.Tell(id, args);
  LogToFile(FormatMessageText(id, args));
}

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

void MoveToProcessed(const std::string& dataFolder, const std::string& name, OperatorPort& op) {
  const std::string source = dataFolder + name;
  std::string processed = dataFolder + kProcessedFolder + name;
  if (fs::exists(processed) && platform::DeleteFile(processed) != 0) {
    Report(op, kIdNotMovedToProcessed, {processed});
    processed = FreeNumberedName(processed);
  }
  if (platform::RenameNoReplace(source, processed) == 0) return;
  Report(op, kIdNotMovedToProcessed, {processed});
  // Handed over all the same: set aside, so that the next hand-over does not repeat it.
  platform::RenameNoReplace(source, platform::HiddenTempName(dataFolder, name));
}

constexpr const char* kHandOverSuffix = ".handover";

// ".NAME.handover" in `folder`: hidden, so neither the hand-over nor the viewer takes it. In the
// data folder it is the record of a hand-over under way (it holds the target's path); in the
// transfer folder it is the complete copy waiting for its final name NAME.
std::string HandOverName(const std::string& folder, const std::string& name) {
  return folder + "." + name + kHandOverSuffix;
}

std::string StagedCopyOf(const std::string& target) {
  const fs::path p(target);
  return HandOverName(p.parent_path().string() + "/", p.filename().string());
}

// The data files of the data folder with a hand-over record.
std::vector<std::string> RecordedHandOvers(const std::string& dataFolder) {
  const std::string suffix = kHandOverSuffix;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= suffix.size() + 1 || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 || !it->is_regular_file(ec)) {
      continue;
    }
    names.push_back(name.substr(1, name.size() - suffix.size() - 1));
  }
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  return fs::file_size(a, ea) == fs::file_size(b, eb) && !ea && !eb && ReadAll(a) == ReadAll(b);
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

// Settles what a hand-over killed half-way left. A staged copy whose data file was filed takes
// its final name; one whose data file still waits with the same bytes goes, and the file is
// handed over again. A record whose transfer folder is away, or whose copy cannot take its
// name, stays for the next hand-over.
void FinishInterruptedHandOvers(const std::string& dataFolder, OperatorPort& op, LogMemo* memo) {
  for (const std::string& name : RecordedHandOvers(dataFolder)) {
    const std::string record = HandOverName(dataFolder, name);
    std::string target = ReadAll(record);
    while (!target.empty() && target.back() == '\n') target.pop_back();
    if (!target.empty()) {
      const std::string staged = StagedCopyOf(target);
      if (!platform::DirectoryExists(fs::path(target).parent_path().string())) continue;
      if (platform::FileExists(staged)) {
        const std::string source = dataFolder + name;
        if (platform::FileExists(source) && SameBytes(source, staged)) {
          if (platform::DeleteFile(staged) != 0) continue;
        } else if (PublishStaged(staged, target, memo) != 0) {
          Report(op, kIdCopyFailed, {});
          continue;
        }
      }
    }
    platform::DeleteFile(record);
  }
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
  FinishInterruptedHandOvers(dataFolder, op, memo);
  for (const std::string& name : PendingDataFiles(dataFolder)) {
    const std::string record = HandOverName(dataFolder, name);
    if (platform::FileExists(record)) {  // an earlier hand-over of this name is not settled yet
      Report(op, kIdCopyFailed, {});
      continue;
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
    if (platform::WriteFileAtomically(record, target + "\n") != 0 ||
        platform::CopyFileDurably(dataFolder + name, staged) != 0) {
      platform::DeleteFile(record);
      Report(op, kIdCopyFailed, {});
      continue;
    }
    platform::FaultPoint("handover-copied");
    MoveToProcessed(dataFolder, name, op);
    platform::FaultPoint("handover-filed");
    if (PublishStaged(staged, target, memo) != 0) {
      Report(op, kIdCopyFailed, {});
      continue;
    }
    platform::FaultPoint("handover-published");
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
