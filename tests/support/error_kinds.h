// The errors the system may raise while it evaluates a parsed text, by
// message: the value type's six messages. Used by the fuzz targets and the
// hostile-input tests to tell the system's own errors from anything else.
#pragma once

#include <string_view>

#include "base/variant.h"

namespace expr::checks {

inline bool IsVariantKindName(std::string_view name) {
  for (VarKind k :
       {VarKind::Empty, VarKind::Null, VarKind::Byte, VarKind::Integer, VarKind::LongWord,
        VarKind::Int64, VarKind::Double, VarKind::Date, VarKind::String, VarKind::Array}) {
    if (name == VarKindName(k)) return true;
  }
  return false;
}

// True for exactly the messages of the value type's rules, the conversion
// message with two kind names filled in.
inline bool IsVariantErrorMessage(std::string_view m) {
  if (m == "Invalid variant operation" || m == "Division by zero" || m == "Arithmetic overflow" ||
      m == "Floating point overflow" || m == "Invalid floating point operation")
    return true;
  constexpr std::string_view head = "Could not convert variant of type (";
  constexpr std::string_view middle = ") into type (";
  if (!m.starts_with(head) || !m.ends_with(")")) return false;
  m.remove_prefix(head.size());
  m.remove_suffix(1);
  const size_t cut = m.find(middle);
  if (cut == std::string_view::npos) return false;
  return IsVariantKindName(m.substr(0, cut)) && IsVariantKindName(m.substr(cut + middle.size()));
}

}  // namespace expr::checks
