#pragma once
#include <string>
#include <vector>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "shared/status_code.h"

namespace extractor {

// The acknowledgement record: the FIFO copies in flight between a data file and a controller's
// control word, kept in a small synced file of the data folder (kAckRecordName, hidden, so
// neither the hand-over nor the viewer ever takes it). Per station and control word:
//   Intent  before a data file is appended to: the planned write (file, size before and
//           after, the joined block's former length);
//   OnDisk  once the data is synced (a new file: complete under its stage name, renamed after):
//           the copy is safe and the controller may drop it (0);
//   gone    once 0 was written, or when the write failed and was taken back.
// A restart takes every Intent back and finishes every OnDisk commit before anything else
// (Recover); the acquisition then answers a copy left open with 0 for OnDisk and 1 otherwise.
// A FIFO without a control word has its entry (control word -1) only while its write runs; it
// names the FIFO's spill file (fifo_spill.h), whose records go with the entry once the write is
// safe (TFifoSpill::Written: what the spill holds beyond them stays).
//
// The file is a log: a line per change, appended and synced, so a change costs one sync; a
// line cut short by a crash is the change that never happened. Recover writes it anew.
enum class AckState { Intent, OnDisk };

struct AckEntry {
  int station = 0;
  int controlWord = -1;
  AckState state = AckState::Intent;
  FifoBlockWrite write;
  std::string spill;  // the spill file the write empties; empty: none
};

constexpr const char* kAckRecordName = ".K7T_ACKS";

class TAckRecord {
 public:
  // The record of the data folder `dataFolder` (with its trailing '/').
  explicit TAckRecord(std::string dataFolder = "");

  // Reads the record; a missing file is an empty record. False when the file is no record (it
  // then counts as empty) or cannot be read (ReadError); a record that could not be read is
  // loaded again before anything changes it, since writing it would lose what it holds.
  bool Load();
  // The errno of the last Load's read of the file; 0 when it was read (a record or not).
  int ReadError() const { return readError_; }
  const std::vector<AckEntry>& Entries() const { return entries_; }
  const AckEntry* Find(int station, int controlWord) const;
  // Stores the entry in place of the one of its station and control word, then brings the
  // change to the disk: 0, or kFifoWriteFailed when it could not be written (the change is kept in memory
  // all the same, and the next change writes the whole record anew).
  StatusCode Put(const AckEntry& entry);
  StatusCode Remove(int station, int controlWord);
  // 0 when the file holds what memory holds, after writing it anew when a change failed.
  StatusCode Synced();

  // After a crash, before the first handshake: every Intent is taken back (the data file as it
  // was) and dropped; every OnDisk stage file takes its name (one that cannot is taken back and
  // dropped as well); entries without a control word are dropped, the records of a safe one's
  // spill file gone from it; stage files of writes that never got to OnDisk are removed. Returns
  // the data files taken back.
  std::vector<std::string> Recover();

 private:
  StatusCode Append(const std::string& line);
  StatusCode Rewrite();

  std::string folder_;
  std::vector<AckEntry> entries_;
  bool rewrite_ = true;  // the file does not hold what memory holds: written whole next time
  int readError_ = 0;
};

}  // namespace extractor
