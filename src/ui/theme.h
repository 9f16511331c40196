#pragma once

// The window's look: text styles, colours, symbols, palette following and painting, each in a
// file of its own; this header gathers them for the widgets that use several.

#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/painting.h"
#include "ui/palettefollowing.h"
#include "ui/symbols.h"
