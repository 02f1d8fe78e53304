#include "python/values.h"

// Python's datetime C API, after Python.h (which pybind11 includes). Its
// table of functions is a static of this file, loaded by ImportValueTypes.
#include <datetime.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "base/cp936.h"
#include "base/variant.h"

namespace py = pybind11;

namespace exprengine {
namespace {

// Day 0 of the Date kind, the length of a day, and the first and last days
// of Python's datetime (0001-01-01 and 9999-12-31).
constexpr std::chrono::sys_days kDateZero{std::chrono::year{1899} / 12 / 30};
constexpr int64_t kMicrosPerDay = int64_t{86400} * 1000000;
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;

// The time of day is the fraction, away from zero for days before day 0.
// There a time so late that the difference rounds to the next whole number
// would name the midnight of the day before: it stays the last double of its
// own day instead.
double DateValue(int64_t days, int64_t micros) {
  const double fraction = static_cast<double>(micros) / static_cast<double>(kMicrosPerDay);
  const auto whole = static_cast<double>(days);
  if (days >= 0) return whole + fraction;
  const double value = whole - fraction;
  return value > whole - 1.0 ? value : std::nextafter(whole - 1.0, whole);
}

expr::Variant DateFromPython(PyObject* value) {
  using namespace std::chrono;
  if (PyDateTime_Check(value) && py::handle(value).attr("tzinfo").ptr() != Py_None)
    throw py::value_error("a datetime with a time zone has no Date value: pass a naive datetime");
  const year_month_day day{year{PyDateTime_GET_YEAR(value)},
                           month{static_cast<unsigned>(PyDateTime_GET_MONTH(value))},
                           std::chrono::day{static_cast<unsigned>(PyDateTime_GET_DAY(value))}};
  const int64_t days = (sys_days{day} - kDateZero).count();
  int64_t micros = 0;
  if (PyDateTime_Check(value))
    micros =
        ((int64_t{PyDateTime_DATE_GET_HOUR(value)} * 60 + PyDateTime_DATE_GET_MINUTE(value)) * 60 +
         PyDateTime_DATE_GET_SECOND(value)) *
            1000000 +
        PyDateTime_DATE_GET_MICROSECOND(value);
  return expr::Variant::FromDate(DateValue(days, micros));
}

py::object DateToPython(double value) {
  using namespace std::chrono;
  // The range of Python's datetime: years 1 to 9999. Its last microsecond
  // is 2958466.0 as a double, which is also the first midnight of 10000.
  if (!(value > static_cast<double>(kFirstDay - 1) && value <= static_cast<double>(kLastDay + 1)))
    throw py::value_error("the Date " + std::to_string(value) +
                          " lies outside the years 1 to 9999");
  auto days = static_cast<int64_t>(std::trunc(value));
  int64_t micros = std::llround(std::fabs(value - std::trunc(value)) * kMicrosPerDay);
  if (micros >= kMicrosPerDay) {
    // Rounded up to a whole day: after day 0 that is the next midnight;
    // before it every value between two whole numbers is a time of the
    // day nearer zero, so the time stays the day's last microsecond.
    if (value < 0) {
      micros = kMicrosPerDay - 1;
    } else {
      micros -= kMicrosPerDay;
      ++days;
    }
  }
  if (days > kLastDay) {
    days = kLastDay;
    micros = kMicrosPerDay - 1;
  }
  // A double of days holds microseconds only near day 0 (at year 9999 its
  // step is some 40 microseconds): the whole millisecond is taken whenever it
  // stands for the same value, so that times given in milliseconds or
  // seconds come back as they went in.
  const int64_t millis = (micros + 500) / 1000 * 1000;
  if (millis < kMicrosPerDay && DateValue(days, millis) == value) micros = millis;
  const year_month_day day{kDateZero + std::chrono::days{days}};
  const int64_t seconds = micros / 1000000;
  PyObject* made = PyDateTime_FromDateAndTime(
      static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
      static_cast<int>(static_cast<unsigned>(day.day())), static_cast<int>(seconds / 3600),
      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
      static_cast<int>(micros % 1000000));
  if (!made) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

// Guards the C stack against lists nested without end (a list holding itself).
class TRecursionGuard {
 public:
  explicit TRecursionGuard(const char* where) {
    if (Py_EnterRecursiveCall(where)) throw py::error_already_set();
  }
  ~TRecursionGuard() { Py_LeaveRecursiveCall(); }
  TRecursionGuard(const TRecursionGuard&) = delete;
  TRecursionGuard& operator=(const TRecursionGuard&) = delete;
};

// NumPy's bool_, which is no int and would otherwise pass as a number.
PyTypeObject* NumpyBoolType() {
  static PyTypeObject* type = reinterpret_cast<PyTypeObject*>(
      py::object(py::module_::import("numpy").attr("bool_")).release().ptr());
  return type;
}

}  // namespace

void ImportValueTypes() {
  PyDateTime_IMPORT;
  if (!PyDateTimeAPI) throw py::error_already_set();
}

expr::Variant ToVariant(py::handle value) {
  PyObject* object = value.ptr();
  if (object == Py_None) return expr::Variant::MakeNull();
  if (PyBool_Check(object)) return expr::Variant::FromByte(object == Py_True ? 1 : 0);
  if (PyObject_TypeCheck(object, NumpyBoolType()))
    return expr::Variant::FromByte(PyObject_IsTrue(object) ? 1 : 0);
  if (PyLong_Check(object) || (!PyFloat_Check(object) && PyIndex_Check(object))) {
    const py::object integer = py::reinterpret_steal<py::object>(PyNumber_Index(object));
    if (!integer) throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
    if (overflow)
      throw py::value_error("the int " + py::str(integer.ptr()).cast<std::string>() +
                            " does not fit in 64 bits");
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (number >= INT32_MIN && number <= INT32_MAX)
      return expr::Variant::FromInt(static_cast<int32_t>(number));
    return expr::Variant::FromInt64(number);
  }
  if (PyFloat_Check(object)) return expr::Variant::FromDouble(PyFloat_AS_DOUBLE(object));
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8) throw py::error_already_set();
    return expr::Variant::FromString(expr::Utf8ToCp936({utf8, static_cast<size_t>(size)}));
  }
  if (PyDate_Check(object)) {
    // pandas' NaT, a datetime that equals nothing, not even itself: no time.
    const py::object same =
        py::reinterpret_steal<py::object>(PyObject_RichCompare(object, object, Py_EQ));
    if (!same) throw py::error_already_set();
    if (!PyObject_IsTrue(same.ptr())) return expr::Variant::MakeNull();
    return DateFromPython(object);
  }
  if (PyList_Check(object) || PyTuple_Check(object)) {
    TRecursionGuard guard(" while converting a list for the engine");
    expr::VariantArray array;
    const py::sequence items = py::reinterpret_borrow<py::sequence>(object);
    array.Items.reserve(items.size());
    for (const py::handle item : items)
      array.Items.push_back(ToVariant(item));
    return expr::Variant::FromArray(std::move(array));
  }
  // Other numbers (NumPy's float32, say) by their float value.
  if (Py_TYPE(object)->tp_as_number && Py_TYPE(object)->tp_as_number->nb_float) {
    const double number = PyFloat_AsDouble(object);
    if (!(number == -1.0 && PyErr_Occurred())) return expr::Variant::FromDouble(number);
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
  }
  throw py::type_error("a value of type '" + std::string(Py_TYPE(object)->tp_name) +
                       "' has no engine value: use None, bool, int, float, str, datetime or a "
                       "list of these");
}

py::object FromVariant(const expr::Variant& value) {
  switch (value.Kind()) {
    case expr::VarKind::Empty:
    case expr::VarKind::Null:
      return py::none();
    case expr::VarKind::Byte:
    case expr::VarKind::Integer:
    case expr::VarKind::LongWord:
    case expr::VarKind::Int64:
      return py::int_(static_cast<long long>(value.IntValue()));
    case expr::VarKind::Double:
      return py::float_(value.DoubleValue());
    case expr::VarKind::Date:
      return DateToPython(value.DoubleValue());
    case expr::VarKind::String:
      return py::str(expr::Cp936ToUtf8(value.StringValue()));
    case expr::VarKind::Array: {
      TRecursionGuard guard(" while converting an array from the engine");
      const int32_t low = value.ArrayLowBound();
      const int32_t high = value.ArrayHighBound();
      py::list items;
      for (int32_t i = low; i <= high; ++i)
        items.append(FromVariant(value.ArrayElement(i)));
      return items;
    }
  }
  return py::none();
}

}  // namespace exprengine
