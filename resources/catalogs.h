#pragma once
#include "shared/message_catalog.h"

// The compiled catalog of each program (made at build time from resources/*/catalog.txt).
const CatalogTable& ExtractorCatalog();
const CatalogTable& ViewerCatalog();
const CatalogTable& MessagerCatalog();
