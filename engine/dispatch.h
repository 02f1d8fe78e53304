// One interpreter body, two dispatches: where the compiler takes label
// addresses, each step jumps straight to the next one's code (a computed
// goto), since one shared dispatch costs as much as a small step's work;
// elsewhere, or with EXPR_DISPATCH_SWITCH defined, the same body is a switch
// in a loop.
//
// An interpreter writes its body as
//   EXPR_DISPATCH(code) {
//     EXPR_CASE(kSome, some) { ...; EXPR_GO(next code); }
//     ...
//   }
// where EXPR_CASE names both the step's code (for the switch) and a label
// (for the goto), and EXPR_GO(code) runs the step of that code. For the goto
// it defines, under EXPR_DISPATCH_GOTO, a table kLabels of the labels'
// addresses in the order of the codes. A label of a shared tail is reached
// by a plain goto in both forms.
#pragma once

#if defined(__GNUC__) && !defined(EXPR_DISPATCH_SWITCH)
#define EXPR_DISPATCH_GOTO 1
#define EXPR_CASE(code, label) \
  label:
#define EXPR_GO(code) goto* kLabels[code]
#define EXPR_DISPATCH(code) EXPR_GO(code);
#else
#define EXPR_CASE(code, label) case code:
#define EXPR_GO(code) continue
#define EXPR_DISPATCH(code) \
  for (;;)                  \
    switch (code)
#endif
