#pragma once
#include <string>

#include "shared/status_code.h"

namespace extractor {

// What a FIFO's file entry asks for: "name;mode;address".
struct FifoFileSpec {
  std::string name;      // data-file name without folder; empty: the remembered name
  int mode = 0;          // bits 0-1 the write mode, bit 4 a new record description in append mode
  int controlWord = -1;  // word address of the control word, -1 none
};

// Write modes (bits 0-1 of the mode).
enum FifoWriteMode : int {
  fwmNewOnly = 0,
  fwmReplace = 1,
  fwmAppend = 2,
  fwmNumbered = 3,
};
constexpr int kFifoModeNewDescription = 0x10;
constexpr int kFifoModeBits = 0x13;

// Parses a file entry. Without any ";" the mode is 1 and there is no control word.
// kFifoBadMode for a mode that is no number or sets a bit outside 0x13, kFifoBadControlWord
// for an address that is no number or negative, kFifoBadFileName for a name that could reach
// outside the data folder (a "/", "..", a control character, or nothing left once the folder
// part before the last backslash or drive colon is stripped) or that begins with "." (a hidden
// file, which is never handed over).
StatusCode ParseFifoFileSpec(const std::string& text, FifoFileSpec& spec);

// True when `name` can be the name of a data file that is handed over from the data folder.
bool IsSafeDataFileName(const std::string& name);

}  // namespace extractor
