// Functions from outside the engine: functions made from C++ callables, for
// one engine (TExprParser::AddFunction) or for every engine through a
// function library (TExprLibrary), the process-wide list of libraries, and
// the maths library.
//
// Libraries. ExprLibraries is the one process-wide list of libraries, in the order they
// were added. An engine looks a called name up among its own names first
// (built-in functions and those added to the engine) and then in the
// libraries from the last added to the first, so a library never replaces a
// built-in function and the library added last wins.
//
// Threads: the list may be changed from any thread while engines on other
// threads evaluate; an engine sees a change at its next call of a function
// that is not its own. The list does not own the libraries: whoever adds one
// keeps it alive until it is removed, and a library removes itself when it is
// destroyed. Removing a library waits until calls of its functions that other
// threads have begun are over. TExprLibrary's destructor removes the library
// before its own members go; a derived library whose functions use members
// of its own calls RemoveExprLibrary(*this) in its destructor, before those
// members go. A library's functions are read by every thread, so it takes
// new functions only while it is off the list (adding one to a listed
// library raises EExprFunctionError).
//
// Callables:
//
//   engine.AddFunction("hypot", 2, [](double a, double b) { return std::hypot(a, b); });
//
// The form is told by what the callable takes:
//   doubles  R f(double, ...)                 every argument is evaluated, left to
//                                             right, then converted with AsDouble;
//   values   R f(std::span<const Variant>)    every argument is evaluated, left to right;
//   lazy     void f(TFunctionArgs&, Variant&) the arguments come unevaluated; the
//                                             function evaluates what it needs and
//                                             leaves the result untouched to compute
//                                             nothing (the call then reads as Empty).
// R may be Variant, bool (a truth value, Byte), an integer type (Integer, or
// Int64 for 64-bit types; not an unsigned 64-bit one), a floating-point type
// (Double) or text (std::string, std::string_view, const char*: a String). In
// the doubles form a number or bool comes back as a Double, which lets the
// compiled program, its run in doubles and the column plan call the function
// directly; a Variant or text is kept as it is, and such a function is called
// as one of the values form is. A Double result that is not finite raises
// the value type's error, as arithmetic does ("Floating point overflow",
// "Invalid floating point operation").
//
// TArgCount says how many arguments a call may have: exactly n (an integer
// converts to it), a range {min, max}, or TArgCount::AtLeast(n). A call with
// any other count raises EExprArgCountError, which names the function and both
// counts; a bare name («hypot» without brackets) is a call without arguments.
// The doubles form takes a fixed count, at most kMaxDoubleArgs.
//
// Flags: ffPure declares that the function's value depends only on its
// arguments and that it has no effect, so constant merging may fold a call
// whose arguments are constants. Functions are not pure unless they say so.
//
// Callables are copied and may capture; they must stay valid for as long as
// the engine or library holds them. Registration errors (no name, an operator
// word as name, a callable that does not take the declared count) raise
// EExprFunctionError.
#pragma once

#include <climits>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/variant.h"

namespace expr {

class TArgList;
class TExprParser;
class TFunctionTable;
class TIdenHash;
class TFunctionArgs;

// "Function \"hypot\" takes 2 arguments, not 3".
class EExprArgCountError : public Exception {
 public:
  using Exception::Exception;
};

// A function that cannot be added as asked.
class EExprFunctionError : public Exception {
 public:
  using Exception::Exception;
};

constexpr uint8_t ffPure = 1;

// Functions from callables have codes from here on, in the word table of the
// engine or library that holds them. Codes a derived engine or a library
// chooses for DoFunction must stay below it.
constexpr int32_t kFirstCallableCode = 0xF00000;

constexpr int32_t kMaxDoubleArgs = 8;

struct TArgCount {
  TArgCount(int32_t exactly) noexcept : Min(exactly), Max(exactly) {}
  TArgCount(int32_t min, int32_t max) noexcept : Min(min), Max(max) {}
  static TArgCount AtLeast(int32_t min) noexcept { return {min, INT32_MAX}; }
  bool Allows(int32_t count) const noexcept { return count >= Min && count <= Max; }

