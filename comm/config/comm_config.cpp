/*
 * Copies the 44-byte timing block between a configuration record and its packet form byte for
 * byte, and zeroes whole records.
 */
#include "comm/config/comm_config.h"

#include <cstring>

TMoxTimingBlock TimingBlockOf(const TCommConfig& config) {
  TMoxTimingBlock block;
  std::memcpy(&block, &config, kTimingBlockSize);
  return block;
}

void SetTimingBlock(TCommConfig& config, const TMoxTimingBlock& block) {
  std::memcpy(&config, &block, kTimingBlockSize);
}

void ClearCommConfig(TCommConfig& config) { std::memset(&config, 0, sizeof config); }
