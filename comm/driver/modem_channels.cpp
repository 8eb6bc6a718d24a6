// The modem driver's Ethernet channel set.
#include <cstring>

#include "comm/driver/asc_modem_drv.h"
#include "comm/driver/driver_status.h"
#include "comm/net/esc_comm.h"

StatusCode TAscModemDrv::AddChannel(const TEthChannelConfig& section, bool used) {
  auto channel = std::make_unique<TEscComm>();
  // strnlen bounds the copy by the field's width, so an IP field that fills its array without a
  // terminating null is still read only up to its size.
  channel->ip.assign(section.IP, strnlen(section.IP, sizeof section.IP));
  channel->port = static_cast<std::uint16_t>(section.PORT);
  channel->SetUdp(section.UDP != 0);
  channel->SetBroadcast(section.BROADCAST != 0);
  // The index is the count before the push, so channels are numbered 0, 1, 2, ... in the order
  // they are added; MapPlcChannels and Channel use these same indexes.
  channel->channelIndex = ChannelCount();
  channel->pcpsFailFramesToReset = section.pcpsFailFramesToReset;
  channel->pcpsMoxRespTmo = section.pcpsMoxRespTmo;
  channel->pcpsMoxConexTmo = section.pcpsMoxConexTmo;
  channel->pcpsMoxTransmitTimeout = section.pcpsMoxTransmitTimeout;
  channel->used = used;
  channels_.push_back(std::move(channel));
  return kStatusOk;
}

StatusCode TAscModemDrv::MapPlcChannels(const int* table) {
  for (int plc = 0; plc < kPlcMapSize; ++plc) {
    int index = table[plc];
    // Entries outside 0..ChannelCount()-1, such as -1 for an unmapped station, are skipped, so the
    // station gets no map entry and ChannelOfPlc returns null for it.
    if (index >= 0 && index < ChannelCount()) plcMap_[plc] = channels_[static_cast<std::size_t>(index)].get();
  }
  return kStatusOk;
}

StatusCode TAscModemDrv::OpenChannels() {
  StatusCode result = kStatusOk;
  bool open = true;
  for (auto& channel : channels_) {
    StatusCode r = channel->Connect();
    // A connect timeout counts as neither a failure nor a reason to clear the open flag; any other
    // non-zero status becomes the result.
    if (r == 0 || r == kMoxSocketConnectTimeout) continue;
    result = r;
    open = false;
  }
  SetOpenFlag(open);
  return result;
}

StatusCode TAscModemDrv::CloseChannels() {
  StatusCode result = kStatusOk;
  for (auto& channel : channels_)
    if (StatusCode r = channel->Disconnect(); r != 0) result = r;
  SetOpenFlag(false);
  // The map's raw pointers are dropped before the channels they point into are destroyed.
  plcMap_.clear();
  channels_.clear();
  return result;
}

TEscComm* TAscModemDrv::Channel(int index) const {
  return index >= 0 && index < ChannelCount() ? channels_[static_cast<std::size_t>(index)].get() : nullptr;
}

TEscComm* TAscModemDrv::ChannelOfPlc(int plc) const {
  auto it = plcMap_.find(plc);
  return it == plcMap_.end() ? nullptr : it->second;
}
