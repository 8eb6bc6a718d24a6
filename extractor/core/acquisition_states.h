#pragma once

namespace extractor {

// States of the acquisition machine (indices into its table of ten; 5 to 7 have no handler).
enum AcquisitionState : int {
  ACQ_ONLINE = 0,
  ACQ_WAIT_START = 1,
  ACQ_FIFO_INFO = 2,
  ACQ_HANDSHAKE = 3,
  ACQ_FIFO_READ = 4,
  ACQ_CYCLE_END = 8,
  ACQ_ERROR = 9,
};

constexpr int kAcquisitionStateCount = 10;

}  // namespace extractor
