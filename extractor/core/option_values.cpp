/*
 * Converts between the environment and the options dialog's typed values, checks those values, and
 * stores them back. OptionValuesOf fills the dialog, CheckOptionValues must pass before
 * StoreOptionValues writes the environment, and ComPortOfText reads the port box separately.
 */
#include "extractor/core/option_values.h"

#include <cctype>

#include "shared/int_text.h"

namespace extractor {

TOptionValues OptionValuesOf(const TGlobEnv& env) {
  TOptionValues v;
  v.viewerDir = env.ViewerDir;
  v.logMode = env.LogMode;
  v.autoMove = env.AutoMove;
  v.autoProcess = env.AutoProcess;
  v.autoCycle = env.AutoCycle;
  v.period = std::to_string(env.AutoCycleTmo);
  v.genCsv = env.GenCsv;
  v.csvSep = env.CsvSep;
  // A station of -1 or any value outside 0..255 is shown as 0.
  v.station = std::to_string(env.Station >= 0 && env.Station <= 255 ? env.Station : 0);
  return v;
}

StatusCode CheckOptionValues(const TOptionValues& v) {
  if (v.genCsv && v.csvSep.empty()) return kOptionNoSeparator;
  // A period that does not parse takes the fallback 0, so it is refused together with any period
  // under 5 seconds.
  if (StrToIntDef(v.period, 0) < kMinCyclePeriod) return kOptionInvalidPeriod;
  int station = StrToIntDef(v.station, -1);
  if (station < 0 || station > 255) return kOptionInvalidStation;
  return 0;
}

StatusCode ComPortOfText(const std::string& text, int& port) {
  std::string number = text;
  const std::size_t first = number.find_first_not_of(" \t");
  auto upper = [&](std::size_t i) { return std::toupper(static_cast<unsigned char>(number[i])); };
  // "COM" is matched in any case after leading blanks, and everything up to it is erased: " com12"
  // leaves "12", which gives port 12.
  if (first != std::string::npos && number.size() - first >= 3 && upper(first) == 'C' && upper(first + 1) == 'O' &&
      upper(first + 2) == 'M')
    number.erase(0, first + 3);
  const int n = StrToIntDef(number, -1);
  if (n < 1 || n > kMaxComPort) return kOptionInvalidPort;
  port = n;
  return 0;
}

void StoreOptionValues(const TOptionValues& v, TGlobEnv& env) {
  env.ViewerDir = v.viewerDir;
  env.AutoMove = v.autoMove;
  // An empty folder turns automatic moving off whatever the box says; "data" is stored as "data/".
  if (env.ViewerDir.empty())
    env.AutoMove = false;
  else if (env.ViewerDir.back() != '/')
    env.ViewerDir += '/';
  env.LogMode = v.logMode;
  env.AutoProcess = v.autoProcess;
  env.AutoCycle = v.autoCycle;
  env.AutoCycleTmo = StrToIntDef(v.period, 0);
  env.GenCsv = v.genCsv;
  env.CsvSep = v.csvSep;
  env.Station = StrToIntDef(v.station, -1);
}

}  // namespace extractor
