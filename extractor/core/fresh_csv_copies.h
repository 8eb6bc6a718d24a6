#pragma once
#include <map>
#include <set>
#include <string>

namespace extractor {

// The separated-text copies this run made from their data files as they are now: made after
// the data file's last change, with the separator they were made with. A hand-over takes these
// as they stand and makes every other copy anew from its data file, so a copy is not written
// twice where once does. Also the data files whose copy could not be made, so that the
// hand-over at each cycle's end tells that once while the data file waits, not at every cycle.
// Held in memory only: after a kill every copy is made anew, since the kill may have come
// between a data file's change and its copy.
class TFreshCsvCopies {
 public:
  // The copy of `dataFile` was made from it as it is now, with `separator`; not `whole` when a
  // block could not be read, which leaves the copy to be made anew by the next hand-over. A later
  // failure to make one is news again.
  void Made(const std::string& dataFile, const std::string& separator, bool whole = true);
  // `dataFile` is about to change (written to, cut back).
  void Changed(const std::string& dataFile);
  // `dataFile` has left the data folder: a file of that name there later is another.
  void Left(const std::string& dataFile);
  void Clear();
  // The copy stands beside `dataFile` (CsvCopyPath), made from it as it is now with `separator`.
  bool Fresh(const std::string& dataFile, const std::string& separator) const;
  // No copy of `dataFile` could be made. True when that is news: the first failure since its
  // copy was last made.
  bool NotMade(const std::string& dataFile);
  // The same for the copy the acquisition cycle makes after a write, told apart from the
  // hand-over's.
  bool CycleCopyNotMade(const std::string& dataFile);

 private:
  std::map<std::string, std::string> separators_;  // data file → separator of its copy
  std::set<std::string> notMade_;                  // data files whose copy's failure was told
  std::set<std::string> cycleNotMade_;             // and those whose copy after a write failed, told
};

}  // namespace extractor
