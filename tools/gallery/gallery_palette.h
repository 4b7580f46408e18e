// The palettes the page gallery and the page tests show the pages in: the style's own (light) one, and a
// dark one of the Fusion style as a desktop's dark theme gives it, to check that every colour of the pages
// reads on both.
#pragma once

#include <QPalette>

namespace mirelo {

// A dark palette: light text on dark windows, entries and buttons, grey disabled text.
QPalette dark_palette();

} // namespace mirelo
