/*
 * Lists the settings of APPLICATION_SESSION as rows that pair a section and key name with an
 * accessor returning a reference to the matching TGlobEnv field, plus a default text used when the
 * file lacks the key. Generic readers and writers walk these rows through AppSettingsKeys, so
 * changing a field or key here needs no change in them.
 */
#include "viewer/core/settings_keys.h"

namespace viewer {

namespace {

namespace key = settings_key;
namespace def = settings_default;
using Key = SettingsKey<TGlobEnv>;

// Row order is the write order. Sheet rows carry kSheetSlots and use the int argument as the slot
// index into their field's array. Bool fields take "1" or "0" texts as defaults. Only the three
// folder rows end with false, after a count of 1, which sets them apart as read-only.
const Key kAppKeys[] = {
    {key::kAppSection, key::kSearchFolder, +[](TGlobEnv& e, int) -> std::string& { return e.SearchFolder; }, ""},
    {key::kAppSection, key::kReportDir, +[](TGlobEnv& e, int) -> std::string& { return e.ReportDir; }, ""},
    {key::kAppSection, key::kFileType, +[](TGlobEnv& e, int) -> std::string& { return e.FileType; }, def::kFileType},
    {key::kAppSection, key::kTemplateFile, +[](TGlobEnv& e, int) -> std::string& { return e.TemplateFile; },
     def::kTemplateFile},
    {key::kAppSection, key::kKeepDataFile, +[](TGlobEnv& e, int) -> bool& { return e.KeepDataFile; }, "1"},
    {key::kAppSection, key::kSheetAutoOpen, +[](TGlobEnv& e, int) -> bool& { return e.SheetAutoOpen; }, "1"},
    {key::kAppSection, key::kLogMode, +[](TGlobEnv& e, int) -> bool& { return e.LogMode; }, "0"},
    {key::kAppSection, key::kServiceMode, +[](TGlobEnv& e, int) -> bool& { return e.ServiceMode; }, "0"},
    {key::kAppSection, key::kDelSearchFile, +[](TGlobEnv& e, int) -> bool& { return e.DelSearchFile; }, "0"},
    {key::kAppSection, key::kCfgName, +[](TGlobEnv& e, int) -> std::string& { return e.CfgName; }, ""},
    {key::kAppSection, key::kSheetName, +[](TGlobEnv& e, int d) -> std::string& { return e.SheetName[d]; },
     def::kSheetName, kSheetSlots},
    {key::kAppSection, key::kSheetICel, +[](TGlobEnv& e, int d) -> std::string& { return e.SheetICel[d]; },
     def::kSheetICel, kSheetSlots},
    {key::kAppSection, key::kEnaSheet, +[](TGlobEnv& e, int d) -> bool& { return e.EnaSheet[d]; }, "1", kSheetSlots},
    {key::kAppSection, key::kSheetSepDt, +[](TGlobEnv& e, int d) -> bool& { return e.SheetSepDt[d]; }, "0",
     kSheetSlots},
    {key::kAppSection, key::kDataDir, +[](TGlobEnv& e, int) -> std::string& { return e.DataDir; }, def::kDataDir, 1,
     false},
    {key::kAppSection, key::kErrDir, +[](TGlobEnv& e, int) -> std::string& { return e.ErrDir; }, def::kErrDir, 1,
     false},
    {key::kAppSection, key::kBackDir, +[](TGlobEnv& e, int) -> std::string& { return e.BackDir; }, def::kBackDir, 1,
     false},
};

}  // namespace

// The span covers the whole static array, so it stays valid for the program's lifetime.
std::span<const SettingsKey<TGlobEnv>> AppSettingsKeys() { return kAppKeys; }

}  // namespace viewer
