#pragma once
#include <optional>

#include "shared/status_code.h"

// A catalog id as controllers, peers, logs and operators know it: its number, its English text,
// and the program's own name for it where a header declares one. Tables of them pin each name
// to its number, which tests that compare through the names cannot do.
struct FixedCatalogId {
  StatusCode number;
  const char* english;
  std::optional<StatusCode> named = std::nullopt;
};

// Expects the id's English text (language slot 1) in the installed catalog, and its name equal
// to its number.
void ExpectFixedCatalogId(const FixedCatalogId& id);
