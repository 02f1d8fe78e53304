// The Python module exprengine: one engine per Engine object, values
// converted at the edge (python/values.h), text in and out as str (UTF-8
// here, code page 936 inside the engine), columns evaluated over float64
// buffers in place. Frames, formulas and pickling are written in Python
// (python/frames.py) and run in the module's namespace as it loads.
//
// Locking: an Engine is used by one thread at a time. Every method takes the
// engine's lock; a thread that finds it taken waits with the GIL released,
// and a Python function that the engine calls cannot use that same engine
// (it would change the tree being evaluated) and gets a RuntimeError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/cp936.h"
#include "engine/expr_engine.h"
#include "engine/tree_facts.h"
#include "hashes/variant_hash.h"
#include "frames_source.h"  // generated from python/frames.py
#include "python/excerpt.h"
#include "python/gil.h"
#include "python/values.h"

namespace py = pybind11;
using exprengine::FromVariant;
using exprengine::ToVariant;
using exprengine::TWithGil;
using exprengine::TWithoutGil;

namespace {

// exprengine.Error and exprengine.Diagnostic, made when the module loads;
// they live as long as the module.
PyObject* GErrorType = nullptr;
PyObject* GDiagnosticType = nullptr;
PyObject* GMissingType = nullptr;
// Missing(0, None, None), what every calc_columns without a missing row
// reports: one object, made when the module loads (a tuple cannot change).
PyObject* GNoMissing = nullptr;

// ---- Positions: the engine counts bytes of code page 936, Python counts characters.

size_t CountChars(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The number of characters before each of many byte offsets into `text`
// (code page 936), in any order: each part of the text between two offsets
// is converted once, so many places cost what one pass over the text does.
std::vector<size_t> CharsBefore(std::string_view text, const std::vector<size_t>& bytes) {
  std::vector<size_t> order(bytes.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bytes[a] < bytes[b]; });
  std::vector<size_t> chars(bytes.size());
  size_t at = 0, count = 0;
  for (const size_t i : order) {
    const size_t to = std::min(bytes[i], text.size());
    if (to > at) {
      count += CountChars(expr::Cp936ToUtf8(text.substr(at, to - at)));
      at = to;
    }
    chars[i] = count;
  }
  return chars;
}

// The bytes a 1-based place and length select in `text`, clipped as the
// engine clips a node's text: [first, last) as 0-based offsets.
std::pair<size_t, size_t> ByteSpan(std::string_view text, int32_t position, int32_t length) {
  const std::string_view span = expr::TextSpan(text, position, length);
  const size_t first =
      span.empty() ? std::min<size_t>(position < 1 ? 0 : static_cast<size_t>(position) - 1, text.size())
                   : static_cast<size_t>(span.data() - text.data());
  return {first, first + span.size()};
}

// An exprengine.Error with the message (UTF-8) and, when `position` > 0, the
// place: a byte position and length in `text` (the engine's code-page-936
// text) become a 0-based character offset and a length in characters, so
// that text[position:position + length] is the part of the str that raised it.
py::object MakeError(const std::string& messageUtf8, int32_t position, int32_t length,
                     std::string_view text) {
  py::object instance = py::reinterpret_borrow<py::object>(GErrorType)(messageUtf8);
  instance.attr("message") = messageUtf8;
  if (!text.empty()) instance.attr("text") = expr::Cp936ToUtf8(text);
  if (position > 0) {
    const auto [first, last] = ByteSpan(text, position, length);
    const std::vector<size_t> chars = CharsBefore(text, {first, last});
    instance.attr("position") = chars[0];
    instance.attr("length") = chars[1] - chars[0];
  }
  return instance;
}

// Raises exprengine.Error for an engine error, with its place in `text`.
[[noreturn]] void RaiseError(const expr::Exception& error, std::string_view text) {
  py::object instance = MakeError(error.MessageUtf8(), error.Position(), error.Length(), text);
  if (const auto* rowError = dynamic_cast<const expr::EExprRowError*>(&error))
    instance.attr("row") = rowError->Row();
  PyErr_SetObject(GErrorType, instance.ptr());
  throw py::error_already_set();
}

// str() of an exprengine.Error: the message, where it arose (the row, the
// frame's index label, the character), and the line of the text there with
// a caret under the place. An error made by hand (no message attribute)
// reads as any exception does.
py::str DescribeError(const py::handle self) {
  const py::object message = self.attr("message");
  if (!PyUnicode_Check(message.ptr())) return py::handle(PyExc_Exception).attr("__str__")(self);
  std::string out = message.cast<std::string>();
  const py::dict own = self.attr("__dict__");
  const auto text = [](const py::handle value) { return py::str(value).cast<std::string>(); };
  const bool inRow = !self.attr("row").is_none();
  if (inRow) out += " in row " + text(self.attr("row"));
  if (own.contains("partition")) {
    // From a Dask partition: its number and the row counted in it.
    const std::string place = "partition " + text(own["partition"]) + ", row " +
                              text(own.attr("get")("partition_row")) + " in it";
    out += inRow ? " (" + place + ")" : " in " + place;
  }
  if (own.contains("index")) out += " (index " + py::repr(own["index"]).cast<std::string>() + ")";
  const py::object position = self.attr("position");
  const py::object source = self.attr("text");
  if (!position.is_none() && PyUnicode_Check(source.ptr())) {
    const auto at = position.cast<size_t>();
    out += " at character " + std::to_string(at) + ":\n" +
           exprengine::Excerpt(source.cast<std::string>(), at, self.attr("length").cast<size_t>());
  }
  return out;
}

// ---- Python functions as engine functions

// What a Python function raised, as an engine error. The message is built in
// UTF-8 from Python's text, so it may hold any character.
class EPythonFunctionError : public expr::Exception {
 public:
  using Exception::Exception;
  std::string MessageUtf8() const override { return Message(); }
};

// The name of an exception's type, for messages.
std::string TypeName(const py::handle type) {
  return py::str(type.attr("__name__")).cast<std::string>();
}

// str() of an exception as UTF-8, whatever its __str__ does: an exception
// raised by __str__ itself, or text that is no valid UTF-8 (a lone
// surrogate), is said instead of escaping.
std::string TextOfException(const py::handle value) {
  PyObject* text = PyObject_Str(value.ptr());
  if (text) {
    const py::object held = py::reinterpret_steal<py::object>(text);
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size))
      return {utf8, static_cast<size_t>(size)};
  }
  const py::error_already_set inner;  // takes and clears the pending error
  return "<str() of the exception raised " + TypeName(inner.type()) + ">";
}

