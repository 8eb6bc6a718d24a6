/*
 * Builds the exception's text from the catalog entry of its id, else "Mox error <id>".
 */
#include "comm/driver/emox.h"

#include "shared/message_catalog.h"

EMox::EMox(std::int32_t ident, std::int32_t osErrorCode) : Ident(ident), osError(osErrorCode) {
  auto entry = LookupCatalogEntry(ident);
  message_ = entry ? *entry : "Mox error " + std::to_string(ident);
}