  int32_t Min;
  int32_t Max;
};

// Sets `result` to a Double, raising the value type's error for a value that
// is not finite.
void SetFiniteDouble(double value, Variant& result);

// Stores what a callable returned as the Variant it stands for.
template <class R>
void StoreResult(R&& value, Variant& result) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, Variant>) {
    result = std::forward<R>(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    result.SetByte(value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t),
                  "an unsigned 64-bit result does not fit the value type: convert it");
    if constexpr (sizeof(T) < sizeof(int32_t) || (std::is_signed_v<T> && sizeof(T) == 4))
      result.SetInt(static_cast<int32_t>(value));
    else
      result.SetInt64(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    SetFiniteDouble(static_cast<double>(value), result);
  } else {
    static_assert(std::is_convertible_v<R, std::string_view>,
                  "a function returns a Variant, a number, bool or text");
    result.SetString(std::string_view(value));
  }
}

// One function: its name as registered (for messages), the counts it takes,
// its flags and exactly one of the three forms.
struct TFunctionEntry {
  std::string Name;
  TArgCount Count = 0;
  uint8_t Flags = 0;
  std::function<void(TFunctionArgs&, Variant&)> Lazy;
  std::function<void(std::span<const Variant>, Variant&)> Values;
  std::function<double(const double*)> Doubles;
  // The doubles form as a plain function: Direct(DirectContext.get(), x) is
  // Doubles(x), without std::function in between, for the compiled program,
  // its run in doubles and the column plan.
  double (*Direct)(void* context, const double* x) = nullptr;
  std::shared_ptr<void> DirectContext;

  // Raises EExprArgCountError for a call of this function with `count`
  // arguments.
  [[noreturn]] void RaiseCount(int32_t count) const;
};

namespace detail {

template <class F, size_t... I>
constexpr bool TakesDoubles(std::index_sequence<I...>) {
  return std::is_invocable_v<F&, decltype(static_cast<void>(I), 0.0)...>;
}

// What a callable of doubles returns, called with N of them.
template <class F, size_t... I>
auto DoublesResult(std::index_sequence<I...>)
    -> std::invoke_result_t<F&, decltype(static_cast<void>(I), 0.0)...>;

template <class F, size_t N>
decltype(auto) CallWithDoubles(F& function, const double* x) {
  return [&]<size_t... I>(std::index_sequence<I...>)->decltype(auto) {
    return std::invoke(function, x[I]...);
  }
  (std::make_index_sequence<N>{});
}

template <class F, size_t N>
double CallDoubles(F& function, const double* x) {
  return static_cast<double>(CallWithDoubles<F, N>(function, x));
}

// Sets the entry's doubles form for a callable of N doubles: one copy of it,
// called through std::function and through a plain function. A callable
// whose result is no number (a Variant, text) is called as the values form
// is, with its arguments converted as the doubles form converts them.
template <class F, size_t N>
void SetDoublesKernel(TFunctionEntry& entry, const F& function) {
  if constexpr (TakesDoubles<F>(std::make_index_sequence<N>{})) {
    using R = std::remove_cvref_t<decltype(DoublesResult<F>(std::make_index_sequence<N>{}))>;
    if constexpr (std::is_arithmetic_v<R>) {
      auto shared = std::make_shared<F>(function);
      entry.Doubles = [shared](const double* x) -> double { return CallDoubles<F, N>(*shared, x); };
      entry.Direct = [](void* context, const double* x) -> double {
        return CallDoubles<F, N>(*static_cast<F*>(context), x);
      };
      entry.DirectContext = std::move(shared);
    } else {
      static_assert(!std::is_void_v<R>, "a function returns a Variant, a number, bool or text");
      entry.Values = [function = F(function)](std::span<const Variant> args,
                                              Variant& result) mutable {
        double x[N > 0 ? N : 1] = {};
        [&]<size_t... I>(std::index_sequence<I...>) {
          ((x[I] = args[I].AsDouble()), ...);  // left to right, as the doubles form
        }
        (std::make_index_sequence<N>{});
        StoreResult(CallWithDoubles<F, N>(function, x), result);
      };
    }
  }
}

template <class F, size_t... N>
void PickDoublesKernel(TFunctionEntry& entry, const F& function, int32_t arity,
                       std::index_sequence<N...>) {
  ((arity == static_cast<int32_t>(N) ? SetDoublesKernel<F, N>(entry, function)
                                     : static_cast<void>(0)),
   ...);
}

// Raises EExprFunctionError for counts that no call could meet, or a doubles
// form whose callable does not take the declared count.
void CheckFunctionEntry(const TFunctionEntry& entry, bool doubles, bool kernelFound);

}  // namespace detail