// One registered Python function. The engine's function table holds only a
// pointer to it, so the table may be copied without the GIL; the Engine owns
// it and frees it under the GIL.
struct TPythonFunction {
  std::string Name;  // UTF-8, for messages
  py::object Callable;
  bool Pure = false;
  std::string Key;  // the normalised name, code page 936

  expr::Variant Call(std::span<const expr::Variant> args) const {
    const TWithGil gil;
    std::string failure;
    try {
      py::tuple values(args.size());
      for (size_t i = 0; i < args.size(); ++i)
        values[i] = FromVariant(args[i]);
      const py::object returned = Invoke(values);
      expr::Variant result = ToVariant(returned);
      if (result.Kind() == expr::VarKind::Double)
        expr::SetFiniteDouble(result.DoubleValue(), result);
      return result;
    } catch (py::error_already_set& error) {
      failure = "Function \"" + Name + "\" raised " + TypeName(error.type());
      const std::string text = TextOfException(error.value());
      if (!text.empty()) failure += ": " + text;
      // error holds Python objects: it goes here, while the GIL is held.
    } catch (const py::builtin_exception& error) {
      failure =
          "Function \"" + Name + "\" returned a value the engine cannot hold: " + error.what();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
      // The interpreter exits and ends this thread as the function's code
      // takes the GIL again (see python/gil.h).
      exprengine::WaitForTheProcessToEnd();
#endif
    }
    throw EPythonFunctionError(failure);
  }

