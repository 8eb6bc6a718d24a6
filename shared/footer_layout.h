#pragma once

// Widths of a main form's footer panels for a form width: the hint line takes what is left,
// the maker name goes first when space runs short, then the version text.
struct FooterWidths {
  int hint = 0;     // panel 0
  int maker = 0;    // panel 1
  int version = 0;  // panel 2
  int gap = 13;     // panel 3
};

// `margin` is the part of the form's width the footer never has (the window frame), `reserved`
// what widgets placed over the footer's right end take (the lamps).
FooterWidths ComputeFooterWidths(int formWidth, int margin, int reserved);
