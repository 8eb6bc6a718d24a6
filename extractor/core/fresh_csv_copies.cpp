/*
 * Keeps a memory-only account of which separated-text copies match their data files. Made records
 * the separator used, Changed and Left forget it, and Clear forgets everything. Each NotMade call
 * reports a copy failure only once, until Made or Left clears it.
 */
#include "extractor/core/fresh_csv_copies.h"

#include "extractor/plc/data_file_names.h"
#include "platform/files.h"

namespace extractor {

void TFreshCsvCopies::Made(const std::string& dataFile, const std::string& separator, bool whole) {
  // A partial copy leaves no entry, so Fresh fails and the next hand-over makes it anew.
  if (whole) separators_[dataFile] = separator;
  else separators_.erase(dataFile);
  notMade_.erase(dataFile);
  cycleNotMade_.erase(dataFile);
}

void TFreshCsvCopies::Changed(const std::string& dataFile) { separators_.erase(dataFile); }

void TFreshCsvCopies::Left(const std::string& dataFile) {
  separators_.erase(dataFile);
  notMade_.erase(dataFile);
  cycleNotMade_.erase(dataFile);
}

void TFreshCsvCopies::Clear() {
  separators_.clear();
  notMade_.clear();
  cycleNotMade_.clear();
}

bool TFreshCsvCopies::Fresh(const std::string& dataFile, const std::string& separator) const {
  const auto made = separators_.find(dataFile);
  // A copy made with another separator, or deleted from disk since, is not fresh.
  return made != separators_.end() && made->second == separator && platform::FileExists(CsvCopyPath(dataFile));
}

// insert returns true only on the first failure since the last Made.
bool TFreshCsvCopies::NotMade(const std::string& dataFile) { return notMade_.insert(dataFile).second; }

bool TFreshCsvCopies::CycleCopyNotMade(const std::string& dataFile) { return cycleNotMade_.insert(dataFile).second; }

}  // namespace extractor
