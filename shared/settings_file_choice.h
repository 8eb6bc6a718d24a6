#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shared/status_code.h"

// Which settings file a program starts with: the one its command line names, or the default
// one of its language. The base name and extension are texts of the program's own catalog.
constexpr int kIdInvalidCommandLine = 30000;  // "Invalid command line parameter"
constexpr int kIdSettingsExtension = 63018;   // ".KVF"
constexpr int kIdSettingsBaseName = 63002;    // "Extractor", "Viewer"

// The default settings file of a language: the program folder followed by "%s%04X.kvf" made
// of the catalog's settings base name and the language id (Extractor0416.kvf).
std::string DefaultSettingsPath(const std::string& programFolder, std::uint16_t langId);

// True when the file name's extension is the settings extension, in any case.
bool HasSettingsExtension(const std::string& fileName);

struct SettingsFileChoice {
  std::string path;
  // kIdInvalidCommandLine when a first argument was given that is not a settings file (the
  // default file is then used), else 0.
  StatusCode argumentStatus = kStatusOk;
};

// The settings file named by the command line (arguments after the program name): a first
// argument with the settings extension, else the default file of the language.
SettingsFileChoice ChooseSettingsFile(const std::vector<std::string>& arguments, const std::string& programFolder,
                                      std::uint16_t langId);
