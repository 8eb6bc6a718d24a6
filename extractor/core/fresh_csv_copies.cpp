#include "extractor/core/fresh_csv_copies.h"

#include "extractor/plc/data_file_names.h"
#include "platform/files.h"

namespace extractor {

void TFreshCsvCopies::Made(const std::string& dataFile, const std::string& separator) {
  separators_[dataFile] = separator;
}

void TFreshCsvCopies::Changed(const std::string& dataFile) { separators_.erase(dataFile); }

bool TFreshCsvCopies::Fresh(const std::string& dataFile, const std::string& separator) const {
  const auto made = separators_.find(dataFile);
  return made != separators_.end() && made->second == separator && platform::FileExists(CsvCopyPath(dataFile));
}

}  // namespace extractor
