#include "extractor/core/fifo_spill.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "datafile/plc_fifo_file_reader.h"
#include "platform/files.h"

namespace extractor {

namespace {

// "K7T spill 1", TAB, the placement (0 replace, 1 append, 2 append a new block), TAB, the data
// file's name in the data folder, LF; the 24 bytes of the record description; the data.
constexpr const char* kFirstWord = "K7T spill 1";

std::string Head(const FifoCopy& copy) {
  std::string head = std::string(kFirstWord) + '\t' + std::to_string(static_cast<int>(copy.placement)) + '\t' +
                     std::filesystem::path(copy.path).filename().string() + '\n';
  const FifoRecordHeaderBytes raw = EncodeFifoRecordHeader(copy.header);
  head.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  return head;
}

}  // namespace

std::string FifoSpillPath(const std::string& dataFolder, int fifo) {
  return dataFolder + kFifoSpillPrefix + std::to_string(fifo);
}

int FifoOfSpillName(const std::string& name) {
  const std::string prefix = kFifoSpillPrefix;
  if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const char digit = name.back();
  return digit >= '0' && digit < '0' + kMaxFifos ? digit - '0' : -1;
}

TFifoSpill::TFifoSpill(std::string path, const FifoCopy& copy) : path_(std::move(path)), copy_(copy) {}

bool TFifoSpill::Add(const std::uint8_t* bytes, std::size_t count) {
  if (!whole_) return false;
  if (count == 0) return true;
  if (!file_.IsOpen()) {
    const std::string head = Head(copy_);
    if (file_.Create(path_) != 0) {
      whole_ = false;
      return false;
    }
    if (!file_.Write(head.data(), head.size())) {
      whole_ = false;
      file_.Close();
      platform::DeleteFile(path_);
      return false;
    }
  }
  const std::int64_t former = file_.Size();
  if (former < 0 || !file_.Write(bytes, count)) {
    // What came before stays readable; the rest is added when the copy is held (Complete).
    if (former >= 0) file_.Truncate(former);
    whole_ = false;
    return false;
  }
  spilled_ += count;
  return true;
}

StatusCode TFifoSpill::Write(const std::string& path, const FifoCopy& copy) {
  std::string bytes = Head(copy);
  bytes.append(reinterpret_cast<const char*>(copy.data.data()), copy.data.size());
  return platform::WriteFileAtomically(path, bytes) == 0 ? kStatusOk : kFifoWriteFailed;
}

std::size_t TFifoSpill::Complete(const std::string& path, const FifoCopy& copy, std::size_t spilled) {
  const std::size_t size = copy.data.size();
  if (spilled == 0) return Write(path, copy) == kStatusOk ? size : 0;
  const std::size_t kept = std::min(spilled, size);
  const auto head = static_cast<std::int64_t>(Head(copy).size());
  const std::int64_t end = head + static_cast<std::int64_t>(kept);
  platform::BinaryFile file;
  // Only a spill of the length its data says is added to; another is written anew.
  if (file.Open(path, platform::BinaryFile::Access::ReadWrite) != 0 ||
      file.Size() != head + static_cast<std::int64_t>(spilled)) {
    file.Close();
    return Write(path, copy) == kStatusOk ? size : kept;
  }
  // More than the copy kept (a record cut short before a failed request) goes; the copy's own
  // bytes are there either way.
  if (spilled >= size) {
    if (file.Truncate(end) != 0) Write(path, copy);
    return size;
  }
  if (file.SeekToEnd() != 0 || !file.Write(copy.data.data() + kept, size - kept)) {
    file.Truncate(end);
    return kept;
  }
  return file.Close() == 0 ? size : kept;
}

bool TFifoSpill::Load(const std::string& path, FifoCopy& copy) {
  // A folder of the name is no spill (and reading it would throw).
  if (!platform::FileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return false;
  const std::size_t end = text.find('\n');
  if (end == std::string::npos || text.size() < end + 1 + kFifoRecordHeaderSize) return false;
  const std::string line = text.substr(0, end);
  const std::string first = std::string(kFirstWord) + '\t';
  if (line.compare(0, first.size(), first) != 0 || line.size() < first.size() + 3 || line[first.size() + 1] != '\t')
    return false;
  const int placement = line[first.size()] - '0';
  const std::string name = line.substr(first.size() + 2);
  if (placement < 0 || placement > 2 || name.empty() || name.find('/') != std::string::npos || name[0] == '.')
    return false;
  copy = FifoCopy{};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(text.data() + end + 1);
  if (TPlcFifoFileReader::ParseFifoRecordHeader(raw, copy.header) != kStatusOk || copy.header.recordSize == 0) return false;
  copy.placement = static_cast<FifoBlockPlacement>(placement);
  copy.path = std::filesystem::path(path).parent_path().string() + '/' + name;
  copy.data.assign(raw + kFifoRecordHeaderSize, reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
  return true;
}

}  // namespace extractor
