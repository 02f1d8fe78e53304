/*
 * Looks up an operator value's declared name in the operator table.
 */
#include "engine/expr_oper.h"

namespace expr {

std::string_view OperName(TExprOperType op) noexcept {
  // Values above otEnd fall outside the table's 33 entries and give "".
  return op <= otEnd ? oper_detail::kOpers[op].Name : std::string_view();
}

}  // namespace expr
