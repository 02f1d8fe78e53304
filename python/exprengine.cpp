// The Python module exprengine: one engine per Engine object, values
// converted at the edge, text in and out as str (UTF-8 here, code page 936
// inside the engine), columns evaluated over float64 buffers in place.
//
// Values, Python to engine: None (and pandas' NaT) -> Null; bool -> Byte 1 or 0 (the engine's
// truth values); int -> Integer, or Int64 beyond 32 bits; float -> Double;
// str -> String; datetime (or date, at midnight) -> Date; list or tuple ->
// Array. Back: Empty and Null -> None; the integer kinds -> int; Double ->
// float; Date -> datetime; String -> str; Array -> list.
//
// Locking: an Engine is used by one thread at a time. Every method takes the
// engine's lock; a thread that finds it taken waits with the GIL released,
// and a Python function that the engine calls cannot use that same engine
// (it would change the tree being evaluated) and gets a RuntimeError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
// Python's datetime C API, after Python.h (which pybind11 includes).
#include <datetime.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/expr_engine.h"

namespace py = pybind11;

namespace {

// exprengine.Error and exprengine.Diagnostic, made when the module loads;
// they live as long as the module.
PyObject* GErrorType = nullptr;
PyObject* GDiagnosticType = nullptr;

// ---- Positions: the engine counts bytes of code page 936, Python counts characters.

size_t CountChars(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Raises exprengine.Error for an engine error. The place, when the error has
// one, becomes a 0-based character offset and a length in characters in
// `text` (the engine's code-page-936 text), so that text[position:position +
// length] is the part of the str that raised it.
[[noreturn]] void RaiseError(const expr::Exception& error, std::string_view text) {
  py::object instance = py::reinterpret_borrow<py::object>(GErrorType)(error.MessageUtf8());
  instance.attr("message") = error.MessageUtf8();
  if (error.Position() > 0) {
    const std::string before = expr::Cp936ToUtf8(expr::TextSpan(text, 1, error.Position() - 1));
    const std::string node =
        expr::Cp936ToUtf8(expr::TextSpan(text, error.Position(), error.Length()));
    instance.attr("position") = CountChars(before);
    instance.attr("length") = CountChars(node);
  }
  if (const auto* rowError = dynamic_cast<const expr::EExprRowError*>(&error))
    instance.attr("row") = rowError->Row();
  PyErr_SetObject(GErrorType, instance.ptr());
  throw py::error_already_set();
}

// ---- Values

// Day 0 of the Date kind, and the length of a day.
constexpr std::chrono::sys_days kDateZero{std::chrono::year{1899} / 12 / 30};
constexpr int64_t kMicrosPerDay = int64_t{86400} * 1000000;

// The time of day is the fraction, away from zero for days before day 0.
double DateValue(int64_t days, int64_t micros) {
  const double fraction = static_cast<double>(micros) / static_cast<double>(kMicrosPerDay);
  return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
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
  // The range of Python's datetime: years 1 to 9999.
  if (!(value > -693594.0 && value < 2958466.0))
    throw py::value_error("the Date " + std::to_string(value) +
                          " lies outside the years 1 to 9999");
  auto days = static_cast<int64_t>(std::trunc(value));
  int64_t micros = std::llround(std::fabs(value - std::trunc(value)) * kMicrosPerDay);
  if (micros >= kMicrosPerDay) {
    micros -= kMicrosPerDay;
    days += value < 0 ? -1 : 1;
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

// ---- Python functions as engine functions

// What a Python function raised, as an engine error. The message is built in
// UTF-8 from Python's text, so it may hold any character.
class EPythonFunctionError : public expr::Exception {
 public:
  using Exception::Exception;
  std::string MessageUtf8() const override { return Message(); }
};

// One registered Python function. The engine's function table holds only a
// pointer to it, so the table may be copied without the GIL; the Engine owns
// it and frees it under the GIL.
struct TPythonFunction {
  std::string Name;  // UTF-8, for messages
  py::object Callable;

  expr::Variant Call(std::span<const expr::Variant> args) const {
    py::gil_scoped_acquire gil;
    std::string failure;
    try {
      py::tuple values(args.size());
      for (size_t i = 0; i < args.size(); ++i)
        values[i] = FromVariant(args[i]);
      const py::object returned = Callable(*values);
      expr::Variant result = ToVariant(returned);
      if (result.Kind() == expr::VarKind::Double)
        expr::SetFiniteDouble(result.DoubleValue(), result);
      return result;
    } catch (py::error_already_set& error) {
      failure = "Function \"" + Name + "\" raised " +
                py::str(error.type().attr("__name__")).cast<std::string>();
      const std::string text = py::str(error.value()).cast<std::string>();
      if (!text.empty()) failure += ": " + text;
      // error holds Python objects: it goes here, while the GIL is held.
    } catch (const py::builtin_exception& error) {
      failure =
          "Function \"" + Name + "\" returned a value the engine cannot hold: " + error.what();
    }
    throw EPythonFunctionError(failure);
  }
};

// The count of arguments a Python callable takes, from its signature; any
// count when it has none to read (some built-in functions).
expr::TArgCount ArgCountOf(const py::object& callable) {
  try {
    const py::object inspect = py::module_::import("inspect");
    const py::object parameter = inspect.attr("Parameter");
    const py::object signature = inspect.attr("signature")(callable);
    int32_t required = 0, allowed = 0;
    bool any = false;
    for (const py::handle item : signature.attr("parameters").attr("values")()) {
      const py::object kind = item.attr("kind");
      if (kind.equal(parameter.attr("VAR_POSITIONAL"))) {
        any = true;
      } else if (kind.equal(parameter.attr("POSITIONAL_ONLY")) ||
                 kind.equal(parameter.attr("POSITIONAL_OR_KEYWORD"))) {
        ++allowed;
        if (item.attr("default").is(parameter.attr("empty"))) ++required;
      }
    }
    if (any) return expr::TArgCount::AtLeast(required);
    return {required, allowed};
  } catch (py::error_already_set& error) {
    if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError)) throw;
    return expr::TArgCount::AtLeast(0);
  }
}

// ---- Buffers

// A 1-dimensional, contiguous float64 buffer, held while the view lives.
class TDoubleBuffer {
 public:
  TDoubleBuffer(py::handle object, const std::string& what, bool writable) {
    const int flags = PyBUF_STRIDES | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
    if (PyObject_GetBuffer(object.ptr(), &FView, flags) != 0) {
      PyErr_Clear();
      throw py::type_error(what + " must be a " + (writable ? "writable " : "") +
                           "buffer of float64 (a NumPy array, say), not '" +
                           Py_TYPE(object.ptr())->tp_name + "'");
    }
    FHeld = true;
    const std::string_view format = FView.format ? FView.format : "B";
    if (FView.itemsize != 8 ||
        (format != "d" && format != "<d" && format != "=d" && format != "@d"))
      throw py::type_error(what + " must hold float64 values, not the format '" +
                           std::string(format) + "': convert it with astype('float64')");
    if (FView.ndim != 1) throw py::type_error(what + " must be one-dimensional");
    if (FView.shape[0] > 1 && FView.strides[0] != 8)
      throw py::type_error(what + " must be contiguous: pass numpy.ascontiguousarray(...) of it");
  }
  ~TDoubleBuffer() {
    if (FHeld) PyBuffer_Release(&FView);
  }
  TDoubleBuffer(const TDoubleBuffer&) = delete;
  TDoubleBuffer& operator=(const TDoubleBuffer&) = delete;

  size_t Size() const noexcept { return static_cast<size_t>(FView.shape[0]); }
  double* Data() const noexcept { return static_cast<double*>(FView.buf); }

 private:
  Py_buffer FView{};
  bool FHeld = false;
};

// ---- The engine

class TPyEngine {
 public:
  // Holds the engine's lock for one method call (see the top of this file).
  class TUse {
   public:
    explicit TUse(TPyEngine& engine) : FEngine(engine) {
      if (engine.FOwner.load() == std::this_thread::get_id())
        throw std::runtime_error(
            "the engine is evaluating: a function it calls cannot use that same engine");
      if (!engine.FLock.try_lock()) {
        py::gil_scoped_release release;
        engine.FLock.lock();
      }
      engine.FOwner.store(std::this_thread::get_id());
    }
    ~TUse() {
      FEngine.FOwner.store(std::thread::id());
      FEngine.FLock.unlock();
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

   private:
    TPyEngine& FEngine;
  };

  // Runs `body` holding the lock; an engine error becomes exprengine.Error,
  // placed in the engine's current text.
  template <class F>
  auto Run(F&& body) {
    TUse use(*this);
    try {
      return body();
    } catch (const expr::Exception& error) {
      RaiseError(error, FEngine.Text());
    }
  }

  int32_t Parse(const std::string& text, bool strict = false) {
    return Run([&] {
      FEngine.SetTextUtf8(text);
      return strict ? FEngine.ParseStrict() : FEngine.Parse();
    });
  }

  int32_t Merge() {
    return Run([&] { return FEngine.MergeConst(); });
  }

  py::object Calc() {
    return Run([&] {
      expr::Variant result;
      FEngine.Calc(result);
      return FromVariant(result);
    });
  }

  void Set(const std::string& name, py::handle value) {
    Run([&] { FEngine.SetVar(expr::Utf8ToCp936(name), ToVariant(value)); });
  }

  py::object Get(const std::string& name) {
    return Run([&] {
      expr::Variant value;
      FEngine.GetVar(expr::Utf8ToCp936(name), value);
      return FromVariant(value);
    });
  }

  std::string Text() {
    return Run([&] { return expr::Cp936ToUtf8(FEngine.Text()); });
  }

  py::list Diagnose();

  void Function(const std::string& name, py::object callable, bool pure) {
    if (!PyCallable_Check(callable.ptr())) throw py::type_error("function needs a callable");
    const expr::TArgCount count = ArgCountOf(callable);
    Run([&] {
      auto function = std::make_unique<TPythonFunction>(TPythonFunction{name, std::move(callable)});
      const TPythonFunction* call = function.get();
      FEngine.AddFunctionUtf8(
          name, count, [call](std::span<const expr::Variant> args) { return call->Call(args); },
          pure ? expr::ffPure : 0);
      FFunctions.push_back(std::move(function));
    });
  }

  // Over `text` when given (parsed first, under the same lock), else over
  // the text parsed last.
  // Strict: a text that does not read as written, the columns' names
  // counting as known, raises before any row.
  py::object CalcColumns(const std::string* text, const py::dict& columns, const py::object& out,
                         bool strict);

 private:
  expr::TExprParser FEngine;
  std::vector<std::unique_ptr<TPythonFunction>> FFunctions;
  std::mutex FLock;
  std::atomic<std::thread::id> FOwner{};
};

py::list TPyEngine::Diagnose() {
  return Run([&] {
    const std::string& text = FEngine.Text();
    py::list findings;
    const py::handle kind(GDiagnosticType);
    for (const expr::TDiagnostic& finding : FEngine.Diagnose()) {
      const std::string before = expr::Cp936ToUtf8(expr::TextSpan(text, 1, finding.Position - 1));
      const std::string node =
          expr::Cp936ToUtf8(expr::TextSpan(text, finding.Position, finding.Length));
      findings.append(kind(CountChars(before), CountChars(node),
                           std::string(expr::DiagnosticKindName(finding.Kind)),
                           expr::Cp936ToUtf8(finding.Message)));
    }
    return findings;
  });
}

py::object TPyEngine::CalcColumns(const std::string* text, const py::dict& columns,
                                  const py::object& out, bool strict) {
  std::vector<std::string> names;  // code page 936, kept for the engine's views
  std::vector<std::unique_ptr<TDoubleBuffer>> buffers;
  names.reserve(columns.size());
  buffers.reserve(columns.size());
  std::string firstName;
  for (const auto& [key, value] : columns) {
    if (!PyUnicode_Check(key.ptr())) throw py::type_error("column names must be str");
    const std::string name = key.cast<std::string>();
    buffers.push_back(std::make_unique<TDoubleBuffer>(value, "column '" + name + "'", false));
    if (firstName.empty()) {
      firstName = name;
    } else if (buffers.back()->Size() != buffers.front()->Size()) {
      throw py::value_error("column '" + name + "' has " + std::to_string(buffers.back()->Size()) +
                            " rows, column '" + firstName + "' has " +
                            std::to_string(buffers.front()->Size()));
    }
    try {
      names.push_back(expr::Utf8ToCp936(name));
    } catch (const expr::Exception& error) {
      RaiseError(error, {});
    }
  }

  py::object result = out;
  if (out.is_none()) {
    if (buffers.empty())
      throw py::value_error("calc_columns needs a column or an out array to know the rows");
    result = py::array_t<double>(static_cast<py::ssize_t>(buffers.front()->Size()));
  }
  const TDoubleBuffer target(result, "out", true);
  const size_t rows = target.Size();
  if (!buffers.empty() && rows != buffers.front()->Size())
    throw py::value_error("out has " + std::to_string(rows) + " rows, the columns have " +
                          std::to_string(buffers.front()->Size()));

  std::vector<expr::TColumn> views;
  views.reserve(buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i)
    views.push_back({names[i], buffers[i]->Data()});
  Run([&] {
    if (text) {
      FEngine.SetTextUtf8(*text);
      FEngine.Parse();
    }
    py::gil_scoped_release release;
    FEngine.CalcColumns(views, rows, target.Data(),
                        strict ? expr::TNameCheck::Strict : expr::TNameCheck::Lenient);
  });
  return result;
}

py::object Eval(const std::string& text, bool strict, const py::kwargs& variables) {
  TPyEngine engine;
  for (const auto& [name, value] : variables)
    engine.Set(name.cast<std::string>(), value);
  engine.Parse(text, strict);
  return engine.Calc();
}

}  // namespace

PYBIND11_MODULE(exprengine, module) {
  PyDateTime_IMPORT;
  if (!PyDateTimeAPI) throw py::error_already_set();
  expr::AddExprLibrary(expr::MathLibrary());

  module.doc() =
      "The expression engine: Engine evaluates texts of the expression language, over single "
      "values or whole columns of float64; eval(text, **variables) for one-off use. Errors raise "
      "exprengine.Error.";

  GErrorType = PyErr_NewExceptionWithDoc(
      "exprengine.Error",
      "An error of the engine. message: the text; position and length: the 0-based character "
      "offset and the length, in the evaluated text, of the part that raised it (None when not "
      "known); row: the row of calc_columns that raised it (None otherwise).",
      nullptr, nullptr);
  if (!GErrorType) throw py::error_already_set();
  py::handle errorType(GErrorType);
  for (const char* attribute : {"message", "position", "length", "row"})
    errorType.attr(attribute) = py::none();
  module.add_object("Error", errorType);

  const py::object namedTuple = py::module_::import("collections").attr("namedtuple");
  py::object diagnostic = namedTuple("Diagnostic", "position length kind message");
  diagnostic.attr("__module__") = "exprengine";
  diagnostic.attr("__doc__") =
      "A finding of Engine.diagnose(): the 0-based character offset and length of the part of "
      "the text, the kind (\"dkSkippedText\", \"dkUnknownName\", ...) and the message.";
  GDiagnosticType = diagnostic.inc_ref().ptr();
  module.add_object("Diagnostic", diagnostic);

  py::class_<TPyEngine>(module, "Engine",
                        "One engine: its text, the tree parsed from it and its variables, which "
                        "live as long as the engine. Used by one thread at a time.")
      .def(py::init<>())
      .def(
          "parse", [](TPyEngine& engine, const std::string& text) { return engine.Parse(text); },
          py::arg("text"),
          "Takes the text and parses it; returns the number of nodes. Never fails on the "
          "language: what it cannot read it skips (see diagnose()).")
      .def("merge", &TPyEngine::Merge,
           "Computes the constant parts of the parsed text once; returns how many nodes it "
           "folded.")
      .def("calc", &TPyEngine::Calc, "Evaluates the parsed text; None before any parse.")
      .def("diagnose", &TPyEngine::Diagnose,
           "What parse read otherwise than the text says, and names that will read as empty: a "
           "list of Diagnostic.")
      .def("set", &TPyEngine::Set, py::arg("name"), py::arg("value"), "Sets a variable.")
      .def("get", &TPyEngine::Get, py::arg("name"),
           "A variable's value, or what the function of that name gives without arguments; None "
           "when neither exists.")
      .def("__setitem__", &TPyEngine::Set)
      .def("__getitem__", &TPyEngine::Get)
      .def_property_readonly("text", &TPyEngine::Text, "The text last parsed.")
      .def("function", &TPyEngine::Function, py::arg("name"), py::arg("callable"), py::kw_only(),
           py::arg("pure") = false,
           "Adds a Python function to this engine, replacing one of the same name. A call with "
           "another count of arguments than its signature allows raises exprengine.Error, and so "
           "does an exception the function raises. pure: its value depends only on its "
           "arguments and it has no effect, so that merge() may compute a call with constant "
           "arguments once.")
      .def(
          "calc_columns",
          [](TPyEngine& engine, const std::string& text, const py::dict& columns,
             const py::object& out,
             bool strict) { return engine.CalcColumns(&text, columns, out, strict); },
          py::arg("text"), py::arg("columns"), py::kw_only(), py::arg("out") = py::none(),
          py::arg("strict") = true,
          "Parses the text, then evaluates it once per row: row i sees each named variable as "
          "columns[name][i]. Columns are one-dimensional, contiguous float64 buffers (NumPy "
          "arrays), read in place; the result is a new float64 NumPy array, or out when given "
          "(which may be one of the columns). The GIL is released while it runs. strict: before "
          "any row, a text that does not read as written (a name that is no column, variable, "
          "assigned name or function; text skipped or after the end marker) raises "
          "exprengine.Error naming the first such place; strict=False evaluates any text, an "
          "unknown name reading as empty.")
      .def(
          "calc_columns",
          [](TPyEngine& engine, const py::dict& columns, const py::object& out, bool strict) {
            return engine.CalcColumns(nullptr, columns, out, strict);
          },
          py::arg("columns"), py::kw_only(), py::arg("out") = py::none(), py::arg("strict") = true,
          "The same over the text parsed last.");

  module.def("eval", &Eval, py::arg("text"), py::kw_only(), py::arg("strict") = true,
             "Evaluates the text once in a new engine, with the keyword arguments as variables. "
             "strict: a text that does not read as written (a name that is neither a variable "
             "given, a name the text assigns nor a function; text skipped or after the end "
             "marker) raises exprengine.Error before it is evaluated; strict=False evaluates "
             "any text, an unknown name reading as empty.");
}
