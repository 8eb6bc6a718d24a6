/*
 * Keeps the timing block and the maximum data frame length behind one mutex. Publish sets both
 * from one configuration under a single lock, so a reader never sees values from two different
 * configurations.
 */
#include "comm/port/mox_shared_config.h"

TMoxTimingBlock TMoxSharedConfig::Timing() const {
  std::lock_guard lock(lock_);
  return timing_;
}

void TMoxSharedConfig::SetTiming(const TMoxTimingBlock& timing) {
  std::lock_guard lock(lock_);
  timing_ = timing;
}

std::int32_t TMoxSharedConfig::MaxDataFrameLen() const {
  std::lock_guard lock(lock_);
  return maxDataFrameLen_;
}

void TMoxSharedConfig::Publish(const TCommConfig& config) {
  std::lock_guard lock(lock_);
  timing_ = TimingBlockOf(config);
  maxDataFrameLen_ = config.MAX_DATA_FRAME_LEN;
}
