#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sim/sim_fault.h"
#include "tests/support/sim/sim_frame.h"
#include "tests/support/sim/sim_trace.h"

// A simulated controller station for the communication tests and for trying the extractor
// without a controller. It answers the Mox requests of the system from its own memories:
//   0x98 probe, 0x8E identification (64 bytes), 0x9E/0x9D setup record read/write,
//   0x82 memory read, 0x90-0x93 / 0x94-0x97 variable read/write of R, M, D and L,
//   0x86 FIFO read (0xFFFF: the 108-byte FIFO descriptor block, and the address of the FIFO
//   header block in bytes 108-109 when more is asked; 0x8000 + page: that FIFO memory page's
//   write and read pointers), 0x8C sub-command 0;
// anything else gets status 6. Requests to another address, or to an address whose bits 0-7 are
// 0 with a station id other than its own, get no answer, as on a shared line.
//
// FIFOs behave as a controller's: a FIFO read hands out the most whole records that fit in the
// bytes asked for (the bytes asked for, of a record longer than that) from the read position and
// moves it as soon as the station answers, whether or not the reply arrives. A FIFO with a
// control word (an M item) keeps what it handed out until the host writes 0 there (copied: the
// records are dropped) or 1 (failed: they are handed out again by the next reads); a FIFO
// without one drops what it answered at once. Text variables of 50 bytes (the FIFO file
// entries) lie in M items below 3000: variable n at 3000 - 25·(n + 1).
//
// The station serves over a pseudo-terminal (published as COMn), TCP and UDP on 127.0.0.1,
// each on a thread of its own; it can serve several at once, and other stations can join its
// lines. Everything here may be called from the test's thread while those threads run.
// Scripted faults (SimFault) spoil chosen requests. K7T_SIM_TRACE=1 prints every byte block
// that crosses a transport. More in docs/sim_station.md.

enum class SimMemory { R = 0, M = 1, D = 2, L = 3 };  // item sizes 1, 2, 4, 4 bytes

// One group of a record description: item type, subtype and count.
struct SimItemGroup {
  int type = 0;
  int subtype = 0;
  int count = 0;
};

// A 24-byte record description: the text variable naming the data file (255: none), the
// groups, and the record size taken from the groups' item widths.
std::array<std::uint8_t, 24> SimRecordDescription(int textVariable, std::initializer_list<SimItemGroup> groups);
std::array<std::uint8_t, 24> SimRecordDescription(int textVariable, const std::vector<SimItemGroup>& groups);

struct SimFifo {
  int sizeUnits = 1;                          // the FIFO's size in units of 1024 16-bit words
  std::array<std::uint8_t, 24> description{}; // record description (record size at bytes 2-3)
  std::string fileSpec;                       // put into the text variable of description byte 0
  int controlWord = -1;                       // M item of the control word; -1: none
  bool requestWhenReady = false;              // writes -20 into the control word while records
                                              // wait and no copy is under way (-4..-1)
  bool opensItself = false;                   // opens its copies without asking: once the host
                                              // read 0 or 1 in the control word, writes -(i + 1)
                                              // there (i its FIFO) while records wait
};

struct SimFifoCounts {
  std::size_t recordSize = 0;
  std::size_t deliveredBytes = 0;    // answered to FIFO reads, re-deliveries included
  std::size_t droppedBytes = 0;      // let go: acknowledged with 0, or read without control word
  std::size_t redeliveredBytes = 0;  // put back for the next reads by an acknowledgement 1
  std::size_t heldBytes = 0;         // still in the FIFO, handed out or not
  std::size_t unacknowledgedBytes = 0;  // handed out and not yet acknowledged
  std::size_t Records(std::size_t bytes) const { return recordSize == 0 ? bytes : bytes / recordSize; }
};

// A request as the station took it (station id removed).
struct SimRequest {
  int station = 0;
  int command = 0;
  simframe::Bytes data;
};

// What the station makes of one request frame.
struct SimAnswer {
  bool addressed = false;          // false: not for this station, no answer
  std::optional<SimFault> fault;   // the fault that spoils it, if any
  simframe::Bytes reply;           // the reply frame as the station built it (empty: none)
  int status = 0;
  simframe::Bytes data;            // the reply's data
};

// The bytes of `answer` on the wire as its fault spoils them: noise before the reply, the reply
// cut, with LEN 251, or with its checksum turned over; empty for no reply. Late and Trickle change
// when the bytes leave, not the bytes.
simframe::Bytes WireReply(const SimAnswer& answer);

class SimLink;

class SimStation {
 public:
  // Where the 73-byte FIFO header block lies in the byte memory (0x82): the FIFOs' page
  // bookkeeping, kept up to date while the descriptor is the one built from the FIFOs.
  static constexpr std::uint16_t kFifoHeaderAddress = 0x7F00;
  static constexpr int kFifoPageSize = 512;  // bytes of a FIFO memory page

  explicit SimStation(int station = 1);
  ~SimStation();
  SimStation(const SimStation&) = delete;
  SimStation& operator=(const SimStation&) = delete;

  int Station() const { return station_; }
  void SetStationId(const simframe::StationId& id);
  simframe::StationId Id() const;

