/*
 * Sizes the footer's fields from the form's width, widening the hint last.
 */
#include "extractor/core/footer_layout.h"

namespace extractor {

FooterWidths ComputeFooterWidths(int formWidth) {
  FooterWidths w;
  // Example: a width of 300 gives a = 288, so the hint gets 26 and the maker and version 110 each.
  const int a = formWidth - 12;
  if (a > 262) {
    w.hint = a - 262;
    w.maker = w.version = 110;
  } else if (a > 152) {
    w.hint = a - 152;
    w.version = 110;
  } else if (a > 42) {
    w.hint = a - 42;
  }
  return w;
}

}  // namespace extractor
