#pragma once
#include <map>
#include <string>

namespace extractor {

// The separated-text copies this run made from their data files as they are now: made after
// the data file's last change, with the separator they were made with. A hand-over takes these
// as they stand and makes every other copy anew from its data file, so a copy is not written
// twice where once does. Held in memory only: after a kill every copy is made anew, since the
// kill may have come between a data file's change and its copy.
class TFreshCsvCopies {
 public:
  // The copy of `dataFile` was made from it as it is now, with `separator`.
  void Made(const std::string& dataFile, const std::string& separator);
  // `dataFile` is about to change (written to, cut back) or has left the data folder.
  void Changed(const std::string& dataFile);
  void Clear() { separators_.clear(); }
  // The copy stands beside `dataFile` (CsvCopyPath), made from it as it is now with `separator`.
  bool Fresh(const std::string& dataFile, const std::string& separator) const;

 private:
  std::map<std::string, std::string> separators_;  // data file → separator of its copy
};

}  // namespace extractor
