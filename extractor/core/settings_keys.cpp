/*
 * Holds the settings tables that tie each key of the extractor's settings file to the record field
 * it fills. Each entry gives the section, the key name, an accessor that returns a reference to
 * the field, and the default text used when the key is absent. Three static arrays back the spans
 * the accessor functions return, so the spans stay valid for the program's life.
 */
#include "extractor/core/settings_keys.h"

#include "extractor/core/extractor_settings.h"

namespace extractor {

namespace {

namespace key = settings_key;
using Key = SettingsKey<TGlobEnv>;
using SwitchKey = SettingsKey<ActionSwitches>;

// The unary plus turns each capture-less lambda into a plain function pointer for the entry. None
// of the accessors shown here uses the int argument.
const Key kMainKeys[] = {
    {key::kMainSection, key::kComAutoOpen, +[](TGlobEnv& e, int) -> bool& { return e.ComAutoOpen; }, "1"},
    {key::kMainSection, key::kStation, +[](TGlobEnv& e, int) -> int& { return e.Station; }, "-1"},
    {key::kMainSection, key::kComAutoReopen, +[](TGlobEnv& e, int) -> bool& { return e.ComAutoReopen; }, "0", 1,
     false},
};

// Defaults are texts: AUTO_CYCLE_TMO starts at 60, CSV_SEP at a comma, and AUTO_PROCCESS is the
// only switch of this table on by default.
const Key kAppKeys[] = {
    {key::kAppSection, key::kLogMode, +[](TGlobEnv& e, int) -> bool& { return e.LogMode; }, "0"},
    {key::kAppSection, key::kAutoMove, +[](TGlobEnv& e, int) -> bool& { return e.AutoMove; }, "0"},
    {key::kAppSection, key::kAutoProcess, +[](TGlobEnv& e, int) -> bool& { return e.AutoProcess; }, "1"},
    {key::kAppSection, key::kAutoCycle, +[](TGlobEnv& e, int) -> bool& { return e.AutoCycle; }, "0"},
    {key::kAppSection, key::kAutoCycleTmo, +[](TGlobEnv& e, int) -> int& { return e.AutoCycleTmo; }, "60"},
    {key::kAppSection, key::kGenCsv, +[](TGlobEnv& e, int) -> bool& { return e.GenCsv; }, "0"},
    {key::kAppSection, key::kCsvSep, +[](TGlobEnv& e, int) -> std::string& { return e.CsvSep; }, ","},
};

// Every action switch defaults to off.
const SwitchKey kSwitchKeys[] = {
    {key::kAppSection, key::kEnaMac, +[](ActionSwitches& a, int) -> bool& { return a.sendParameters; }, "0", 1,
     false},
    {key::kAppSection, key::kEnaFdump, +[](ActionSwitches& a, int) -> bool& { return a.fifoDump; }, "0", 1, false},
    {key::kAppSection, key::kEnaCfg, +[](ActionSwitches& a, int) -> bool& { return a.commSetup; }, "0", 1, false},
};

}  // namespace

std::span<const SettingsKey<TGlobEnv>> MainSettingsKeys() { return kMainKeys; }
std::span<const SettingsKey<TGlobEnv>> AppSettingsKeys() { return kAppKeys; }
std::span<const SettingsKey<ActionSwitches>> ActionSwitchKeys() { return kSwitchKeys; }

}  // namespace extractor
