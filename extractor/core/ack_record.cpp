#include "extractor/core/ack_record.h"

#include <filesystem>
#include <sstream>

#include "extractor/core/fifo_spill.h"
#include "extractor/core/tab_fields.h"
#include "platform/binary_file.h"
#include "platform/files.h"
#include "platform/whole_file.h"

namespace extractor {

namespace {

// The first line, then one line a change, fields split by TAB, file names relative to the
// data folder:
//   P  station  control word  I|D  replaces (0/1)  size before  size after  length offset  former length
//      file  stage file  [spill file]
//   R  station  control word
constexpr const char* kFirstLine = "K7T acknowledgement record 1";
// A record of this size without entries is emptied.
constexpr std::int64_t kCompactSize = 4096;

std::string NameIn(const std::string& folder, const std::string& path) {
  return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

// A name the record may hold: a file of the data folder itself.
bool PlainName(const std::string& name) { return name.find('/') == std::string::npos && name != "." && name != ".."; }

std::string PutLine(const std::string& folder, const AckEntry& e) {
  std::ostringstream out;
  out << "P\t" << e.station << '\t' << e.controlWord << '\t' << (e.state == AckState::OnDisk ? 'D' : 'I') << '\t'
      << (e.write.replaces ? 1 : 0) << '\t' << e.write.formerSize << '\t' << e.write.newSize << '\t'
      << e.write.lengthOffset << '\t' << e.write.formerLength << '\t' << NameIn(folder, e.write.path) << '\t'
      << NameIn(folder, e.write.stagePath);
  if (!e.spill.empty()) out << '\t' << NameIn(folder, e.spill);
  out << '\n';
  return out.str();
}

bool SameCopy(const AckEntry& e, int station, int controlWord) {
  return e.station == station && e.controlWord == controlWord;
}

// Applies one line to the entries; false for a line that is no change of the record.
bool Apply(const std::string& line, const std::string& folder, std::vector<AckEntry>& entries) {
  const std::vector<std::string> f = TabFields(line);
  AckEntry e;
  try {
    if (f.size() == 3 && f[0] == "R") {
      const int station = std::stoi(f[1]);
      const int controlWord = std::stoi(f[2]);
      std::erase_if(entries, [&](const AckEntry& x) { return SameCopy(x, station, controlWord); });
      return true;
    }
    if ((f.size() != 11 && f.size() != 12) || f[0] != "P" || (f[3] != "I" && f[3] != "D") || f[9].empty() ||
        !PlainName(f[9]) || !PlainName(f[10]) || (f.size() == 12 && (f[11].empty() || !PlainName(f[11]))))
      return false;
    e.station = std::stoi(f[1]);
    e.controlWord = std::stoi(f[2]);
    e.write.replaces = f[4] == "1";
    e.write.formerSize = std::stoll(f[5]);
    e.write.newSize = std::stoll(f[6]);
    e.write.lengthOffset = std::stoll(f[7]);
    e.write.formerLength = static_cast<std::uint32_t>(std::stoul(f[8]));
  } catch (const std::exception&) {
    return false;
  }
  e.state = f[3] == "D" ? AckState::OnDisk : AckState::Intent;
  e.write.path = folder + f[9];
  e.write.stagePath = f[10].empty() ? "" : folder + f[10];
  if (f.size() == 12) e.spill = folder + f[11];
  std::erase_if(entries, [&](const AckEntry& x) { return SameCopy(x, e.station, e.controlWord); });
  entries.push_back(e);
  return true;
}

}  // namespace

TAckRecord::TAckRecord(std::string dataFolder) : folder_(std::move(dataFolder)) {}

bool TAckRecord::Load() {
  entries_.clear();
  rewrite_ = true;
  readError_ = 0;
  const std::string path = folder_ + kAckRecordName;
  if (!platform::FileExists(path)) return true;
  std::string text;
  if ((readError_ = platform::ReadWholeFile(path, text)) != 0) return false;
  if (text.empty()) return true;
  std::size_t start = 0;
  bool first = true;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const bool ok = first ? line == kFirstLine : Apply(line, folder_, entries_);
    first = false;
    if (!ok) {
      entries_.clear();
      return false;
    }
  }
  // A last line without its end is a change a crash cut short: it never happened.
  return !first;
}

const AckEntry* TAckRecord::Find(int station, int controlWord) const {
  for (const AckEntry& e : entries_)
    if (SameCopy(e, station, controlWord)) return &e;
  return nullptr;
}

StatusCode TAckRecord::Put(const AckEntry& entry) {
  std::erase_if(entries_, [&](const AckEntry& e) { return SameCopy(e, entry.station, entry.controlWord); });
  entries_.push_back(entry);
  return Append(PutLine(folder_, entry));
}

StatusCode TAckRecord::Remove(int station, int controlWord) {
  if (Find(station, controlWord) == nullptr) return kStatusOk;
  std::erase_if(entries_, [&](const AckEntry& e) { return SameCopy(e, station, controlWord); });
  return Append("R\t" + std::to_string(station) + '\t' + std::to_string(controlWord) + '\n');
}

StatusCode TAckRecord::Synced() { return rewrite_ ? Rewrite() : kStatusOk; }

StatusCode TAckRecord::Append(const std::string& line) {
  if (rewrite_) return Rewrite();
  platform::BinaryFile file;
  bool written = file.Open(folder_ + kAckRecordName, platform::BinaryFile::Access::ReadWrite) == 0;
  const std::int64_t size = written ? file.Size() : -1;
  // Nothing in flight: the history goes.
  if (written && entries_.empty() && size > kCompactSize) {
    written = file.Truncate(static_cast<std::int64_t>(std::string(kFirstLine).size()) + 1) == 0 && file.Sync() == 0;
  } else {
    written = written && file.SeekToEnd() == 0 && file.Write(line.data(), line.size()) && file.Sync() == 0;
  }
  written = file.Close() == 0 && written;
  if (written) return kStatusOk;
  rewrite_ = true;
  return kFifoWriteFailed;
}

StatusCode TAckRecord::Rewrite() {
  std::string text = std::string(kFirstLine) + '\n';
  for (const AckEntry& e : entries_) text += PutLine(folder_, e);
  rewrite_ = platform::WriteFileAtomically(folder_ + kAckRecordName, text) != 0;
  return rewrite_ ? kFifoWriteFailed : kStatusOk;
}

std::vector<std::string> TAckRecord::Recover() {
  std::vector<std::string> takenBack;
  TPlcFifoFile file;
  std::vector<AckEntry> kept;
  for (const AckEntry& e : entries_) {
    bool safe = e.state == AckState::OnDisk;
    if (safe && !e.write.stagePath.empty() && platform::FileExists(e.write.stagePath))
      safe = file.CommitFifoBlock(e.write) == kStatusOk;
    if (!safe) {
      TPlcFifoFile::UndoFifoBlock(e.write);
      takenBack.push_back(e.write.path);
    } else if (!e.spill.empty()) {
      // The write's records go from the spill; what it holds beyond them stays.
      TFifoSpill::Written(e.spill);
    }
    if (safe && e.controlWord != -1) kept.push_back(e);
  }
  entries_ = std::move(kept);
  Rewrite();
  // Stage files of writes that never got to OnDisk, and left-overs of the record's own rewrites.
  const std::string recordTemp = "." + std::string(kAckRecordName) + ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, recordTemp.size(), recordTemp) == 0 || IsFifoStageName(name))
      platform::DeleteFile(it->path().string());
  }
  return takenBack;
}

}  // namespace extractor
