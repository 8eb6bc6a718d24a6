/*
 * Picks the settings file a program opens: the first command-line argument when it has the
 * settings extension, else a default path built from the program folder, the catalog base name and
 * the language id.
 */
#include "shared/settings_file_choice.h"

#include <cctype>
#include <cstdio>

#include "shared/catalog_messages.h"

std::string DefaultSettingsPath(const std::string& programFolder, std::uint16_t langId) {
  char suffix[16];
  // Language id 1046 gives "0416.kvf"; the folder is joined with nothing in between, so it must
  // already end in a separator.
  std::snprintf(suffix, sizeof suffix, "%04X.kvf", static_cast<unsigned>(langId));
  return programFolder + MessageText(kIdSettingsBaseName) + suffix;
}

bool HasSettingsExtension(const std::string& fileName) {
  std::size_t slash = fileName.rfind('/');
  std::size_t dot = fileName.rfind('.');
  // A dot before the last '/' lies in a folder name, so "a.b/file" counts as having no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = fileName.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == MessageText(kIdSettingsExtension);
}

SettingsFileChoice ChooseSettingsFile(const std::vector<std::string>& arguments, const std::string& programFolder,
                                      std::uint16_t langId) {
  SettingsFileChoice choice;
  if (!arguments.empty()) {
    if (HasSettingsExtension(arguments.front())) {
      choice.path = arguments.front();
      return choice;
    }
    choice.argumentStatus = kIdInvalidCommandLine;
  }
  choice.path = DefaultSettingsPath(programFolder, langId);
  return choice;
}

