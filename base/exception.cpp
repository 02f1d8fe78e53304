/*
 * Gives an exception its UTF-8 message by converting the stored code page 936 text.
 */
#include "base/exception.h"

#include "base/cp936.h"

namespace expr {

std::string Exception::MessageUtf8() const {
  return Cp936ToUtf8(FMessage);
}

}  // namespace expr
