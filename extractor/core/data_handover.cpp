#include "extractor/core/data_handover.h"

#include <cctype>
#include <filesystem>

#include "datafile/plc_fifo_file.h"
#include "platform/binary_file.h"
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
  file.SetOperator(&op);
  int count = 0;
  StatusCode result = file.CountFifoBlocks(dataFile, count);
  const fs::path target(csvFile);
  const std::string folder = target.parent_path().string() + "/";
  const std::string whole = platform::HiddenTempName(folder, target.filename().string());
  int written = 0;
  for (int n = 0; n < count; ++n) {
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records;
    std::uint32_t length = 0;
    StatusCode st = file.ReadFifoBlock(dataFile, n, header, records, length);
    // Each block into a file of its own first: a block that fails takes nothing else with it.
    const std::string part = platform::HiddenTempName(folder, target.filename().string());
    if (st == kStatusOk) st = file.ExportFifoCsv(header, records.data(), length, separator, part, true);
    if (st == kStatusOk) {
      platform::BinaryFile out;
      const std::int64_t size = platform::FileSizeOf(part);
      std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
      platform::BinaryFile in;
      bool ok = size >= 0 && in.Open(part, platform::BinaryFile::Access::Read) == 0 &&
                in.Read(bytes.data(), bytes.size()) == bytes.size();
      ok = ok && (written == 0 ? out.Create(whole) == 0 : out.Open(whole, platform::BinaryFile::Access::ReadWrite) == 0);
      ok = ok && out.SeekToEnd() == 0 && out.Write(bytes.data(), bytes.size()) && out.Sync() == 0 && out.Close() == 0;
      if (ok) ++written;
      else st = kFifoWriteFailed;
    }
    platform::DeleteFile(part);
    if (st != kStatusOk && result == kStatusOk) result = st;
  }
  if (written > 0 && platform::RenameReplacing(whole, csvFile) != 0) {
    platform::DeleteFile(whole);
    if (result == kStatusOk) result = kFifoWriteFailed;
  }
  if (result != kStatusOk) op.Tell(result);
  return result;
}

}  // namespace extractor
