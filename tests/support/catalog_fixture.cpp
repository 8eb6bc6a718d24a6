/*
 * Installs a catalog built from the given texts for the object's lifetime and removes it
 * afterwards, resetting the shared message state both times.
 */
#include "tests/support/catalog_fixture.h"

#include "shared/catalog_messages.h"

namespace {
void ResetMessageState() {
  SetMessageLanguage(0);
  SetMessageFallback(true);
  SetMessageParam(0, "");
  SetMessageParam(1, "");
}
}  // namespace

CatalogFixture::CatalogFixture(std::map<int, std::string> texts) : texts_(std::move(texts)) {
  // Entries point into the strings of texts_, which is never changed afterwards, so they stay
  // valid until the destructor uninstalls the catalog.
  for (const auto& [id, text] : texts_) entries_.push_back({id, text.c_str()});
  InstallMessageCatalog({entries_.data(), entries_.size()});
  ResetMessageState();
}

CatalogFixture::~CatalogFixture() {
  InstallMessageCatalog({nullptr, 0});
  ResetMessageState();
}
