/*
 * Simulates one controller station and its state, all guarded by mutex_: four variable memories, a
 * 64 KiB byte memory, identification and setup records, up to four FIFOs and a list of scripted
 * faults. A frame reaches Answer directly or through AnswerOnLine, which also tries joined
 * stations. Answer checks the address and station id, logs the request and takes a matching fault,
 * then runs the command against that state through Carry. A FIFO read hands out held bytes from
 * readPosition on. A later write of the FIFO's control word acknowledges them: 0 drops and 1
 * rewinds. RaiseRequest sets the control word to -20 while unread bytes wait.
 */
#include "tests/support/sim/sim_station.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/sim/sim_link.h"

using simframe::Bytes;

namespace {

constexpr int kItems = 65536 + 256;  // a first item of 65535 with a count byte still fits
// Bytes per item for memory types 0..3; each memory holds kItems items of its size.
constexpr std::size_t kItemSize[4] = {1, 2, 4, 4};
constexpr std::size_t kIdentificationSize = 64;
constexpr std::size_t kSetupSize = 144;
constexpr std::size_t kDescriptorSize = 108;
constexpr std::size_t kMaxReplyData = 250;
constexpr int kTextArea = 3000;   // text variables lie below this M item
constexpr int kTextWords = 25;    // a 50-byte variable
constexpr int kStatusInvalid = 6; // "Invalid command or not recognized"
constexpr std::uint16_t kDescriptorFifo = 0xFFFF;
constexpr int kFifoPageRead = 0x8000;  // FIFO number of memory page 0

// Little-endian pair: bytes 34 12 give 0x1234.
int U16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

void Put16(std::uint8_t* at, int v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

std::size_t ItemWidth(int type, int subtype) {
  // Bytes per item of a record group. Type 0 takes 1 byte. Type 1 takes 4 with subtype 2, 50 with
  // subtype 5 and 2 otherwise. Every other type takes 4.
  switch (type) {
    case 0: return 1;
    case 1: return subtype == 2 ? 4 : subtype == 5 ? 50 : 2;
    default: return 4;
  }
}

void SealSetup(Bytes& setup) {
  // The first two bytes hold the checksum of everything after them, so a record changed after
  // sealing must be sealed again.
  Put16(setup.data(), simframe::Checksum(setup.data() + 2, setup.size() - 2));
}

}  // namespace

std::array<std::uint8_t, 24> SimRecordDescription(int textVariable, std::initializer_list<SimItemGroup> groups) {
  return SimRecordDescription(textVariable, std::vector<SimItemGroup>(groups));
}

std::array<std::uint8_t, 24> SimRecordDescription(int textVariable, const std::vector<SimItemGroup>& groups) {
  // Layout: byte 0 text variable, byte 1 group count, bytes 2-3 record size, then four bytes per
  // group from offset 4. One group of type 1, subtype 0, count 10 gives a record size of 20.
  std::array<std::uint8_t, 24> d{};
  d[0] = static_cast<std::uint8_t>(textVariable);
  d[1] = static_cast<std::uint8_t>(groups.size());
  std::size_t size = 0, g = 0;
  for (const auto& group : groups) {
    // Thrown before a sixth group is written, since five groups end at byte 24.
    if (g == 5) throw std::invalid_argument("at most five groups");
    d[4 + 4 * g] = static_cast<std::uint8_t>(group.type);
    d[5 + 4 * g] = static_cast<std::uint8_t>(group.subtype);
    Put16(&d[6 + 4 * g], group.count);
    size += ItemWidth(group.type, group.subtype) * static_cast<std::size_t>(group.count);
    ++g;
  }
  Put16(&d[2], static_cast<int>(size));
  return d;
}

SimStation::SimStation(int station) : station_(station) {
  if (station < 0 || station > 1023) throw std::invalid_argument("station address 0..1023");
  // Every memory starts zero-filled.
  for (int t = 0; t < 4; ++t) memories_[t].assign(kItems * kItemSize[t], 0);
  memory_.assign(65536, 0);
  identification_.assign(kIdentificationSize, 0);
  Put16(identification_.data(), 3000);
  identification_[5] = 'A';
  setup_.assign(kSetupSize, 0);
  // Byte 2 of the setup record holds its own length, 144.
  setup_[2] = static_cast<std::uint8_t>(kSetupSize);
  Put16(&setup_[3], 3000);
  SealSetup(setup_);
}

// Each link's destructor stops its thread, so clearing them first ends any serving thread before
// the state it calls into goes.
SimStation::~SimStation() { links_.clear(); }

void SimStation::SetStationId(const simframe::StationId& id) {
  std::lock_guard lock(mutex_);
  stationId_ = id;
}

simframe::StationId SimStation::Id() const {
  std::lock_guard lock(mutex_);
  return stationId_;
}

SimLink& SimStation::Keep(std::unique_ptr<SimLink> link) {
  std::lock_guard lock(mutex_);
  links_.push_back(std::move(link));
  // The station owns the link; the reference stays valid for the station's lifetime.
  return *links_.back();
}

std::string SimStation::ServePty(int comNumber) { return Keep(MakePtyLink(*this, comNumber)).Name(); }

std::uint16_t SimStation::ServeTcp(std::uint16_t port) { return Keep(MakeTcpLink(*this, port)).Port(); }

std::uint16_t SimStation::ServeUdp(std::uint16_t port) { return Keep(MakeUdpLink(*this, port)).Port(); }

std::vector<SimLink*> SimStation::Links() const {
  // Copies the raw pointers under the lock so callers can call into links without holding mutex_.
  std::lock_guard lock(mutex_);
  std::vector<SimLink*> links;
  for (const auto& l : links_) links.push_back(l.get());
  return links;
}

// Links are told outside the lock: a link may wait for its thread, which may wait for the station.
void SimStation::RefuseTcp(bool refuse) {
  for (SimLink* l : Links()) l->Refuse(refuse);
}

void SimStation::Join(SimStation& other) {
  // A station joining itself is ignored; joining the same station twice is not checked.
  if (&other == this) return;
  std::lock_guard lock(mutex_);
  joined_.push_back(&other);
}

void SimStation::Chatter(int everyMs) {
  chatterMs_ = everyMs;
  // Each link is kicked so its serving thread can take up the new interval.
  for (SimLink* l : Links()) l->Kick();
}

void SimStation::SetIdentification(const Bytes& record) {
  std::lock_guard lock(mutex_);
  identification_ = record;
}

Bytes SimStation::Identification() const {
  std::lock_guard lock(mutex_);
  return identification_;
}

void SimStation::SetSetup(const Bytes& record) {
  std::lock_guard lock(mutex_);
  setup_ = record;
}

Bytes SimStation::Setup() const {
  std::lock_guard lock(mutex_);
  return setup_;
}

std::uint8_t* SimStation::Item(SimMemory memory, int item) {
  auto t = static_cast<std::size_t>(memory);
  // Only the first item is bounds-checked; callers check the end of their span. Item takes no
  // lock, so callers hold mutex_.
  if (item < 0 || item >= kItems) throw std::out_of_range("item");
  return memories_[t].data() + static_cast<std::size_t>(item) * kItemSize[t];
}

const std::uint8_t* SimStation::Item(SimMemory memory, int item) const {
  // Shares the non-const version's bounds check.
  return const_cast<SimStation*>(this)->Item(memory, item);
}

void SimStation::SetVariables(SimMemory memory, int first, const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  auto t = static_cast<std::size_t>(memory);
  // Checked in bytes, so a span that crosses items must still end inside that memory.
  if (first < 0 || static_cast<std::size_t>(first) * kItemSize[t] + bytes.size() > memories_[t].size())
    throw std::out_of_range("variables");
  std::copy(bytes.begin(), bytes.end(), Item(memory, first));
}

Bytes SimStation::Variables(SimMemory memory, int first, int count) const {
  std::lock_guard lock(mutex_);
  auto t = static_cast<std::size_t>(memory);
  if (first < 0 || count < 0 || first + count > kItems) throw std::out_of_range("variables");
  const std::uint8_t* p = Item(memory, first);
  return Bytes(p, p + static_cast<std::size_t>(count) * kItemSize[t]);
}

void SimStation::SetInt(int item, std::int16_t value) {
  std::lock_guard lock(mutex_);
  Put16(Item(SimMemory::M, item), value);
}

std::int16_t SimStation::Int(int item) const {
  std::lock_guard lock(mutex_);
  const std::uint8_t* p = Item(SimMemory::M, item);
  // Two bytes low first, sign from the cast: FF FF reads as -1.
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

void SimStation::SetText(int variable, const std::string& text) {
  if (variable < 0 || variable >= kTextArea / kTextWords) throw std::out_of_range("text variable");
  if (text.size() > 2 * kTextWords - 2) throw std::invalid_argument("text longer than 48 characters");
  std::lock_guard lock(mutex_);
  // Variable v fills 25 M items ending just below item 3000 - 25v: variable 0 is items 2975..2999,
  // and valid variables are 0..119. Byte 0 holds the length, the text follows and the rest of the
  // 50 bytes is zeroed.
  std::uint8_t* p = Item(SimMemory::M, kTextArea - kTextWords * (variable + 1));
  std::memset(p, 0, 2 * kTextWords);
  p[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(p + 1, text.data(), text.size());
}

void SimStation::SetMemory(std::uint16_t address, const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < bytes.size(); ++i) memory_[(address + i) & 0xFFFF] = bytes[i];
}

void SimStation::SetFifo(int fifo, const SimFifo& setup) {
  if (fifo < 0 || fifo > 3) throw std::out_of_range("FIFO 0..3");
  {
    std::lock_guard lock(mutex_);
    Fifo& f = fifos_[static_cast<std::size_t>(fifo)];
    // The FIFO starts over, losing held, dropped and counted bytes.
    f = Fifo{};
    f.setup = setup;
    f.used = true;
    f.counts.recordSize = RecordSize(f);
    // Lower-numbered FIFOs are marked used too, so the descriptor count (highest used + 1) covers
    // them.
    for (int i = 0; i < fifo; ++i) fifos_[static_cast<std::size_t>(i)].used = true;
  }
  // Set after the lock is released, because SetText takes mutex_ itself; a description byte 0 of
  // 255 skips the text.
  if (setup.description[0] != 255) SetText(setup.description[0], setup.fileSpec);
}

simframe::Bytes SimStation::DescriptorBlock() const {
  std::lock_guard lock(mutex_);
  // A block set with SetDescriptor wins; otherwise one is built from the FIFOs.
  return Descriptor();
}

void SimStation::SetDescriptor(const Bytes& block) {
  std::lock_guard lock(mutex_);
  descriptor_ = block;
}

std::size_t SimStation::RecordSize(const Fifo& f) const {
  // Bytes 2-3 of the description, as SimRecordDescription writes them.
  return static_cast<std::size_t>(f.setup.description[2] | (f.setup.description[3] << 8));
}

std::size_t SimStation::AddRecords(int fifo, const Bytes& records) {
  std::lock_guard lock(mutex_);
  Fifo& f = fifos_.at(static_cast<std::size_t>(fifo));
  // Capacity is sizeUnits times 2048 bytes. With capacity 4096, 4000 held and 30-byte records,
  // room is 96 and at most 90 bytes are taken. The return value is the byte count taken. A FIFO
  // number above 3 makes at() throw.
  std::size_t capacity = static_cast<std::size_t>(f.setup.sizeUnits) * 2048;
  std::size_t room = capacity > f.held.size() ? capacity - f.held.size() : 0;
  std::size_t take = std::min(room, records.size());
  // A controller keeps whole records: one the FIFO has no room for is not taken.
  if (const std::size_t record = RecordSize(f); record > 0) take -= take % record;
  f.held.insert(f.held.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(take));
  // New records may set the control word to -20 if the FIFO asks for that.
  RaiseRequest(f);
  return take;
}

void SimStation::SetControlWord(int fifo, std::int16_t value) {
  int item;
  {
    std::lock_guard lock(mutex_);
    // The item is read under the lock and released before SetInt, which locks again; a negative
    // item means no control word.
    item = fifos_.at(static_cast<std::size_t>(fifo)).setup.controlWord;
  }
  if (item < 0) throw std::logic_error("FIFO without control word");
  SetInt(item, value);
}

std::int16_t SimStation::ControlWord(int fifo) const {
  int item;
  {
    std::lock_guard lock(mutex_);
    item = fifos_.at(static_cast<std::size_t>(fifo)).setup.controlWord;
  }
  if (item < 0) throw std::logic_error("FIFO without control word");
  return Int(item);
}

std::vector<std::int16_t> SimStation::ControlWordWrites(int fifo) const {
  std::lock_guard lock(mutex_);
  return fifos_.at(static_cast<std::size_t>(fifo)).writes;
}

simframe::Bytes SimStation::Dropped(int fifo) const {
  std::lock_guard lock(mutex_);
  return fifos_.at(static_cast<std::size_t>(fifo)).dropped;
}

SimFifoCounts SimStation::FifoCounts(int fifo) const {
  std::lock_guard lock(mutex_);
  const Fifo& f = fifos_.at(static_cast<std::size_t>(fifo));
  SimFifoCounts c = f.counts;
  c.heldBytes = f.held.size();
  // Bytes handed out but not yet acknowledged.
  c.unacknowledgedBytes = f.readPosition;
  return c;
}

void SimStation::AddFault(const SimFault& fault) {
  std::lock_guard lock(mutex_);
  // A fault with times 0 or less is ignored.
  if (fault.times > 0) faults_.push_back(fault);
}

void SimStation::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::vector<SimRequest> SimStation::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void SimStation::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::optional<SimFault> SimStation::TakeFault(const simframe::Request& r) {
  // Called with mutex_ held. The FIFO is the first two data bytes read low first, or -1 with fewer
  // bytes. A fault whose command or fifo is -1 matches any request.
  const int fifo = r.data.size() >= 2 ? r.data[0] | (r.data[1] << 8) : -1;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->command != -1 && it->command != r.command) continue;
    if (it->fifo != -1 && it->fifo != fifo) continue;
    // Skip counts down matching requests first: skip 2 lets the third matching request take the
    // fault.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    if (it->oneIn > 0) {
      // The same line of noise for the same seed: a linear congruential step.
      it->noise = it->noise * 1103515245u + 12345u;
      // oneIn 4 fires when (noise >> 16) % 4 is 0, about one matching request in four. Such a
      // fault never uses up its times.
      if ((it->noise >> 16) % static_cast<std::uint32_t>(it->oneIn) != 0) continue;
      return *it;
    }
    SimFault f = *it;
    // The first matching fault in list order wins; a copy is returned before the count may erase
    // it.
    if (--it->times <= 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

SimAnswer SimStation::Answer(const Bytes& frame) {
  simframe::Request r;
  // An unparsable frame gives a default answer: not addressed and no reply.
  if (!simframe::ParseRequest(frame, r)) return {};
  return Answer(r);
}

SimAnswer SimStation::AnswerOnLine(const Bytes& frame) {
  SimAnswer a = Answer(frame);
  if (a.addressed) return a;
  std::vector<SimStation*> others;
  {
    std::lock_guard lock(mutex_);
    // Copied so the lock is released before other stations take their own.
    others = joined_;
  }
  for (SimStation* other : others) {
    a = other->Answer(frame);
    // Joined stations are tried in join order; the first one addressed answers.
    if (a.addressed) break;
  }
  return a;
}

SimAnswer SimStation::Answer(const simframe::Request& r) {
  SimAnswer a;
  std::lock_guard lock(mutex_);
  if (r.station != station_) return a;
  // Stations whose address has low byte 0 also need a matching station id.
  if ((station_ & 0xFF) == 0 && (!r.hasStationId || r.stationId != stationId_)) return a;
  a.addressed = true;
  // Logged before any fault, so silenced and closed requests still show in Requests().
  requests_.push_back({r.station, r.command, r.data});
  a.fault = TakeFault(r);
  using K = SimFault::Kind;
  // Silence and Close leave the command unexecuted and send no frame.
  if (a.fault && (a.fault->kind == K::Silence || a.fault->kind == K::Close)) return a;
  // A Status fault replaces the status without carrying out the command.
  if (a.fault && a.fault->kind == K::Status) {
    a.status = a.fault->status;
  } else {
    a.status = Carry(r, a.data);
    // An error status goes out with no data.
    if (a.status != 0) a.data.clear();
  }
  // LoseReply carries out the command but sends no frame.
  if (a.fault && a.fault->kind == K::LoseReply) return a;
  a.reply = simframe::BuildReply(station_, a.status, a.data);
  return a;
}

int SimStation::Carry(const simframe::Request& r, Bytes& out) {
  const Bytes& d = r.data;
  switch (r.command) {
    case 0x98:
      return 0;
    case 0x8E:
      out = identification_;
      return 0;
    case 0x9E:
      out = setup_;
      return 0;
    case 0x9D:
      // A setup write takes 1..176 bytes and stores them as sent, without resealing.
      if (d.empty() || d.size() > 176) return kStatusInvalid;
      setup_ = d;
      return 0;
    case 0x8C:
      // Succeeds only when the first data byte is 0.
      return !d.empty() && d[0] == 0 ? 0 : kStatusInvalid;
    case 0x82: {
      // Data is a 2-byte address and a count of at most 250. Addresses wrap: 0xFFFF with count 2
      // reads bytes 0xFFFF and 0x0000.
      if (d.size() != 3 || d[2] > kMaxReplyData) return kStatusInvalid;
      int address = U16(d, 0);
      // With no stored descriptor block, PutFifoHeader runs before the read.
      if (descriptor_.empty()) PutFifoHeader();
      for (int i = 0; i < d[2]; ++i) out.push_back(memory_[static_cast<std::size_t>((address + i) & 0xFFFF)]);
      return 0;
    }
    case 0x86:
      return ReadFifo(d, out);
    case 0x90: case 0x91: case 0x92: case 0x93:
      // The low bits of the command pick the memory type: 0x90 + type reads and 0x94 + type
      // writes.
      return ReadVariables(r.command - 0x90, d, out);
    case 0x94: case 0x95: case 0x96: case 0x97:
      return WriteVariables(r.command - 0x94, d);
    default:
      return kStatusInvalid;
  }
}

int SimStation::ReadVariables(int type, const Bytes& d, Bytes& out) {
  if (d.size() != 3) return kStatusInvalid;
  // Data is the first item and a count. 62 items of 4 bytes make 248 and pass, while 63 make 252
  // and are rejected.
  std::size_t bytes = d[2] * kItemSize[type];
  if (bytes > kMaxReplyData) return kStatusInvalid;
  const std::uint8_t* p = Item(static_cast<SimMemory>(type), U16(d, 0));
  out.assign(p, p + bytes);
  if (type == static_cast<int>(SimMemory::M))
    for (int i = 0; i < d[2]; ++i) OpenOnceSeen(U16(d, 0) + i);
  return 0;
}

// A controller program that opens its copies itself: the host has now seen the last copy
// answered, so the next one is opened while records wait.
void SimStation::OpenOnceSeen(int item) {
  for (std::size_t i = 0; i < fifos_.size(); ++i) {
    Fifo& f = fifos_[i];
    // Only FIFOs that open themselves, whose control word is this item and that hold unread bytes
    // are opened.
    if (!f.used || !f.setup.opensItself || f.setup.controlWord != item || f.held.size() <= f.readPosition) continue;
    std::uint8_t* p = Item(SimMemory::M, item);
    const auto value = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    // A 0 or 1 becomes -(FIFO + 1), so FIFO 2 gets -3, inside the range RaiseRequest leaves alone.
    if (value == 0 || value == 1) Put16(p, -static_cast<int>(i + 1));
  }
}

int SimStation::WriteVariables(int type, const Bytes& d) {
  // Needs exactly count times item size bytes after the 3-byte header: 2 items of 2 bytes take 7
  // bytes in all.
  if (d.size() < 3 || d.size() - 3 != d[2] * kItemSize[type]) return kStatusInvalid;
  int first = U16(d, 0);
  std::copy(d.begin() + 3, d.end(), Item(static_cast<SimMemory>(type), first));
  if (type == static_cast<int>(SimMemory::M))
    for (int i = 0; i < d[2]; ++i) ControlWordWritten(first + i);
  return 0;
}

void SimStation::ControlWordWritten(int item) {
  // Every value is logged. A 0 drops what was handed out and a 1 rewinds it; other values are only
  // recorded. RaiseRequest may then overwrite the word with -20 while unread bytes remain.
  for (Fifo& f : fifos_) {
    if (!f.used || f.setup.controlWord != item) continue;
    const std::uint8_t* p = Item(SimMemory::M, item);
    auto value = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    f.writes.push_back(value);
    if (value == 0) {  // copied: what was handed out may go
      Drop(f);
    } else if (value == 1) {  // failed: hand it out again
      f.counts.redeliveredBytes += f.readPosition;
      f.readPosition = 0;
    }
    RaiseRequest(f);
  }
}

// Lets go of what was handed out since the last acknowledgement.
void SimStation::Drop(Fifo& f) {
  auto end = f.held.begin() + static_cast<std::ptrdiff_t>(f.readPosition);
  // The first readPosition bytes move to dropped.
  f.dropped.insert(f.dropped.end(), f.held.begin(), end);
  f.held.erase(f.held.begin(), end);
  f.counts.droppedBytes += f.readPosition;
  f.readPosition = 0;
}

void SimStation::RaiseRequest(Fifo& f) {
  // Acts only for a FIFO that asks for it, has a control word and holds unread bytes.
  if (!f.setup.requestWhenReady || f.setup.controlWord < 0 || f.held.size() <= f.readPosition) return;
  std::uint8_t* p = Item(SimMemory::M, f.setup.controlWord);
  auto value = static_cast<std::int16_t>(p[0] | (p[1] << 8));
  if (value >= -4 && value <= -1) return;  // a copy is under way
  Put16(p, -20);
}

Bytes SimStation::Descriptor() const {
  if (!descriptor_.empty()) return descriptor_;
  // 108 bytes. Byte 3 holds the highest used FIFO + 1, size units start at 4 + 2i and each 24-byte
  // description starts at 12 + 24i, so FIFO 3's ends at byte 107.
  Bytes d(kDescriptorSize, 0);
  int count = 0;
  for (std::size_t i = 0; i < fifos_.size(); ++i) {
    if (!fifos_[i].used) continue;
    count = static_cast<int>(i) + 1;
    Put16(&d[4 + 2 * i], fifos_[i].setup.sizeUnits);
    std::copy(fifos_[i].setup.description.begin(), fifos_[i].setup.description.end(), d.begin() + 12 + 24 * i);
  }
  d[3] = static_cast<std::uint8_t>(count);
  return d;
}

int SimStation::ReadFifo(const Bytes& d, Bytes& out) {
  // Data is the FIFO number and the wanted byte count, both 2 bytes; the count is capped at 250.
  if (d.size() != 4) return kStatusInvalid;
  int number = U16(d, 0);
  std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(U16(d, 2)), kMaxReplyData);
  if (number == kDescriptorFifo) {
    Bytes block = Descriptor();
    if (descriptor_.empty()) {  // the header block's address follows, for whoever asks for it
      // The block then grows to 110 bytes, and only a want of 110 or more receives the address.
      block.push_back(static_cast<std::uint8_t>(kFifoHeaderAddress & 0xFF));
      block.push_back(static_cast<std::uint8_t>(kFifoHeaderAddress >> 8));
    }
    out.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(std::min(want, block.size())));
    return 0;
  }
  if (number >= kFifoPageRead) return ReadFifoPage(number - kFifoPageRead, out);
  // Numbers 4..0x7FFF and unused FIFOs are rejected.
  if (number > 3 || !fifos_[static_cast<std::size_t>(number)].used) return kStatusInvalid;
  Fifo& f = fifos_[static_cast<std::size_t>(number)];
  std::size_t give = std::min(f.held.size() - f.readPosition, want);
  std::size_t record = RecordSize(f);
  // Trimmed to whole records when one fits in the request: 30-byte records, 100 unread and want
  // 250 give 90. A 300-byte record with want 250 gives 250 untrimmed.
  if (record > 0 && record <= want) give -= give % record;
  auto from = f.held.begin() + static_cast<std::ptrdiff_t>(f.readPosition);
  out.assign(from, from + static_cast<std::ptrdiff_t>(give));
  // The bytes stay held until the control word acknowledges them; the next read continues after
  // them.
  f.readPosition += give;
  f.counts.deliveredBytes += give;
  if (f.setup.controlWord < 0) Drop(f);  // nobody acknowledges: gone once answered
  return 0;
}
