// One line of a text around a place in it, with a caret line under the
// place, for error messages:
//
//     total := price * qtty
//                      ^^^^
//
// Places count characters from 0 (Python's convention). A line wider than
// `width` columns is shown as a window around the place, with "…" where it
// is cut. East Asian wide characters (expr::IsWideChar) take two columns, so
// the caret stands under its characters in a terminal. The time taken is
// linear in the text.
//
// The engine's expr::Excerpt (engine/diagnostics.h), which exprcalc prints,
// shows the same place otherwise: bytes from 1, "^~~~" under the place, an
// ideographic space under a wide character, a window weighted to the side
// where the line goes on. Python's errors keep this form, which their
// tests and users' doctests hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace exprengine {

// The two lines, each indented by two blanks and the second ending without
// a line break; `text` is UTF-8.
std::string Excerpt(std::string_view text, size_t position, size_t length, size_t width = 100);

}  // namespace exprengine
