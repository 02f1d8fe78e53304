// A place in an expression shown as a compiler shows it: the line of the text
// that holds the place, and under it a caret line, "^" at the place's first
// character and "~" under the rest of it on that line (engine/diagnostics.h,
// whose Excerpt it is, says how a long line is cut to a window).
//
// The text is code page 936, as the engine holds it, and positions count its
// bytes; what is shown is UTF-8, and the caret stands under the right
// character however many bytes the characters before it take. Each character
// before the place becomes one character of the caret line: a tab stays a
// tab, a character a terminal shows two columns wide becomes the ideographic
// space (as wide), any other a blank. So the caret's column, counted in
// characters, is the place's column, and a terminal shows it under the place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/diagnostics.h"

namespace expr {

// Two lines, each indented by two blanks and ending in '\n'; "" for a
// position outside the text (0 included: no place known). A place that runs
// past the end of its line is marked to the end of the line.
std::string ShowSourcePlace(std::string_view text, int32_t position, int32_t length);

}  // namespace expr
