// The Ethernet channel set of a link.
#include "comm/net/eth_channel_set.h"

#include "comm/status/driver_status.h"

// The map is emptied first because it holds non-owning pointers into the channels, which are then
// deleted.
TEthChannelSet::~TEthChannelSet() {
  plcMap_.clear();
  channels_.clear();
}

void TEthChannelSet::Add(std::unique_ptr<TEscComm> channel) {
  // Count() is read before the push, so it equals the new channel's position: the first gets 0.
  channel->channelIndex = Count();
  channels_.push_back(std::move(channel));
}

void TEthChannelSet::Map(const int* table, int entries) {
  for (int plc = 0; plc < entries; ++plc) {
    int index = table[plc];
    // An invalid entry leaves a mapping from an earlier call in place, while a valid one
    // overwrites it.
    if (index >= 0 && index < Count()) plcMap_[plc] = channels_[static_cast<std::size_t>(index)].get();
  }
}

StatusCode TEthChannelSet::Open(bool* open) {
  StatusCode result = kStatusOk;
  *open = true;
  for (auto& channel : channels_) {
    StatusCode r = channel->Connect();
    // A later success does not clear an earlier failure.
    if (r == 0 || r == kMoxSocketConnectTimeout) continue;
    result = r;
    *open = false;
  }
  return result;
}

StatusCode TEthChannelSet::Close() {
  StatusCode result = kStatusOk;
  for (auto& channel : channels_)
    if (StatusCode r = channel->Disconnect(); r != 0) result = r;
  // Pointers taken from At or OfPlc dangle after this.
  plcMap_.clear();
  channels_.clear();
  return result;
}

TEscComm* TEthChannelSet::At(int index) const {
  return index >= 0 && index < Count() ? channels_[static_cast<std::size_t>(index)].get() : nullptr;
}

TEscComm* TEthChannelSet::OfPlc(int plc) const {
  auto it = plcMap_.find(plc);
  return it == plcMap_.end() ? nullptr : it->second;
}
