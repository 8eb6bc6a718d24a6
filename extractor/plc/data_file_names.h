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

// True when a data file of name `name` in `folder` (with its trailing '/') would have the name of
// another file the extractor keeps there: a folder (the processed folder "PROC"), and, with
// `csvCopies` (the separated-text copy is made), the copy of another data file waiting there or,
// for a data file not there yet, a plain file holding its own copy's name or another waiting
// data file whose copy has the same name. The copy would replace the other file, or the
// hand-over, which pairs a data file with its copy by these names, would take one for the other.
bool DataFileNameTaken(const std::string& folder, const std::string& name, bool csvCopies);

}  // namespace extractor
