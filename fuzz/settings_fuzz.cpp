// A settings file of any bytes, or a well-formed container holding any lines: the container
// reader, the settings database and the extractor's settings must refuse what they cannot
// use with an id, and what they accept must save and load back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/core/extractor_settings.h"
#include "fuzz/fuzz_input.h"
#include "shared/box_operator.h"
#include "shared/ini_database.h"
#include "shared/script_file.h"

namespace {

// The lines of the text after the mode byte; lines the container cannot carry are left out,
// so that the settings code sees the rest.
std::vector<std::string> StorableLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    std::string cp1252;
    if (TScriptFile::CheckLine(line, cp1252) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::AnswerBoxes(0);
  std::string path;
  if (data[0] & 1) {
    TScriptFile script;
    script.Lines() = StorableLines(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    path = fuzz::ScratchDir() + "/settings.kvf";
    FUZZ_CHECK(script.SaveToScriptFile(path) == 0);
  } else {
    path = fuzz::InputFile(data + 1, size - 1, "settings.kvf");
  }

  TScriptFile script;
  if (script.LoadFromScriptFile(path) == 0) {
    // Whatever was loaded is stored again unchanged, or refused as a whole.
    const std::string copy = fuzz::ScratchDir() + "/copy.kvf";
    if (script.SaveToScriptFile(copy) == 0) {
      TScriptFile again;
      FUZZ_CHECK(again.LoadFromScriptFile(copy) == 0);
      FUZZ_CHECK(again.Lines() == script.Lines() && again.Users() == script.Users());
    }
  }

  TIniDataBase database(path);
  extractor::TGlobEnv env;
  extractor::WindowPlacement window;
  extractor::ActionSwitches actions;
  BoxOperator boxes;  // no box is shown without a handler
  const StatusCode loaded = extractor::LoadSettings(path, env, window, actions, boxes);
  FUZZ_CHECK((loaded == 0) == (database.Status() == 0));
  if (loaded == 0) {
    const StatusCode saved = extractor::SaveSettings(path, env, window);
    if (saved == 0) {
      extractor::TGlobEnv again;
      extractor::WindowPlacement windowAgain;
      extractor::ActionSwitches actionsAgain;
      FUZZ_CHECK(extractor::LoadSettings(path, again, windowAgain, actionsAgain, boxes) == 0);
      FUZZ_CHECK(again.CsvSep == env.CsvSep && again.Station == env.Station && again.AutoCycleTmo == env.AutoCycleTmo);
    }
  }
  return 0;
}
