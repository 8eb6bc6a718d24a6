/*
 * Loads a settings file's lines into an in-memory ini through TScriptFile and saves them through a
 * freshly loaded TScriptFile of that file, so the file's other content is kept. Failures put the
 * file name in message parameter 0.
 */
#include "shared/ini_database.h"

#include "platform/files.h"
#include "shared/catalog_messages.h"

namespace {

StatusCode NamingFile(StatusCode status, const std::string& fileName) {
  if (status != kStatusOk) SetMessageParam(0, fileName);
  return status;
}

}  // namespace

TIniDataBase::TIniDataBase(const std::string& fileName) { status_ = Load(fileName); }

StatusCode TIniDataBase::Load(const std::string& fileName) {
  ini_.Clear();
  if (!platform::FileExists(fileName)) return NamingFile(kStFileNotFound, fileName);
  fileName_ = fileName;
  TScriptFile script;
  if (StatusCode st = script.LoadFromScriptFile(fileName); st != kStatusOk) return NamingFile(st, fileName);
  ini_.SetStrings(script.Lines());
  return kStatusOk;
}

StatusCode TIniDataBase::Save(const std::string& fileName) {
  // The file loaded at construction is reloaded, or `fileName` when none was loaded, so saving
  // under a new name carries the loaded file's user list over.
  const std::string& loaded = fileName_.empty() ? fileName : fileName_;
  if (!platform::FileExists(loaded)) return NamingFile(kStFileNotFound, loaded);
  TScriptFile script;
  // Names `fileName` in the message, not the loaded file.
  if (StatusCode st = script.LoadFromScriptFile(loaded); st != kStatusOk) return NamingFile(st, fileName);
  script.Lines() = ini_.GetStrings();
  return NamingFile(script.SaveToScriptFile(fileName), fileName);
}
