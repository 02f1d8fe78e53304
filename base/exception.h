// The one base class of every error the system raises. It carries a message
// text; front ends show Message() (or what()) and nothing else.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace expr {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

}  // namespace expr
