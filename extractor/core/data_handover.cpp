#include "extractor/core/data_handover.h"

#include <cctype>
#include <filesystem>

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

bool HasPendingData(const std::string& dataFolder) { return !PendingDataFiles(dataFolder).empty(); }

StatusCode MoveDataToTransfer(const std::string& dataFolder, const std::string& transferFolder, OperatorPort& op,
                              HandOverMode mode, LogMemo* memo) {
  // An empty folder would put the copies into the working folder and still file the originals.
  if (transferFolder.empty()) {
    LogEvent(MessageText(kIdNoTransferFolder), memo);
    if (mode == HandOverMode::Ask) op.Tell(kIdNoTransferFolder);
    return kIdNoTransferFolder;
  }
  for (const std::string& name : PendingDataFiles(dataFolder)) {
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
    // Written under a hidden name and renamed when complete: the viewer never collects half a file.
    if (platform::CopyFileDurably(dataFolder + name, target) != 0) {
      Report(op, kIdCopyFailed, {});
      continue;
    }
    MoveToProcessed(dataFolder, name, op);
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
