#pragma once
#include <string>

#include "shared/mem_ini_file.h"
#include "shared/script_file.h"

// A program's settings: an in-memory ini text loaded from a script file at construction and
// written back by Save. The user list of the file travels with it untouched.
//
// Use: construct with the settings file's path; when Status() is nonzero, show it and stop;
// read keys through Ini(); to write, construct again, write the keys and Save to the same path.
class TIniDataBase {
 public:
  explicit TIniDataBase(const std::string& fileName);
  TIniDataBase(const TIniDataBase&) = delete;
  TIniDataBase& operator=(const TIniDataBase&) = delete;

  // Replaces the ini text by the file's lines. kStFileNotFound when it does not exist, else
  // the failures of TScriptFile::LoadFromScriptFile; "@0@" names the file, the ini stays
  // empty.
  StatusCode Load(const std::string& fileName);
  // Writes the ini text into the file `fileName`, with the user list that the loaded file
  // holds now. kStFileNotFound when the loaded file is gone, else the failures of loading it
  // or of TScriptFile::SaveToScriptFile; "@0@" names the file. A failure leaves the file
  // untouched.
  StatusCode Save(const std::string& fileName);

  StatusCode Status() const { return status_; }
  const std::string& FileName() const { return fileName_; }
  TMemIniFile& Ini() { return ini_; }
  const TMemIniFile& Ini() const { return ini_; }

 private:
  TMemIniFile ini_;
  StatusCode status_ = kStatusOk;
  std::string fileName_;
};
