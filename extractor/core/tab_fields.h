#pragma once
#include <string>
#include <vector>

namespace extractor {

// The fields of one line of the extractor's own record files, split at every TAB; a line
// without a TAB is one field.
std::vector<std::string> TabFields(const std::string& line);

}  // namespace extractor
