#pragma once
#include <cstddef>
#include <optional>
#include <string>

// The program's message catalog: one text per id, compiled into the program from the catalog
// files under resources/. An entry may hold an empty text, which is not the same as no entry.
struct CatalogEntry {
  int id;
  const char* text;
};

struct CatalogTable {
  const CatalogEntry* entries;  // sorted by id
  std::size_t count;
};

// Makes `table` the catalog of the process; the table must outlive its use.
void InstallMessageCatalog(const CatalogTable& table);

// The raw text of an entry (prefix and language parts still in it), or nothing.
std::optional<std::string> LookupCatalogEntry(int id);
