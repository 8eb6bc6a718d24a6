#include "extractor/plc/plc_fifo_interface.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "comm/status/link_status.h"
#include "extractor/plc/controller.h"
#include "extractor/plc/data_file_names.h"
#include "extractor/plc/plc_status.h"
#include "platform/codepage.h"
#include "platform/fault_point.h"
#include "platform/files.h"

namespace extractor {

namespace {

constexpr std::size_t kDescriptorVersion = 2;
constexpr std::size_t kDescriptorCount = 3;
constexpr std::size_t kDescriptorSizes = 4;
constexpr std::size_t kDescriptorRecords = 12;
constexpr std::size_t kMaxNumberedBase = 8;

const std::uint8_t* RecordDescription(const std::array<std::uint8_t, kFifoDescriptorSize>& d, int fifo) {
  return d.data() + kDescriptorRecords + kFifoRecordHeaderSize * static_cast<std::size_t>(fifo);
}

}  // namespace

TPlcFifoInterface::TPlcFifoInterface(TPlcRequests& port, int station) : station_(station), port_(port) {
  int length = kFifoDescriptorSize;
  status_ = port_.ReadFifo(station_, -1, reinterpret_cast<char*>(descriptor_.data()), &length);
  if (status_ == kStatusOk && length < kFifoDescriptorSize) status_ = kFifoShortDescriptor;
  if (status_ == kStatusOk && descriptor_[kDescriptorCount] > kMaxFifos) status_ = kFifoBadCount;
  if (status_ != kStatusOk) {
    // Nothing of a refused answer is taken for sizes or record descriptions.
    descriptor_.fill(0);
    return;
  }
  for (int i = 0; i < kMaxFifos; ++i) recordSizes_[static_cast<std::size_t>(i)] = LoadLe16(RecordDescription(descriptor_, i) + 2);
  fifoCount_ = descriptor_[kDescriptorCount];
}

std::uint32_t TPlcFifoInterface::FifoCapacity(int fifo) const {
  return static_cast<std::uint32_t>(LoadLe16(descriptor_.data() + kDescriptorSizes + 2 * static_cast<std::size_t>(fifo))) *
         kFifoSizeUnit;
}

StatusCode TPlcFifoInterface::GetFifoFileSpec(int fifo, std::string& name, int& controlWord, int& mode) {
  if (status_ != kStatusOk) return status_;
  if (fifo < 0 || fifo >= fifoCount_) return kFifoBadNumber;
  const int variable = RecordDescription(descriptor_, fifo)[0];
  if (variable == kFifoNoFileSpecVariable) return kFifoNoFileName;

  std::uint8_t text[kFifoSpecLength] = {};
  {
    TTarnPlcAccess access(port_, 0);
    if (StatusCode st = access.ReadText(station_, variable, kFifoSpecLength, text); st != kStatusOk) return st;
  }
  // The characters after the length byte up to the first NUL, never past the variable.
  const char* chars = reinterpret_cast<const char*>(text + 1);
  const std::string cp1252(chars, strnlen(chars, kFifoSpecLength - 1));
  FifoFileSpec spec;
  if (StatusCode st = ParseFifoFileSpec(platform::Cp1252ToUtf8(cp1252), spec); st != kStatusOk) return st;
  if (spec.name.empty()) {
    spec.name = std::filesystem::path(FileName()).filename().string();
    // The remembered name came from an earlier copy into the data folder, or from nowhere.
    if (!IsSafeDataFileName(spec.name)) return kFifoNoFileName;
  }
  lastSpec_ = spec;
  name = spec.name;
  controlWord = spec.controlWord;
  mode = spec.mode;
  return kStatusOk;
}

// The data file of a copy. A name another file of the extractor has in the folder would make
// one file replace the other, or be taken for it: the copy goes to the first free numbered name,
// and so does a numbered copy whose name is there already.
StatusCode TPlcFifoInterface::ChooseTarget(const std::string& folder, const FifoFileSpec& spec, FifoCopy& copy) const {
  const int mode = spec.mode & 3;
  std::string& path = copy.path;
  path = folder + spec.name;
  const auto unusable = [&](const std::string& candidate) {
    return DataFileNameTaken(folder, std::filesystem::path(candidate).filename().string(), CsvCopies) ||
           (mode == fwmNumbered && platform::FileExists(candidate));
  };
  if (DataFileNameTaken(folder, spec.name, CsvCopies)) copy.takenName = spec.name;
  for (unsigned n = 0; unusable(path); ++n) {
    path = NumberedPath(folder + spec.name, n);
    if (mode == fwmNumbered && std::filesystem::path(path).stem().string().size() > kMaxNumberedBase)
      return kPlcBadBufferLength;
  }
  return mode == fwmNewOnly && platform::FileExists(path) ? kFifoFileExists : kStatusOk;
}

FifoRequestSeen SeenByFailedRequest(StatusCode status) {
  if (IsSpoiledReplyStatus(status)) return FifoRequestSeen::SpoiledReply;
  if (IsStationStatus(status)) return FifoRequestSeen::StationStatus;
  return FifoRequestSeen::Nothing;
}

StatusCode TPlcFifoInterface::ReadFifoData(int fifo, FifoCopy& copy) {
  const std::uint32_t capacity = FifoCapacity(fifo);
  std::vector<std::uint8_t>& data = copy.data;
  data.resize(std::min(copy.held, data.size()));
  copy.held = data.size();
  copy.reachedEnd = false;
  copy.asked = 0;
  copy.seen = FifoRequestSeen::Nothing;
  data.reserve(copy.held + capacity);
  // What this read took, beside the bytes held before it.
  const auto taken = [&] { return data.size() - copy.held; };
  char chunk[kFifoChunk];
  // Without a control word whole records a request: a reply lost on its way leaves the
  // controller's read position between two records. With one a lost reply is read again.
  const int recordSize = copy.header.recordSize;
  const bool wholeRecords = copy.controlWord == -1 && recordSize > 0 && recordSize <= kFifoChunk;
  const int request = wholeRecords ? kFifoChunk - kFifoChunk % recordSize : kFifoChunk;
  int busy = 0;
  for (;;) {
    int length = request;
    if (copy.controlWord == -1) {
      // What the controller delivers is gone from it: never ask for more than the copy holds,
      // the rest waits in the controller for the next copy.
      int room = static_cast<int>(capacity - taken());
      if (wholeRecords) room -= room % recordSize;
      length = std::min(length, room);
      if (length <= 0) return kStatusOk;
    }
    if (OnRequest && !OnRequest(static_cast<std::size_t>(length))) return kStatusOk;
    copy.asked = static_cast<std::size_t>(length);
    StatusCode st = port_.ReadFifo(station_, fifo, chunk, &length);
    int delivered = 0;
    bool kept = true;
    if (st == kPlcResourceBusy) {
      ++busy;
    } else {
      busy = 0;
      if (st == kStatusOk && length > 0) {
        delivered = length;
        // More than the FIFO can hold is no FIFO content: refused, nothing written past the buffer.
        if (taken() + static_cast<std::size_t>(length) > capacity) {
          st = kFifoOverflow;
          copy.asked = static_cast<std::size_t>(length);  // what the refused reply took away
        }
        else data.insert(data.end(), chunk, chunk + length);
        // Delivered, in memory only: a kill here loses the reply.
        platform::FaultPoint("fifo-read");
        if (st == kStatusOk && OnData) kept = OnData(data.data() + data.size() - length, static_cast<std::size_t>(length));
      }
    }
    if (OnReadProgress) OnReadProgress(delivered);
    if (ProcessMessages) ProcessMessages();
    if (st == kPlcResourceBusy) {
      if (busy > kFifoBusyLimit) {
        copy.seen = FifoRequestSeen::StationStatus;
        return st;
      }
      continue;
    }
    if (st == kFifoOverflow) copy.seen = FifoRequestSeen::SpoiledReply;
    else if (st != kStatusOk) copy.seen = SeenByFailedRequest(st);
    if (st != kStatusOk) return st;
    if (length <= 0) copy.reachedEnd = true;
    if (length <= 0 || !kept) return kStatusOk;
  }
}

StatusCode TPlcFifoInterface::PrepareFifoCopy(int fifo, const std::string& folder, FifoCopy& copy) {
  copy = FifoCopy{};
  if (status_ != kStatusOk) return status_;
  StatusCode check = kStatusOk;
  if (folder.empty()) check = kFifoNoDirectory;
  if (descriptor_[kDescriptorVersion] != 0) check = kFifoBadVersion;
  else if (fifo < 0 || fifo >= fifoCount_) check = kFifoBadNumber;
  if (check != kStatusOk) return check;

  std::string name;
  int mode = 0;
  if (StatusCode st = GetFifoFileSpec(fifo, name, copy.controlWord, mode); st != kStatusOk) return st;
  if (StatusCode st = ParseFifoRecordHeader(RecordDescription(descriptor_, fifo), copy.header); st != kStatusOk) return st;
  // Without a record size the data could never be split into records.
  if (copy.header.recordSize == 0) return kFifoNoRecordSize;

  std::string dataFolder = folder;
  if (dataFolder.back() != '/') dataFolder += '/';
  if (!platform::DirectoryExists(dataFolder)) {
    std::error_code ec;
    std::filesystem::create_directory(dataFolder, ec);
    if (!platform::DirectoryExists(dataFolder)) return kFifoNoFolder;
  }
  if (StatusCode st = ChooseTarget(dataFolder, lastSpec_, copy); st != kStatusOk) return st;
  if ((mode & 3) == fwmAppend) {
    copy.placement = (mode & kFifoModeNewDescription) != 0 ? FifoBlockPlacement::AppendNewBlock : FifoBlockPlacement::Append;
    // A file the reader refuses is not added to: the FIFO stays in the controller.
    if (platform::FileExists(copy.path)) return CutToWholeBlocks(copy.path, copy.cutBytes);
  }
  return kStatusOk;
}

StatusCode TPlcFifoInterface::ReadFifoToFile(int fifo, std::string& folder) {
  FifoCopy copy;
  if (StatusCode st = PrepareFifoCopy(fifo, folder, copy); st != kStatusOk) return st;
  // The whole FIFO into memory; the data file is touched only once it is complete.
  if (StatusCode st = ReadFifoData(fifo, copy); st != kStatusOk) return st;
  if (copy.data.empty()) {
    folder.clear();
    return kStatusOk;
  }
  const auto length = static_cast<std::uint32_t>(copy.data.size());
  if (StatusCode st = WriteFifoBlock(copy.path, copy.header, copy.data.data(), length, copy.placement); st != kStatusOk)
    return st;
  folder = std::filesystem::path(copy.path).filename().string();
  return length % copy.header.recordSize != 0 ? kFifoMisaligned : kStatusOk;
}

}  // namespace extractor
