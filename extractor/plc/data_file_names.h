#pragma once
#include <functional>
#include <string>

namespace extractor {

// The name of the separated-text copy of a data file: the data file's path with the extension
// ".csv". A data file whose own extension is ".csv" (in any case) keeps its whole name and gets
// ".csv" added, so its copy never takes its place.
std::string CsvCopyPath(const std::string& dataFile);

// `path` with the number n between its name and its extension: ".../LOG.DAT", 0 → ".../LOG0.DAT".
std::string NumberedPath(const std::string& path, unsigned n);
// The first of NumberedPath(path, 0), NumberedPath(path, 1), ... that `taken` does not refuse.
std::string FirstFreeNumberedPath(const std::string& path, const std::function<bool(const std::string&)>& taken);

}  // namespace extractor
