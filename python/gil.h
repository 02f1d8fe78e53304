// The GIL, given up and taken back by threads that the interpreter may end.
//
// When the interpreter exits while a daemon thread runs without the GIL (in
// calc_columns, say), the thread is ended as it asks for the GIL back: CPython
// calls pthread_exit there, which unwinds the C++ stack. Unwinding through
// this module's frames would abort the process (a noexcept destructor is
// among them) or release buffers and objects without the GIL. So a thread
// that is ended while taking the GIL stops where it stands instead, and waits
// for the process to end, as newer interpreters do themselves.
#pragma once

#include <Python.h>
#include <unistd.h>

namespace exprengine {

// Never returns: the thread sleeps until the process ends.
[[noreturn]] inline void WaitForTheProcessToEnd() noexcept {
  for (;;)
    pause();
}

// Whether the interpreter is ending or has ended for a thread other than the
// one ending it (the process's main thread, which still runs finalizers).
// Once it has ended, its thread states are gone, and asking for the GIL would
// read freed memory rather than end the thread: a thread that finds it so
// stops where it stands.
inline bool InterpreterEndsUnderUs() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
  const bool ends = Py_IsFinalizing() != 0;
#else
  const bool ends = _Py_IsFinalizing() != 0;
#endif
  return ends && gettid() != getpid();
}

// Takes the GIL back for `state`. The only exception that can come out of
// the interpreter here is the unwinding of pthread_exit.
inline void RestoreGil(PyThreadState* state) noexcept {
  if (InterpreterEndsUnderUs()) WaitForTheProcessToEnd();
  try {
    PyEval_RestoreThread(state);
  } catch (...) {
    WaitForTheProcessToEnd();
  }
}

// Gives up the GIL for its lifetime.
class TWithoutGil {
 public:
  TWithoutGil() noexcept : FState(PyEval_SaveThread()) {}
  ~TWithoutGil() { RestoreGil(FState); }
  TWithoutGil(const TWithoutGil&) = delete;
  TWithoutGil& operator=(const TWithoutGil&) = delete;

 private:
  PyThreadState* FState;
};

// Holds the GIL for its lifetime, on a thread that may or may not hold it.
class TWithGil {
 public:
  TWithGil() noexcept : FState(Ensure()) {}
  ~TWithGil() { PyGILState_Release(FState); }
  TWithGil(const TWithGil&) = delete;
  TWithGil& operator=(const TWithGil&) = delete;

 private:
  static PyGILState_STATE Ensure() noexcept {
    if (InterpreterEndsUnderUs()) WaitForTheProcessToEnd();
    try {
      return PyGILState_Ensure();
    } catch (...) {
      WaitForTheProcessToEnd();
    }
  }

  PyGILState_STATE FState;
};

}  // namespace exprengine