  // Transports. ServePty returns the slave device, published as K7T_COMn while the station
  // lives; the others return the port they listen on at 127.0.0.1 (0: the system picks one).
  std::string ServePty(int comNumber);
  std::uint16_t ServeTcp(std::uint16_t port = 0);
  std::uint16_t ServeUdp(std::uint16_t port = 0);
  // While on, TCP connections are refused (nothing listens on the port).
  void RefuseTcp(bool refuse);
  // Pseudo-terminal: the station's own baud rate. Requests sent while the line is set to
  // another rate arrive garbled and get no answer (0, the default: any rate).
  void SetLineBaud(int baud) { lineBaud_ = baud; }
  int LineBaud() const { return lineBaud_; }
  // Puts `other` on this station's lines, as another station of a shared RS-485 line or behind
  // the same gateway: it answers the frames addressed to it that reach this station's
  // transports. `other` must live as long as this station.
  void Join(SimStation& other);

  // Identification (64 bytes) and setup record (144 bytes, with its checksum) start with
  // version 3000; a setup write replaces the record with what the host sent.
  void SetIdentification(const simframe::Bytes& record);
  simframe::Bytes Identification() const;
  void SetSetup(const simframe::Bytes& record);
  simframe::Bytes Setup() const;

  // Variables by item (items 0..65535), as raw little-endian bytes.
  void SetVariables(SimMemory memory, int first, const simframe::Bytes& bytes);
  simframe::Bytes Variables(SimMemory memory, int first, int count) const;
  void SetInt(int item, std::int16_t value);
  std::int16_t Int(int item) const;
  // A 50-byte text variable: length byte, characters, NUL.
  void SetText(int variable, const std::string& text);
  // The byte memory that 0x82 reads (64 KiB, addresses wrap).
  void SetMemory(std::uint16_t address, const simframe::Bytes& bytes);

  // FIFOs 0..3; the FIFO count of the descriptor is the highest FIFO set + 1.
  void SetFifo(int fifo, const SimFifo& setup);
  // The 108-byte descriptor block as the station answers it.
  simframe::Bytes DescriptorBlock() const;
  // A block answered in place of the one built from the FIFOs (empty: built again), e.g. one
  // whose sizes understate what the FIFOs hold.
  void SetDescriptor(const simframe::Bytes& block);
  // Appends records; returns the bytes taken: the whole records the FIFO has room for (it holds
  // at most its size).
  std::size_t AddRecords(int fifo, const simframe::Bytes& records);
  void SetControlWord(int fifo, std::int16_t value);
  std::int16_t ControlWord(int fifo) const;
  // Every value the host wrote into the FIFO's control word, in order.
  std::vector<std::int16_t> ControlWordWrites(int fifo) const;
  // The bytes the FIFO let go (acknowledged with 0, or answered without control word), in order.
  simframe::Bytes Dropped(int fifo) const;
  SimFifoCounts FifoCounts(int fifo) const;

  void AddFault(const SimFault& fault);
  void ClearFaults();
  // Pseudo-terminal: a noise byte (0xFF) every `everyMs` between requests, a line that never
  // falls silent; 0 ends it.
  void Chatter(int everyMs);
  int ChatterMs() const { return chatterMs_; }

  std::vector<SimRequest> Requests() const;
  void ClearRequests();
  SimTrace& Trace() { return trace_; }

  // Takes one request frame as a transport received it and carries it out unless a fault
  // says otherwise. Transports and SimServer call it; tests may too.
  SimAnswer Answer(const simframe::Bytes& frame);
  // The same for a request already taken apart (SimServer forwards this way).
  SimAnswer Answer(const simframe::Request& request);
  // Answer of whichever station on this station's lines (itself or one joined) the frame is for.
  SimAnswer AnswerOnLine(const simframe::Bytes& frame);

 private:
  struct Fifo {
    SimFifo setup;
    bool used = false;
    simframe::Bytes held;
    std::size_t readPosition = 0;
    SimFifoCounts counts;
    std::vector<std::int16_t> writes;
    simframe::Bytes dropped;
  };

  std::size_t RecordSize(const Fifo& f) const;
  simframe::Bytes Descriptor() const;
  int Carry(const simframe::Request& r, simframe::Bytes& out);
  int ReadFifo(const simframe::Bytes& data, simframe::Bytes& out);
  // The FIFO header block and page pointers (sim_fifo_header.cpp).
  int FirstPage(std::size_t fifo) const;
  int Pages(std::size_t fifo) const;
  void PutFifoHeader();
  int ReadFifoPage(int page, simframe::Bytes& out) const;
  int ReadVariables(int type, const simframe::Bytes& data, simframe::Bytes& out);
  int WriteVariables(int type, const simframe::Bytes& data);
  void ControlWordWritten(int item);
  void RaiseRequest(Fifo& f);
  void OpenOnceSeen(int item);
  void Drop(Fifo& f);
  std::uint8_t* Item(SimMemory memory, int item);
  const std::uint8_t* Item(SimMemory memory, int item) const;
  std::optional<SimFault> TakeFault(const simframe::Request& r);
  std::vector<SimLink*> Links() const;
  SimLink& Keep(std::unique_ptr<SimLink> link);

  const int station_;
  mutable std::mutex mutex_;
  simframe::StationId stationId_{};
  simframe::Bytes identification_, setup_;
  std::array<simframe::Bytes, 4> memories_;
  simframe::Bytes memory_;
  std::array<Fifo, 4> fifos_;
  simframe::Bytes descriptor_;
  std::vector<SimFault> faults_;
  std::vector<SimRequest> requests_;
  SimTrace trace_;
  std::atomic<int> chatterMs_{0};
  std::atomic<int> lineBaud_{0};
  std::vector<SimStation*> joined_;
  std::vector<std::unique_ptr<SimLink>> links_;
};
