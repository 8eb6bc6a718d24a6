// Writes a settings file (the scrambled script container the programs load) from a plain
// UTF-8 ini text.
//
// Usage: k7t_mksettings <source.ini> <output file> [<program folder>]
//
// The source is an ini text: "[SECTION]" lines and "KEY=value" lines. Empty lines and lines
// starting with ';' or '#' are left out; a leading user list (USER0=, PASSW0=, ...) is kept
// as the file's user list. Every line must be storable in a settings file: Windows-1252
// characters only, no control characters, at most 1000 characters. A settings file of
// K7T_Viewer must name folders that the viewer takes: none that would feed a pass back into
// itself, with the folders taken as the viewer of the program folder (default: the output
// file's folder) would take them, wherever the file itself lies. On any error nothing is
// written and an existing output file stays as it was.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/mem_ini_file.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "viewer/core/settings_keys.h"
#include "viewer/core/viewer_settings.h"

namespace {

bool ReadSourceLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream split(text);
  std::string line;
  while (std::getline(split, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

std::string Trimmed(const std::string& line) {
  std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return line.substr(b, line.find_last_not_of(" \t") - b + 1);
}

bool IsComment(const std::string& trimmed) { return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#'; }

int Fail(const std::string& where, const std::string& what) {
  std::cerr << "k7t_mksettings: " << where << ": " << what << "\n";
  return 1;
}

// The viewer's refusal of the folders of its settings file `ini` for a viewer in `programFolder`;
// empty for a file of another program and for folders it takes. The viewer takes its data, error
// and back-up folders from its program folder, whatever settings file it reads, and a relative
// collect folder from the folder it runs in (here: this tool's).
std::string ViewerFolderRefusal(const TMemIniFile& ini, const std::string& programFolder) {
  InstallMessageCatalog(ViewerCatalog());
  SetMessageLanguage(1);
  namespace key = viewer::settings_key;
  if (ini.ReadString(key::kAppSection, key::kAppName, "") != MessageText(viewer::kIdProgramName)) return {};
  viewer::TGlobEnv env;
  std::error_code ec;
  std::string folder = std::filesystem::absolute(programFolder.empty() ? "." : programFolder, ec).string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  viewer::ReadFolderSettings(ini, folder, env);
  const StatusCode status = viewer::CheckFolders(env);
  return status == kStatusOk ? std::string() : MessageText(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: k7t_mksettings <source.ini> <output file> [<program folder>]\n";
    return 2;
  }
  const std::string source = argv[1];
  const std::string output = argv[2];
  const std::string programFolder =
      argc == 4 ? std::string(argv[3]) : std::filesystem::absolute(output).parent_path().string();

  std::vector<std::string> raw;
  if (!ReadSourceLines(source, raw)) return Fail(source, "cannot read the source");

  TScriptFile script;
  std::string cp1252;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string line = Trimmed(raw[i]);
    if (IsComment(line)) continue;
    if (TScriptFile::CheckLine(line, cp1252) != kStatusOk)
      return Fail(source + ":" + std::to_string(i + 1),
                  "line cannot be stored in a settings file (a character outside Windows-1252, "
                  "a control character, or more than 1000 characters)");
    script.Lines().push_back(line);
  }
  int users = 0;
  script.ExtractUsers(script.Users(), users);
  // The programs would drop such a line without a word; here it is a mistake in the source.
  if (!script.Lines().empty() && script.Lines().front().rfind('[', 0) != 0)
    return Fail(source, "\"" + script.Lines().front() + "\" comes before the first [section]");

  TMemIniFile ini;
  ini.SetStrings(script.Lines());
  script.Lines() = ini.GetStrings();
  if (const std::string refusal = ViewerFolderRefusal(ini, programFolder); !refusal.empty()) return Fail(source, refusal);

  StatusCode st = script.SaveToScriptFile(output);
  if (st == kStScriptLineOverflow) return Fail(source, "a line cannot be stored in a settings file");
  if (st != kStatusOk) return Fail(output, "cannot write the settings file (error " + std::to_string(st) + ")");
  return 0;
}
