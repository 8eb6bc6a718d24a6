#pragma once
#include <map>
#include <memory>
#include <vector>

#include "comm/net/esc_comm.h"
#include "shared/status_code.h"

// The Ethernet channels of a link, in section order, and the map from station (PLC) address
// to channel. The set owns the channels; closing them deletes them, so each opening builds
// them anew. The modem driver holds one and offers its operations under its own names.
class TEthChannelSet {
 public:
  TEthChannelSet() = default;
  // Each channel stops its socket thread as it is deleted.
  ~TEthChannelSet();
  TEthChannelSet(const TEthChannelSet&) = delete;
  TEthChannelSet& operator=(const TEthChannelSet&) = delete;

  // Appends a channel; its index is its place in the set.
  void Add(std::unique_ptr<TEscComm> channel);
  // For every station 0..1023 whose entry is a valid channel index, maps the station to that
  // channel; other entries (-1, too large, negative) are ignored.
  void Map(const int* table, int entries);
  // Connects every channel: *open tells whether each one connected or timed out
  // (kMoxSocketConnectTimeout, tolerated); the last other failure is returned.
  StatusCode Open(bool* open);
  // Disconnects and deletes every channel and empties the map; the last non-zero result of a
  // disconnect is returned.
  StatusCode Close();

  int Count() const { return static_cast<int>(channels_.size()); }
  TEscComm* At(int index) const;
  // The channel of a station, or none.
  TEscComm* OfPlc(int plc) const;

 private:
  std::map<int, TEscComm*> plcMap_;
  std::vector<std::unique_ptr<TEscComm>> channels_;
};