  // Calls the function with the GIL held. When the interpreter exits, the
  // thread can be ended inside the call as the function's code takes the
  // GIL again: the unwinding stops here, before any destructor between it
  // and the interpreter would release a Python object without the GIL, and
  // the thread waits for the process to end (see python/gil.h).
  py::object Invoke(const py::tuple& values) const {
    PyObject* returned = nullptr;
#if defined(__GLIBCXX__)
    try {
      returned = PyObject_CallObject(Callable.ptr(), values.ptr());
    } catch (abi::__forced_unwind&) {
      exprengine::WaitForTheProcessToEnd();
    }
#else
    returned = PyObject_CallObject(Callable.ptr(), values.ptr());
#endif
    if (returned == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(returned);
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

// The NumPy name of a buffer's element type ("int64", "object"), as a data
// user knows it, rather than its buffer format code ("l", "O").
std::string DtypeName(py::handle object, std::string_view format) {
  try {
    if (py::hasattr(object, "dtype")) return py::str(object.attr("dtype")).cast<std::string>();
    return py::str(py::module_::import("numpy").attr("dtype")(std::string(format)))
        .cast<std::string>();
  } catch (py::error_already_set&) {
    return "the format '" + std::string(format) + "'";
  }
}

// A 1-dimensional, contiguous float64 buffer, held while the view lives.
class TDoubleBuffer {
 public:
  // `column`: the column's name, or null for the out array. The text that
  // names the buffer in an error is made only for an error.
  TDoubleBuffer(py::handle object, const std::string* column, bool writable) {
    const int flags = PyBUF_STRIDES | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
    const auto what = [column] {
      return column != nullptr ? "column '" + *column + "'" : std::string("out");
    };
    if (PyObject_GetBuffer(object.ptr(), &FView, flags) != 0) {
      PyErr_Clear();
      throw py::type_error(what() + " must be a " + (writable ? "writable " : "") +
                           "buffer of float64 (a NumPy array, say), not '" +
                           Py_TYPE(object.ptr())->tp_name + "'");
    }
    FHeld = true;
    const std::string_view format = FView.format ? FView.format : "B";
    if (FView.itemsize != 8 ||
        (format != "d" && format != "<d" && format != "=d" && format != "@d")) {
      const std::string dtype = DtypeName(object, format);
      throw py::type_error(
          what() + " must hold float64 values, not " + dtype +
          (dtype == "object"   ? ": a column of Python values (text, say) is read row by row by "
                                 "exprengine.eval_frame and Engine.calc_frame"
           : column == nullptr ? ": pass a float64 array"
                               : ": convert it with astype('float64'), or pass the frame to "
                                 "exprengine.eval_frame or Engine.calc_frame, which convert it"));
    }
    if (FView.ndim != 1) throw py::type_error(what() + " must be one-dimensional");
    if (FView.shape[0] > 1 && FView.strides[0] != 8)
      throw py::type_error(what() + " must be contiguous: pass numpy.ascontiguousarray(...) of it");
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

// A column's name as UTF-8; TypeError for a key that is no str or holds
// what UTF-8 cannot (a lone surrogate, as os.fsdecode makes of stray bytes).
std::string ColumnName(const py::handle key) {
  if (!PyUnicode_Check(key.ptr())) throw py::type_error("column names must be str");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(key.ptr(), &size);
  if (!utf8) {
    PyErr_Clear();
    throw py::type_error("the column name " + py::repr(key).cast<std::string>() +
                         " holds a lone surrogate, which is no character");
  }
  return {utf8, static_cast<size_t>(size)};
}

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
        const TWithoutGil release;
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
      const std::string key = expr::NormalizeName(expr::Utf8ToCp936(name));
      auto function = std::make_unique<TPythonFunction>(
          TPythonFunction{name, std::move(callable), pure, key});
      const TPythonFunction* call = function.get();
      FEngine.AddFunctionUtf8(
          name, count, [call](std::span<const expr::Variant> args) { return call->Call(args); },
          pure ? expr::ffPure : 0);
      // A function registered again under its name replaces the earlier one.
      std::erase_if(FFunctions, [&](const std::unique_ptr<TPythonFunction>& earlier) {
        return earlier->Key == key;
      });
      FFunctions.push_back(std::move(function));
    });
  }

  // What an engine is made of, for pickling: the text, the variables that
  // hold a value (by their normalised names), and the Python functions as
  // (name, callable, pure).
  py::tuple State() {
    return Run([&] {
      py::dict variables;
      const expr::TVariantHash& vars = FEngine.Vars();
      vars.ForEachKey([&](std::string_view key, int32_t index) {
        const expr::Variant& value = vars.ValueAt(index);
        if (!value.IsEmpty()) variables[py::str(expr::Cp936ToUtf8(key))] = FromVariant(value);
      });
      py::list functions;
      for (const auto& function : FFunctions)
        functions.append(py::make_tuple(function->Name, function->Callable, function->Pure));
      return py::make_tuple(expr::Cp936ToUtf8(FEngine.Text()), variables, functions);
    });
  }

  // The garbage collector's view: the engine holds the Python functions
  // registered on it, which may hold the engine in turn (a closure that
  // refers to it). Called with the GIL, which every change of FFunctions
  // holds too.
  int Traverse(visitproc visit, void* arg) const {
    for (const auto& function : FFunctions)
      Py_VISIT(function->Callable.ptr());
    return 0;
  }
  void Clear() {
    for (const auto& function : FFunctions)
      function->Callable = py::none();
  }

  // Over `text` when given (parsed first, under the same lock), else over
  // the text parsed last.
  // Strict: a text that does not read as written, the columns' names
  // counting as known, raises before any row.
  py::object CalcColumns(const std::string* text, py::handle columns, const py::object& out,
                         const std::string& missing, bool strict);
  // What the last calc_columns gave NaN for: Missing(rows, first_row, error).
  py::object Missing() const { return FMissing; }

  // Those of `names` that the text parsed last reads or assigns as
  // variables, matched as the engine matches names.
  py::list Reads(const py::list& names);

  // Raises exprengine.Error, as a strict parse does, when the text parsed
  // last does not read as written, `names` (the columns about to be bound)
  // counting as known.
  void Check(const py::list& names);

 private:
  expr::TExprParser FEngine;
  std::vector<std::unique_ptr<TPythonFunction>> FFunctions;
  std::mutex FLock;
  std::atomic<std::thread::id> FOwner{};
  py::object FMissing = py::none();
};

py::list TPyEngine::Diagnose() {
  return Run([&] {
    const std::string& text = FEngine.Text();
    const std::vector<expr::TDiagnostic> diagnostics = FEngine.Diagnose();
    std::vector<size_t> bytes;  // each finding's first byte and the byte past it
    bytes.reserve(2 * diagnostics.size());
    for (const expr::TDiagnostic& finding : diagnostics) {
      const auto [first, last] = ByteSpan(text, finding.Position, finding.Length);
      bytes.push_back(first);
      bytes.push_back(last);
    }
    const std::vector<size_t> chars = CharsBefore(text, bytes);
    py::list findings;
    const py::handle kind(GDiagnosticType);
    for (size_t i = 0; i < diagnostics.size(); ++i) {
      const expr::TDiagnostic& finding = diagnostics[i];
      findings.append(kind(chars[2 * i], chars[2 * i + 1] - chars[2 * i],
                           std::string(expr::DiagnosticKindName(finding.Kind)),
                           expr::Cp936ToUtf8(finding.Message)));
    }
    return findings;
  });
}

py::object TPyEngine::CalcColumns(const std::string* text, const py::handle columnsObject,
                                  const py::object& out, const std::string& missing,
                                  bool strict) {
  if (!PyDict_Check(columnsObject.ptr())) {
    const std::string type = Py_TYPE(columnsObject.ptr())->tp_name;
    throw py::type_error(
        "columns must be a dict of names to arrays, not '" + type + "'" +
        (type == "DataFrame" || type == "Series"
             ? ": for a pandas " + type + " use Engine.calc_frame or exprengine.eval_frame"
             : std::string()));
  }
  const auto columns = py::reinterpret_borrow<py::dict>(columnsObject);
  expr::TMissing rule = expr::TMissing::Raise;
  if (missing == "propagate")
    rule = expr::TMissing::Propagate;
  else if (missing != "raise")
    throw py::value_error("missing must be \"raise\" or \"propagate\", not \"" + missing + "\"");
  std::vector<std::string> names;  // code page 936, kept for the engine's views
  std::vector<std::unique_ptr<TDoubleBuffer>> buffers;
  names.reserve(columns.size());
  buffers.reserve(columns.size());
  std::string firstName;
  for (const auto& [key, value] : columns) {
    const std::string name = ColumnName(key);
    buffers.push_back(std::make_unique<TDoubleBuffer>(value, &name, false));
    if (buffers.size() == 1) {
      firstName = name;
    } else if (buffers.back()->Size() != buffers.front()->Size()) {
      throw py::value_error("column '" + name + "' has " + std::to_string(buffers.back()->Size()) +
                            " rows, column '" + firstName + "' has " +
                            std::to_string(buffers.front()->Size()));
    }
    // Code page 936 keeps ASCII as it is: a name of ASCII needs no conversion.
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      names.push_back(name);
      continue;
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
  const TDoubleBuffer target(result, nullptr, true);
  const size_t rows = target.Size();
  if (!buffers.empty() && rows != buffers.front()->Size())
    throw py::value_error("out has " + std::to_string(rows) + " rows, the columns have " +
                          std::to_string(buffers.front()->Size()));

  std::vector<expr::TColumn> views;
  views.reserve(buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i)
    views.push_back({names[i], buffers[i]->Data()});
  expr::TColumnsReport report;
  Run([&] {
    if (text) {
      FEngine.SetTextUtf8(*text);
      FEngine.Parse();
    }
    const TWithoutGil release;
    report = FEngine.CalcColumns(views, rows, target.Data(), rule,
                                 strict ? expr::TNameCheck::Strict : expr::TNameCheck::Lenient);
  });
  const py::handle missingType(GMissingType);
  if (report.Rows == 0) {
    FMissing = py::reinterpret_borrow<py::object>(GNoMissing);
  } else {
    py::object error =
        MakeError(report.MessageUtf8, report.Position, report.Length, FEngine.Text());
    error.attr("row") = report.FirstRow;
    FMissing = missingType(report.Rows, report.FirstRow, error);
  }
  return result;
}

// The engine of an Engine object; null while it is not yet constructed.
TPyEngine* EngineOf(PyObject* self) {
  auto* instance = reinterpret_cast<py::detail::instance*>(self);
  const py::detail::value_and_holder holder = instance->get_value_and_holder();
  return holder.holder_constructed() ? holder.template holder<std::unique_ptr<TPyEngine>>().get()
                                     : nullptr;
}

// A column's name as the engine holds it (code page 936); nothing for a name
// that is no text or that the engine cannot hold, which is no name a text
// reads (it is refused only where a column is read).
std::optional<std::string> EngineName(py::handle name) {
  if (!PyUnicode_Check(name.ptr())) return std::nullopt;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
  if (!utf8) {
    PyErr_Clear();
    return std::nullopt;
  }
  try {
    return expr::Utf8ToCp936({utf8, static_cast<size_t>(size)});
  } catch (const expr::Exception&) {
    return std::nullopt;
  }
}

void TPyEngine::Check(const py::list& names) {
  std::vector<std::string> keys;  // code page 936
  for (const py::handle name : names)
    if (std::optional<std::string> key = EngineName(name)) keys.push_back(std::move(*key));
  const std::vector<std::string_view> bound(keys.begin(), keys.end());
  Run([&] {
    std::vector<expr::TDiagnostic> findings = FEngine.Diagnose(bound);
    if (!findings.empty()) throw expr::EExprTextError(std::move(findings));
  });
}

py::list TPyEngine::Reads(const py::list& names) {
  return Run([&] {
    std::set<std::string, std::less<>> read;  // normalised, code page 936
    const std::string& text = FEngine.Text();
    for (const expr::TExprNode& node : FEngine.Nodes())
      if ((node.Kind == expr::nkData && node.DataType == expr::dtVar) ||
          (node.Kind == expr::nkOper && node.Oper == expr::otGetArray))
        read.insert(expr::NormalizeName(expr::NodeSpelling(text, node)));
    py::list found;
    for (const py::handle name : names) {
      const std::optional<std::string> key = EngineName(name);
      if (key && read.count(expr::NormalizeName(*key))) found.append(name);
    }
    return found;
  });
}

py::object Eval(const std::string& text, bool strict, const py::kwargs& variables) {
  TPyEngine engine;
  for (const auto& [name, value] : variables)
    engine.Set(name.cast<std::string>(), value);
  engine.Parse(text, strict);
  return engine.Calc();
}

// The Engine type takes part in garbage collection (see TPyEngine::Traverse).
void SetUpEngineType(PyHeapTypeObject* heapType) {
  PyTypeObject* type = &heapType->ht_type;
  type->tp_flags |= Py_TPFLAGS_HAVE_GC;
  type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));  // a heap type is referred to by its instances
    const auto* engine = EngineOf(self);
    return engine ? engine->Traverse(visit, arg) : 0;
  };
  type->tp_clear = [](PyObject* self) {
    if (auto* engine = EngineOf(self)) engine->Clear();
    return 0;
  };
}

}  // namespace

