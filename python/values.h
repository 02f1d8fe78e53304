// Values between Python and the engine, converted at the edge of the module
// exprengine (the table in docs/python.md).
//
// Python to engine: None (and pandas' NaT) -> Null; bool -> Byte 1 or 0 (the
// engine's truth values); int -> Integer, or Int64 beyond 32 bits; float ->
// Double; str -> String; datetime (or date, at midnight) -> Date; list or
// tuple -> Array. Back: Empty and Null -> None; the integer kinds -> int;
// Double -> float; Date -> datetime; String -> str; Array -> list.
#pragma once

#include <pybind11/pybind11.h>

#include "base/variant.h"

namespace exprengine {

// Loads what the conversions need (Python's datetime C API); called once as
// the module loads, with the GIL.
void ImportValueTypes();

// Raise TypeError or ValueError for what has no value on the other side.
expr::Variant ToVariant(pybind11::handle value);
pybind11::object FromVariant(const expr::Variant& value);

}  // namespace exprengine
