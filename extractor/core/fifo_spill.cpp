#include "extractor/core/fifo_spill.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "datafile/plc_fifo_file_reader.h"
#include "extractor/core/tab_fields.h"
#include "platform/files.h"

namespace extractor {

namespace {

// "K7T spill 4", TAB, the mark (R: a read under way, Q: and a request of it in flight, H: what
// is held) and the length of the request in flight (3 digits), TAB, the bytes skipped, TAB, the
// bytes of records to write after them (while a read is under way: the bytes of data it holds,
// so that what a power cut left beside them shows) (both 10 digits), TAB, the gaps of the tail
// (their count, one digit, then kMostTailGaps of: the position in 8 hexadecimal digits, the kind
// and the request's length in 2 hexadecimal digits; unused ones "00000000-00"), TAB, the
// placement (0 replace, 1 append, 2 append a new block), TAB, the data file's name in the data
// folder, LF; the 24 bytes of the record description; the data. The head is of fixed width, so
// it is rewritten in place. Version 3 ("K7T spill 3") is the same but says nothing of its data
// while a read is under way. Version 2 ("K7T spill 2", TAB, the mark, TAB, the skip, TAB, the
// records, TAB, where in the tail bytes may be missing: sign and 10 digits, -1 none, TAB, the
// placement, TAB, the name) says nothing of the lengths; version 1 ("K7T spill 1", TAB, the
// placement, TAB, the name, LF, the description, the data) is a read under way from the data's
// first byte.
constexpr const char* kFirstWord = "K7T spill 4";
constexpr const char* kFirstWordV3 = "K7T spill 3";
constexpr const char* kFirstWordV2 = "K7T spill 2";
constexpr const char* kFirstWordV1 = "K7T spill 1";
constexpr char kReading = 'R';
constexpr char kAsking = 'Q';
constexpr char kHeld = 'H';
constexpr char kUnusedGap = '-';
// Where the mark lies: after the first word and its TAB; the skip and the records after it.
constexpr std::int64_t kMarkOffset = 12;
constexpr std::size_t kMarkWidth = 4;
constexpr std::size_t kGapWidth = 11;
// A spill skipping more than this before its data is written anew before the next read.
constexpr std::size_t kMostSkipped = 65536;

std::string MarkText(char mark, std::size_t asked) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%03zu", mark, std::min<std::size_t>(asked, 999));
  return text;
}

std::string GapsText(const std::vector<TailGap>& gaps) {
  std::string out = std::to_string(gaps.size());
  char text[16];
  for (std::size_t i = 0; i < kMostTailGaps; ++i) {
    if (i < gaps.size()) {
      std::snprintf(text, sizeof text, "%08zx%c%02zx", gaps[i].at, static_cast<char>(gaps[i].kind),
                    std::min<std::size_t>(gaps[i].asked, 0xff));
    } else {
      std::snprintf(text, sizeof text, "%08x%c%02x", 0u, kUnusedGap, 0u);
    }
    out += text;
  }
  return out;
}

std::string Head(char mark, std::size_t asked, std::size_t skip, std::size_t records, const std::vector<TailGap>& gaps,
                 const FifoCopy& copy) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "\t%010zu\t%010zu\t", skip, records);
  char placement[8];
  std::snprintf(placement, sizeof placement, "\t%d\t", static_cast<int>(copy.placement));
  std::string head = std::string(kFirstWord) + "\t" + MarkText(mark, asked) + numbers + GapsText(gaps) + placement +
                     std::filesystem::path(copy.path).filename().string() + '\n';
  const FifoRecordHeaderBytes raw = EncodeFifoRecordHeader(copy.header);
  head.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  return head;
}

// Records longer than a request: the FIFO's spill stays between reads, empty when nothing is
// held, to tell a start that the controller's read position lies on a record boundary.
bool LongRecords(const TFifoRecordHeader& header) { return header.recordSize > kFifoChunk; }
// What the next start needs a spill for: bytes held, gaps (where the read position may lie), or
// with records longer than a request the mark that it lies on a boundary.
bool Needed(const HeldCopy& held) {
  return !held.copy.data.empty() || !held.gaps.empty() || LongRecords(held.copy.header);
}

// The mark and the two numbers after it, as written in place.
std::string MarkFields(char mark, std::size_t asked, std::size_t skip, std::size_t records) {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "\t%010zu\t%010zu", skip, records);
  return MarkText(mark, asked) + numbers;
}

