#pragma once
#include <map>
#include <string>
#include <vector>

#include "shared/message_catalog.h"

// Installs a small catalog of the test's own for the lifetime of the object, and puts the
// language slot, fallback flag and message parameters back to their start values.
class CatalogFixture {
 public:
  explicit CatalogFixture(std::map<int, std::string> texts);
  ~CatalogFixture();

 private:
  std::map<int, std::string> texts_;
  std::vector<CatalogEntry> entries_;
};