PYBIND11_MODULE(exprengine, module) {
  exprengine::ImportValueTypes();
  // The module's maths library is never destroyed: a daemon thread that the
  // interpreter stops inside a call at exit (see python/gil.h) would
  // otherwise hold up the removal of the static one as the process ends.
  static expr::TExprLibrary* const mathLibrary = expr::NewMathLibrary().release();
  expr::AddExprLibrary(*mathLibrary);

  module.doc() =
      "The expression engine: Engine evaluates texts of the expression language, over single "
      "values or whole columns of float64; eval(text, **variables) for one-off use. Errors raise "
      "exprengine.Error.";

  GErrorType = PyErr_NewExceptionWithDoc(
      "exprengine.Error",
      "An error of the engine. message: the text; position and length: the 0-based character "
      "offset and the length, in the evaluated text, of the part that raised it (None when not "
      "known); row: the row of calc_columns that raised it (None otherwise); text: the text "
      "evaluated. str() gives all of it: the message, the row, the place and the line of the "
      "text with a caret under the place.",
      nullptr, nullptr);
  if (!GErrorType) throw py::error_already_set();
  py::handle errorType(GErrorType);
  for (const char* attribute : {"message", "position", "length", "row", "text"})
    errorType.attr(attribute) = py::none();
  errorType.attr("__str__") = py::cpp_function(DescribeError, py::is_method(errorType));
  module.add_object("Error", errorType);

  const py::object namedTuple = py::module_::import("collections").attr("namedtuple");
  py::object diagnostic = namedTuple("Diagnostic", "position length kind message");
  diagnostic.attr("__module__") = "exprengine";
  diagnostic.attr("__doc__") =
      "A finding of Engine.diagnose(): the 0-based character offset and length of the part of "
      "the text, the kind (\"dkSkippedText\", \"dkUnknownName\", ...) and the message.";
  GDiagnosticType = diagnostic.inc_ref().ptr();
  module.add_object("Diagnostic", diagnostic);
  py::object missingRows = namedTuple("Missing", "rows first_row error");
  missingRows.attr("__module__") = "exprengine";
  missingRows.attr("__doc__") =
      "What the last calc_columns gave NaN for under missing=\"propagate\": the number of rows, "
      "the first of them (None when there is none) and its error, an exprengine.Error that was "
      "not raised (its row set; \"Missing value in column ...\" for a NaN the text reads).";
  GMissingType = missingRows.inc_ref().ptr();
  GNoMissing = missingRows(0, py::none(), py::none()).release().ptr();
  module.add_object("Missing", missingRows);

  py::class_<TPyEngine> engineClass(module, "Engine",
                        "One engine: its text, the tree parsed from it and its variables, which "
                        "live as long as the engine. Used by one thread at a time.",
                        py::custom_type_setup(SetUpEngineType));
  engineClass.def(py::init<>())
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
          [](TPyEngine& engine, const std::string& text, const py::object& columns,
             const py::object& out, const std::string& missing, bool strict) {
            return engine.CalcColumns(&text, columns, out, missing, strict);
          },
          py::arg("text"), py::arg("columns"), py::kw_only(), py::arg("out") = py::none(),
          py::arg("missing") = "raise", py::arg("strict") = true,
          "Parses the text, then evaluates it once per row: row i sees each named variable as "
          "columns[name][i]. Columns are one-dimensional, contiguous float64 buffers (NumPy "
          "arrays), read in place; the result is a new float64 NumPy array, or out when given "
          "(which may be one of the columns). The GIL is released while it runs. missing: "
          "\"raise\" (a row that fails, a NaN the text reads included, raises exprengine.Error "
          "with its row) or \"propagate\" (such a row gives NaN and the others go on; "
          "engine.missing tells how many and the first). strict: before any row, a text that "
          "does not read as written (a name that is no column, variable, assigned name or "
          "function; text skipped or after the end marker) raises exprengine.Error naming the "
          "first such place; strict=False evaluates any text, an unknown name reading as empty.")
      .def(
          "calc_columns",
          [](TPyEngine& engine, const py::object& columns, const py::object& out,
             const std::string& missing, bool strict) {
            return engine.CalcColumns(nullptr, columns, out, missing, strict);
          },
          py::arg("columns"), py::kw_only(), py::arg("out") = py::none(),
          py::arg("missing") = "raise", py::arg("strict") = true,
          "The same over the text parsed last.")
      .def_property_readonly("missing", &TPyEngine::Missing,
                             "What the last calc_columns gave NaN for: Missing(rows, first_row, "
                             "error); None before any.");

  engineClass.def("_state", &TPyEngine::State,
                  "(text, variables, functions): what pickling an engine keeps.");
  engineClass.def("_reads", &TPyEngine::Reads, py::arg("names"),
                  "Those of the names that the text parsed last reads or assigns as variables.");
  engineClass.def("_check", &TPyEngine::Check, py::arg("names"),
                  "Raises exprengine.Error when the text parsed last does not read as written, "
                  "the names (columns to be bound) counting as known.");

  module.def("eval", &Eval, py::arg("text"), py::kw_only(), py::arg("strict") = true,
             "Evaluates the text once in a new engine, with the keyword arguments as variables. "
             "strict: a text that does not read as written (a name that is neither a variable "
             "given, a name the text assigns nor a function; text skipped or after the end "
             "marker) raises exprengine.Error before it is evaluated; strict=False evaluates "
             "any text, an unknown name reading as empty.");

  // The part written in Python (frames, formulas, pickling), compiled into
  // the module from python/frames.py; it runs in the module's namespace.
  const py::module_ builtins = py::module_::import("builtins");
  builtins.attr("exec")(builtins.attr("compile")(kFramesSource, "exprengine/frames.py", "exec"),
                        module.attr("__dict__"));
}
