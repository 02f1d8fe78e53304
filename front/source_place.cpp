/*
 * Hands the place straight to the engine's Excerpt, which builds both lines.
 */
#include "front/source_place.h"

namespace expr {

std::string ShowSourcePlace(std::string_view text, int32_t position, int32_t length) {
  return Excerpt(text, position, length);
}

}  // namespace expr
