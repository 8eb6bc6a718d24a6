/*
 * Splits the footer between the hint and two 110-wide panels: formWidth 600, margin 10, reserved
 * 50 leave 540, giving hint 320.
 */
#include "shared/footer_layout.h"

namespace {
constexpr int kPanelWidth = 110;
}

FooterWidths ComputeFooterWidths(int formWidth, int margin, int reserved) {
  FooterWidths w;
  const int room = formWidth - margin - reserved;
  if (room > 2 * kPanelWidth) {
    w.hint = room - 2 * kPanelWidth;
    w.maker = w.version = kPanelWidth;
  } else if (room > kPanelWidth) {
    w.hint = room - kPanelWidth;
    w.version = kPanelWidth;
  } else if (room > 0) {
    w.hint = room;
  }
  return w;
}
