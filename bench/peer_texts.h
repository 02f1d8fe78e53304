// The texts the engine is measured on beside its peers, each in the spelling
// of every engine (the same maths where their syntax differs), and the
// values of the variables a..e they read.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct TPeerText {
  const char* Name;
  std::string Ours;
  std::string MuParser;  // empty: muparser has no spelling of it
  std::string FParser;   // empty: fparser has no spelling of it
};

inline const double kValues[5] = {1.5, 2.5, 3.5, 4.5, 5.5};
inline const char* const kNames[5] = {"a", "b", "c", "d", "e"};

// «a+1.5-b*2.5+c+3.5-d*4.5+…» until it is about `bytes` long: a variable
// added to a constant or multiplied by one, the pairs joined by + and -.
inline std::string MixedSum(size_t bytes) {
  static const char* const constants[5] = {"1.5", "2.5", "3.5", "4.5", "5.5"};
  std::string s;
  for (size_t i = 0; s.size() < bytes; ++i) {
    if (i > 0) s += i % 2 != 0 ? "-" : "+";
    s += kNames[i % 5];
    s += i % 2 != 0 ? "*" : "+";
    s += constants[i % 5];
  }
  return s;
}

// «((a+1)+1)…+1» with `depth` brackets.
inline std::string AddedInBrackets(int depth) {
  std::string s(static_cast<size_t>(depth), '(');
  s += "a+1)";
  for (int i = 1; i < depth; ++i)
    s += "+1)";
  return s;
}

// «f(a+f(b+…f(e)…))» with `depth` calls of `f`, the variables a..e in turn.
inline std::string NestedCalls(const std::string& f, int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) {
    s += f + "(";
    s += kNames[i % 5];
    if (i + 1 < depth) s += "+";
  }
  return s + std::string(static_cast<size_t>(depth), ')');
}

inline const std::vector<TPeerText>& PeerTexts() {
  static const std::vector<TPeerText> texts = {
      {"E1", "1+2*3-4/5", "1+2*3-4/5", "1+2*3-4/5"},
      {"E2", "a*b+c*d-e", "a*b+c*d-e", "a*b+c*d-e"},
      {"E3", "(a+b)*(c-d)/(e+1)+a*a-b", "(a+b)*(c-d)/(e+1)+a*a-b", "(a+b)*(c-d)/(e+1)+a*a-b"},
      {"E4", MixedSum(1000), MixedSum(1000), MixedSum(1000)},
      {"E5", AddedInBrackets(50), AddedInBrackets(50), AddedInBrackets(50)},
      {"E6", "a<b?c:d", "a<b?c:d", "if(a<b,c,d)"},
      // muparser has no function that cuts off the fraction.
      {"E7", NestedCalls("int", 10), "", NestedCalls("trunc", 10)},
  };
  return texts;
}

}  // namespace bench
