/*
 * Keeps one process-wide catalog table and looks entries up by binary search, so the installed
 * table must be sorted by id.
 */
#include "shared/message_catalog.h"

#include <algorithm>

namespace {
// Before any install, the table is empty and every lookup finds nothing.
CatalogTable g_table{nullptr, 0};
}

void InstallMessageCatalog(const CatalogTable& table) { g_table = table; }

std::optional<std::string> LookupCatalogEntry(int id) {
  const CatalogEntry* begin = g_table.entries;
  const CatalogEntry* end = begin + g_table.count;
  const CatalogEntry* it =
      std::lower_bound(begin, end, id, [](const CatalogEntry& e, int key) { return e.id < key; });
  if (it == end || it->id != id) return std::nullopt;
  return std::string(it->text);
}