// A removal brought to the disk, so that the spill does not come back after a power cut.
void RemoveDurably(const std::string& path) {
  if (platform::FileExists(path) && platform::DeleteFile(path) == 0) platform::SyncFolderOf(path);
}

std::string HeadOf(const HeldCopy& held, char mark) {
  return Head(mark, 0, held.spillSkip, held.records, held.gaps, held.copy);
}

bool Number(const std::string& text, std::size_t width, long long& out) {
  if (text.size() != width) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() + text.size();
}

bool ParseMark(const std::string& text, HeldCopy& held) {
  long long asked = 0;
  if (text.size() != kMarkWidth || !Number(text.substr(1), 3, asked) || asked < 0) return false;
  if (text[0] != kReading && text[0] != kAsking && text[0] != kHeld) return false;
  held.reading = text[0] != kHeld;
  held.asking = text[0] == kAsking;
  held.asked = static_cast<std::size_t>(asked);
  return true;
}

bool Hex(const std::string& text, long long& out) {
  if (text.empty() || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  out = std::strtoll(text.c_str(), nullptr, 16);
  return true;
}

// The gaps, in order of their positions; false for what is no such field.
bool ParseGaps(const std::string& text, std::vector<TailGap>& gaps) {
  if (text.size() != 1 + kMostTailGaps * kGapWidth || text[0] < '0' || text[0] > '0' + static_cast<int>(kMostTailGaps))
    return false;
  gaps.clear();
  for (int i = 0; i < text[0] - '0'; ++i) {
    const std::string gap = text.substr(1 + static_cast<std::size_t>(i) * kGapWidth, kGapWidth);
    long long at = 0, asked = 0;
    const char kind = gap[8];
    if (!Hex(gap.substr(0, 8), at) || !Hex(gap.substr(9), asked)) return false;
    using K = TailGap::Kind;
    const K kinds[] = {K::Reply, K::ReplyAtMost, K::Unknown, K::Lost, K::Boundary};
    if (std::none_of(std::begin(kinds), std::end(kinds), [kind](K k) { return static_cast<char>(k) == kind; }))
      return false;
    if ((kind == static_cast<char>(K::Reply) || kind == static_cast<char>(K::Lost)) && asked == 0) return false;
    if (!gaps.empty() && static_cast<std::size_t>(at) < gaps.back().at) return false;
    gaps.push_back({static_cast<std::size_t>(at), static_cast<TailGap::Kind>(kind), static_cast<std::size_t>(asked)});
  }
  return true;
}

// The spill's head; false for what is no spill. `headSize`: its bytes up to the data.
bool ParseHead(const std::string& text, HeldCopy& held, std::size_t& headSize) {
  const std::size_t end = text.find('\n');
  if (end == std::string::npos || text.size() < end + 1 + kFifoRecordHeaderSize) return false;
  std::vector<std::string> f = TabFields(text.substr(0, end));
  held = HeldCopy{};
  long long skip = 0, records = 0, unchecked = -1;
  std::string placement, name;
  if (f.size() == 3 && f[0] == kFirstWordV1) {
    held.reading = true;
    held.asking = true;
    placement = f[1];
    name = f[2];
  } else if (f.size() == 7 && (f[0] == kFirstWord || f[0] == kFirstWordV3) && ParseMark(f[1], held) &&
             Number(f[2], 10, skip) && Number(f[3], 10, records) && ParseGaps(f[4], held.gaps) && skip >= 0 &&
             records >= 0) {
    if (held.reading && f[0] == kFirstWord) held.readHolds = static_cast<std::size_t>(records);
    placement = f[5];
    name = f[6];
  } else if (f.size() == 7 && f[0] == kFirstWordV2 && (f[1] == "R" || f[1] == "Q" || f[1] == "H") &&
             Number(f[2], 10, skip) && Number(f[3], 10, records) && Number(f[4], 11, unchecked) && skip >= 0 &&
             records >= 0 && unchecked >= -1) {
    held.reading = f[1][0] != kHeld;
    held.asking = f[1][0] == kAsking;
    // It does not say what may be missing there: any number of bytes.
    if (unchecked >= 0) held.gaps.push_back({static_cast<std::size_t>(unchecked), TailGap::Kind::Unknown, 0});
    placement = f[5];
    name = f[6];
  } else {
    return false;
  }
  if (placement.size() != 1 || placement[0] < '0' || placement[0] > '2' || name.empty() ||
      name.find('/') != std::string::npos || name[0] == '.')
    return false;
  const auto* raw = reinterpret_cast<const std::uint8_t*>(text.data() + end + 1);
  if (TPlcFifoFileReader::ParseFifoRecordHeader(raw, held.copy.header) != kStatusOk || held.copy.header.recordSize == 0)
    return false;
  held.copy.placement = static_cast<FifoBlockPlacement>(placement[0] - '0');
  held.copy.path = name;
  held.spillSkip = static_cast<std::size_t>(skip);
  held.records = static_cast<std::size_t>(records);
  headSize = end + 1 + kFifoRecordHeaderSize;
  return true;
}

// The head of the spill at `path`, its first `most` bytes in `text` and its size; false when
// there is none.
bool ReadSpill(const std::string& path, HeldCopy& held, std::size_t& headSize, std::string& text, std::size_t& size,
               std::size_t most = SIZE_MAX) {
  // A folder of the name is no spill.
  if (!platform::FileExists(path)) return false;
  platform::BinaryFile file;
  const std::int64_t length = file.Open(path, platform::BinaryFile::Access::Read) == 0 ? file.Size() : -1;
  if (length < 0) return false;
  size = static_cast<std::size_t>(length);
  text.resize(std::min(size, most));
  if (file.Read(text.data(), text.size()) != text.size()) return false;
  return ParseHead(text, held, headSize);
}

// Room enough for a spill's head.
constexpr std::size_t kHeadRoom = 4096;

StatusCode WriteAnew(const std::string& path, const HeldCopy& held) {
  std::string bytes = Head(kHeld, 0, 0, held.records, held.gaps, held.copy);
  bytes.append(reinterpret_cast<const char*>(held.copy.data.data()), held.copy.data.size());
  return platform::WriteFileAtomically(path, bytes) == 0 ? kStatusOk : kFifoWriteFailed;
}

// What the first held.spilled bytes of held.copy.data make on their own, the rest missing: the
// whole records among them, and after records the tail's bytes with their gaps and one of any
// length where the spill's bytes end (where no more gaps fit, the records alone). A piece of a
// record among the records is not kept: once those records are written it would stand for a
// record's beginning.
HeldCopy HeldPrefix(const HeldCopy& held) {
  HeldCopy prefix = held;
  const std::size_t size = held.copy.header.recordSize;
  const std::size_t spilled = held.spilled;
  const TailGap unknown{0, TailGap::Kind::Unknown, 0};
  std::size_t kept = spilled;
  if (spilled <= held.records) {
    prefix.records = kept = spilled - spilled % size;
    prefix.gaps.clear();
    if (size > kFifoChunk || spilled % size != 0) prefix.gaps.push_back(unknown);
  } else if (held.gaps.size() < kMostTailGaps) {
    const std::size_t tail = spilled - held.records;
    std::erase_if(prefix.gaps, [tail](const TailGap& gap) { return gap.at > tail; });
    prefix.gaps.push_back({tail, TailGap::Kind::Unknown, 0});
  } else {
    kept = held.records;
    prefix.gaps = {unknown};
  }
  prefix.copy.data.resize(kept);
  prefix.spilled = kept;
  return prefix;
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

TFifoSpill::TFifoSpill(std::string path, const FifoCopy& copy, std::vector<TailGap> gaps)
    : path_(std::move(path)), copy_(copy), gaps_(std::move(gaps)) {}

void TFifoSpill::Begin() {
  const std::size_t tail = std::min(copy_.held, copy_.data.size());
  if (tail == 0 && !LongRecords(copy_.header)) return;
  // The spill holding the tail (none, for a FIFO's mark), as what is held: marked in place.
  HeldCopy found;
  std::size_t headSize = 0, size = 0;
  std::string text;
  if (ReadSpill(path_, found, headSize, text, size, kHeadRoom) && !found.reading && found.records == 0 &&
      found.spillSkip <= kMostSkipped && size == headSize + found.spillSkip + tail &&
      ReadSpill(path_, found, headSize, text, size) && size == text.size() &&
      std::equal(copy_.data.begin(), copy_.data.begin() + static_cast<std::ptrdiff_t>(tail),
                 text.begin() + static_cast<std::ptrdiff_t>(headSize + found.spillSkip))) {
    const std::string head = Head(kReading, 0, found.spillSkip, tail, gaps_, copy_);
    if (head.size() == headSize && file_.Open(path_, platform::BinaryFile::Access::ReadWrite) == 0 &&
        file_.Write(head.data(), head.size()) && file_.SeekToEnd() == 0) {
      skip_ = found.spillSkip;
      spilled_ = tail;
      return;
    }
    file_.Close();
  }
  // Else written anew; a tail is kept by the old spill until the new one is complete.
  if (tail == 0 && Open()) return;
  if (tail > 0) {
    std::string bytes = Head(kReading, 0, 0, tail, gaps_, copy_);
    bytes.append(reinterpret_cast<const char*>(copy_.data.data()), tail);
    if (platform::WriteFileAtomically(path_, bytes) == 0 &&
        file_.Open(path_, platform::BinaryFile::Access::ReadWrite) == 0 && file_.SeekToEnd() == 0) {
      skip_ = 0;
      spilled_ = tail;
      return;
    }
  }
  // A spill that says less than the truth is worse than none.
  file_.Close();
  RemoveDurably(path_);
}

bool TFifoSpill::Open() {
  const std::size_t tail = std::min(copy_.held, copy_.data.size());
  std::string bytes = Head(kReading, 0, 0, tail, gaps_, copy_);
  bytes.append(reinterpret_cast<const char*>(copy_.data.data()), tail);
  if (file_.Create(path_) != 0) return false;
  if (!file_.Write(bytes.data(), bytes.size()) || file_.Sync() != 0 || platform::SyncFolderOf(path_) != 0) {
    file_.Close();
    platform::DeleteFile(path_);
    return false;
  }
  skip_ = 0;
  spilled_ = tail;
  return true;
}

bool TFifoSpill::Asking(std::size_t length) {
  if (!file_.IsOpen() || !LongRecords(copy_.header)) return true;
  // On the disk, with every reply before it, before the request goes out: one sync a request.
  return Mark(kAsking, length) && Synced();
}

bool TFifoSpill::Synced() {
  if (file_.Sync() == 0) return true;
  whole_ = false;
  return false;
}

bool TFifoSpill::Mark(char mark, std::size_t asked) {
  const std::string text = MarkFields(mark, asked, skip_, spilled_);
  if (file_.SeekTo(kMarkOffset) == 0 && file_.Write(text.data(), text.size()) && file_.SeekToEnd() == 0) return true;
  // A spill that cannot say where the read stands takes nothing more.
  whole_ = false;
  return false;
}

bool TFifoSpill::Add(const std::uint8_t* bytes, std::size_t count) {
  if (!whole_) return false;
  if (count == 0) return true;
  if (!file_.IsOpen() && !Open()) {
    whole_ = false;
    return false;
  }
  const std::int64_t former = file_.Size();
  // Records longer than a request: synced with the next request's mark (Asking).
  if (former < 0 || !file_.Write(bytes, count) || (!LongRecords(copy_.header) && file_.Sync() != 0)) {
    // What came before stays readable; the rest is added when the read is settled (Keep).
    if (former >= 0) file_.Truncate(former);
    whole_ = false;
    return false;
  }
  spilled_ += count;
  // Kept: no request in flight.
  return !LongRecords(copy_.header) || Mark(kReading, 0);
}

void TFifoSpill::Keep(const std::string& path, HeldCopy& held) {
  const std::size_t size = held.copy.data.size();
  if (!Needed(held)) {
    // Nothing held, of records no reply cuts: no spill.
    RemoveDurably(path);
    held.spillSkip = held.spilled = 0;
    return;
  }
  if (held.spilled <= size && (held.spilled > 0 || size == 0)) {
    // A spill whose head is of this length, holding what `held` says it holds, is added to.
    const std::string head = HeadOf(held, kHeld);
    const auto expected = static_cast<std::int64_t>(head.size() + held.spillSkip + held.spilled);
    HeldCopy found;
    std::size_t headSize = 0, fileSize = 0;
    std::string text;
    platform::BinaryFile file;
    if (ReadSpill(path, found, headSize, text, fileSize, kHeadRoom) && text.rfind(kFirstWord, 0) == 0 &&
        headSize == head.size() && static_cast<std::int64_t>(fileSize) == expected &&
        file.Open(path, platform::BinaryFile::Access::ReadWrite) == 0) {
      if (held.spilled < size) {
        if (file.SeekToEnd() == 0 && file.Write(held.copy.data.data() + held.spilled, size - held.spilled))
          held.spilled = size;
        else
          file.Truncate(expected);
      }
      // The head says what the spill holds: all, or what its bytes make without the rest.
      const HeldCopy says = held.spilled == size ? held : HeldPrefix(held);
      const std::string saysHead = HeadOf(says, kHeld);
      const auto end = static_cast<std::int64_t>(saysHead.size() + says.spillSkip + says.spilled);
      if (file.SeekTo(0) == 0 && file.Write(saysHead.data(), saysHead.size()) && file.Truncate(end) == 0 &&
          file.Sync() == 0)
        held.spilled = says.spilled;
      file.Close();
      return;
    }
  }
  if (WriteAnew(path, held) == kStatusOk) {
    held.spillSkip = 0;
    held.spilled = size;
  }
}

void TFifoSpill::Written(const std::string& path, HeldCopy* held) {
  HeldCopy found;
  std::size_t headSize = 0, size = 0;
  std::string text;
  const bool readable = ReadSpill(path, found, headSize, text, size, kHeadRoom);
  // What was written: the records in memory, or after a crash those the spill names.
  const std::size_t written = held != nullptr ? held->records : found.records;
  const bool holds = readable && !found.reading && size >= headSize + found.spillSkip + written;
  if (holds) {
    found.spillSkip += written;
    found.records = found.records > written ? found.records - written : 0;
    found.copy.data.resize(size - headSize - found.spillSkip);
  }
  if (holds && Needed(found)) {
    const std::string head = HeadOf(found, kHeld);
    platform::BinaryFile file;
    if (head.size() == headSize && file.Open(path, platform::BinaryFile::Access::ReadWrite) == 0 &&
        file.Write(head.data(), head.size()) && file.Sync() == 0 && file.Close() == 0) {
      if (held != nullptr) {
        held->spillSkip += written;
        held->spilled = held->spilled > written ? held->spilled - written : 0;
      }
      return;
    }
    // An earlier version's head: what is left beyond the records is written anew.
    HeldCopy left;
    if (head.size() != headSize && Load(path, left) && left.copy.data.size() >= written) {
      left.copy.data.erase(left.copy.data.begin(), left.copy.data.begin() + static_cast<std::ptrdiff_t>(written));
      left.records = left.records > written ? left.records - written : 0;
      if (WriteAnew(path, left) == kStatusOk) {
        if (held != nullptr) {
          held->spillSkip = 0;
          held->spilled = held->spilled > written ? held->spilled - written : 0;
        }
        return;
      }
    }
  }
  // Nothing left beyond them; or a read under way, or an earlier version's spill, whose records
  // were the whole of it. (A spill with fewer bytes than were written holds nothing else.)
  RemoveDurably(path);
  if (held != nullptr) held->spillSkip = held->spilled = 0;
}

StatusCode TFifoSpill::Write(const std::string& path, const FifoCopy& copy) {
  HeldCopy held;
  held.copy = copy;
  held.records = copy.data.size();
  return WriteAnew(path, held);
}

bool TFifoSpill::Load(const std::string& path, HeldCopy& held) {
  std::size_t headSize = 0, size = 0;
  std::string text;
  if (!ReadSpill(path, held, headSize, text, size) || size != text.size() || size < headSize + held.spillSkip)
    return false;
  const std::size_t start = headSize + held.spillSkip;
  held.copy.path = std::filesystem::path(path).parent_path().string() + '/' + held.copy.path;
  held.copy.data.assign(reinterpret_cast<const std::uint8_t*>(text.data() + start),
                        reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
  if (held.reading && LongRecords(held.copy.header)) {
    // A read under way says what it holds; a power cut may have left more (a piece of the reply
    // to the request in flight, which goes with it) or less (bytes of the last reply, perhaps of
    // those before it, which were not yet synced): from there the read position is not known.
    if (held.readHolds < held.copy.data.size()) held.copy.data.resize(held.readHolds);
    if (held.readHolds != SIZE_MAX && held.readHolds > held.copy.data.size()) {
      held.gaps.push_back({held.copy.data.size(), TailGap::Kind::Unknown, 0});
      held.asking = false;
    }
  } else if (held.reading) {
    // Whole records a reply: a piece of one a power cut left goes with its reply.
    held.copy.data.resize(held.copy.data.size() - held.copy.data.size() % held.copy.header.recordSize);
  }
  if (held.reading) held.records = 0;
  held.records = std::min(held.records, held.copy.data.size());
  held.spilled = held.copy.data.size();
  return true;
}

}  // namespace extractor
