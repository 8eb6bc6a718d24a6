/*
 * Checks one pinned id: its header name, when given, against its number, then its language-slot-1
 * text against the expected English.
 */
#include "tests/support/fixed_catalog_id.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/catalog_messages.h"

void ExpectFixedCatalogId(const FixedCatalogId& id) {
  if (id.named) {
    EXPECT_EQ(*id.named, id.number) << "the name of \"" << id.english << "\"";
  }
  std::string text;
  EXPECT_EQ(GetMessageTextLang(id.number, 1, text), id.english) << id.number;
}
