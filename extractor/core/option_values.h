#pragma once
#include <string>

#include "extractor/core/glob_env.h"
#include "shared/status_code.h"

namespace extractor {

// What the options dialog edits of the environment, as the operator typed it, and how a
// confirmation checks it before anything is stored.

constexpr StatusCode kOptionNoSeparator = 40302;
constexpr StatusCode kOptionInvalidPeriod = 40303;
constexpr StatusCode kOptionInvalidStation = 16043;
constexpr StatusCode kOptionInvalidPort = 19001;
constexpr int kMinCyclePeriod = 5;  // seconds
constexpr int kMaxComPort = 256;

struct TOptionValues {
  std::string viewerDir;
  bool logMode = false;
  bool autoMove = false;
  bool autoProcess = false;
  bool autoCycle = false;
  std::string period;   // AUTO_CYCLE_TMO, seconds
  bool genCsv = false;
  std::string csvSep;
  std::string station;  // M_STATION, 0..255
};

// The values the environment holds, as the dialog shows them; a station outside 0..255 shows 0.
TOptionValues OptionValuesOf(const TGlobEnv& env);

// Checks every value: 0 or the id of the first refused one (an empty separator with the
// separated-text copy on is named before a bad period, a bad station after both). Nothing is
// stored by a check.
StatusCode CheckOptionValues(const TOptionValues& values);

// The serial port of a text of the port box, as listed ("COM5", any case) or typed as a bare
// number, blanks around it allowed: 0 with `port` 1..256, or kOptionInvalidPort (`port` unchanged).
StatusCode ComPortOfText(const std::string& text, int& port);

// Stores checked values: the transfer folder ends in '/', and an empty one turns automatic
// moving off.
void StoreOptionValues(const TOptionValues& values, TGlobEnv& env);

}  // namespace extractor