// The entry for `function`, in the form its parameters call for.
template <class F>
TFunctionEntry MakeFunctionEntry(TArgCount count, F function, uint8_t flags) {
  TFunctionEntry entry;
  entry.Count = count;
  entry.Flags = flags;
  if constexpr (std::is_invocable_v<F&, TFunctionArgs&, Variant&>) {
    entry.Lazy = std::move(function);
  } else if constexpr (std::is_invocable_v<F&, std::span<const Variant>>) {
    entry.Values = [function = std::move(function)](std::span<const Variant> args,
                                                    Variant& result) mutable {
      StoreResult(std::invoke(function, args), result);
    };
  } else {
    detail::PickDoublesKernel(entry, function, count.Min,
                              std::make_index_sequence<kMaxDoubleArgs + 1>{});
    detail::CheckFunctionEntry(entry, true, entry.Doubles || entry.Values);
    return entry;
  }
  detail::CheckFunctionEntry(entry, false, true);
  return entry;
}


class TExprLibrary {
 public:
  TExprLibrary();
  virtual ~TExprLibrary();
  TExprLibrary(const TExprLibrary&) = delete;
  TExprLibrary& operator=(const TExprLibrary&) = delete;

  // Computes function `code` of this library for `engine`. The arguments are
  // unevaluated node indexes of engine.Nodes(); evaluate the ones needed with
  // engine.CalcNode. Leave `result` as it is to compute nothing (the default
  // computes nothing: a library may hold only functions from callables).
  virtual void DoFunction(TExprParser& engine, int32_t code, const TArgList& args, int32_t count,
                          Variant& result);

  // Whether function `code` gives the same value for the same arguments and
  // has no effect, so that MergeConst may fold a call of it whose arguments
  // are constant. False unless a library overrides it. Not asked for a
  // function from a callable, which says so with ffPure.
  virtual bool IsPureFunction(int32_t code) const;

  // Registers `name` (normalised: trimmed and upper-cased) with this
  // library's own code, below kFirstCallableCode, which is stored whole. An
  // empty name is ignored.
  void AddFunction(std::string_view name, int32_t code);

  // A function from a callable (above), for every engine.
  // The name is code-page-936 text, or UTF-8 for AddFunctionUtf8. A name
  // that every engine reads as an operator word or a built-in function
  // raises EExprFunctionError: no call could reach it.
  template <class F>
  void AddFunction(std::string_view name, TArgCount count, F function, uint8_t flags = 0) {
    AddFunctionEntry(name, MakeFunctionEntry(count, std::move(function), flags));
  }
  template <class F>
  void AddFunctionUtf8(std::string_view name, TArgCount count, F function, uint8_t flags = 0) {
    AddFunctionEntryUtf8(name, MakeFunctionEntry(count, std::move(function), flags));
  }

  // The library's words (exact, already normalised keys) and its functions
  // from callables, by code, for the engines that look names up in it.
  const TIdenHash& Idens() const noexcept { return *FIdens; }
  const TFunctionTable& Functions() const noexcept { return *FFunctions; }

 private:
  void AddFunctionEntry(std::string_view name, TFunctionEntry entry);
  void AddFunctionEntryUtf8(std::string_view name, TFunctionEntry entry);
  void CheckUnlisted() const;

  // Held by pointer so that this header need not define them.
  std::unique_ptr<TIdenHash> FIdens;
  std::unique_ptr<TFunctionTable> FFunctions;
};

// A copy of the list as it stands.
std::vector<TExprLibrary*> ExprLibraries();

// Appends the library; one that is listed already moves to the end.
void AddExprLibrary(TExprLibrary& library);
// Takes the library off the list; false when it was not listed.
bool RemoveExprLibrary(TExprLibrary& library) noexcept;

// The maths library (math_library.cpp): common mathematical and text
// functions for every engine, as one function library built from
// callables. It is not on the list of libraries until someone adds it:
//
//   expr::AddExprLibrary(expr::MathLibrary());
//
// exprcalc and the work-bench add it at start. docs/language.md lists the
// functions with an example of each. All of them are pure (ffPure).

// The process's one maths library, made at the first call.
TExprLibrary& MathLibrary();

// Another maths library with the same functions, owned by the caller. A
// host whose threads may be stopped for good inside a call (an interpreter
// ending its daemon threads at exit) lists one that it never destroys: a
// library taken off the list waits for the calls running it, and the static
// MathLibrary() is taken off as the process exits.
std::unique_ptr<TExprLibrary> NewMathLibrary();

}  // namespace expr
