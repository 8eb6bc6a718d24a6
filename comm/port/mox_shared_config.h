#pragma once
#include <cstdint>
#include <mutex>

#include "comm/config/comm_config.h"

// The values of the worker's live configuration that the UI thread needs: the timing block,
// which every request carries to the worker, and the data-frame length of the chunked
// requests. The worker publishes them when it loads a configuration; the UI thread reads them
// for its waits and writes a timing block returned by an open or a configuration read. A
// request may still run on the worker after its caller gave up, so both sides take the lock.
class TMoxSharedConfig {
 public:
  TMoxTimingBlock Timing() const;
  void SetTiming(const TMoxTimingBlock& timing);
  std::int32_t MaxDataFrameLen() const;
  // The worker, after loading `config` as its live configuration.
  void Publish(const TCommConfig& config);

 private:
  mutable std::mutex lock_;
  TMoxTimingBlock timing_{};
  std::int32_t maxDataFrameLen_ = 0;
};
