#pragma once

// The window's look: text styles, colours, symbols, palette following and painting, each in a
// file of its own; this header gathers them for the widgets that use several.

#include "ui/theme/colours.h"
#include "ui/theme/fonts.h"
#include "ui/theme/painting.h"
#include "ui/theme/palettefollowing.h"
#include "ui/theme/symbols.h"
