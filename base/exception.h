// The one base class of every error the system raises. It carries a message
// text; front ends show Message() (or what(), or MessageUtf8()) and nothing
// else. An error raised while evaluating also carries the place in the
// engine's text where it arose, which front ends may show beside the message.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace expr {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  // The message in UTF-8. Messages are the engine's text, code page 936 (they
  // may quote a name, a key or a string); an error whose message is UTF-8
  // already overrides this.
  virtual std::string MessageUtf8() const;

  // The 1-based byte position and the byte length, in the engine's text, of
  // the node whose evaluation raised the error; 0 when not known.
  int32_t Position() const noexcept { return FPosition; }
  int32_t Length() const noexcept { return FLength; }
  // Sets the place once: evaluation sets it at every node the error unwinds
  // through, innermost first, so the node that raised it is the one kept. A
  // position below 1 sets nothing.
  void SetPlace(int32_t position, int32_t length) noexcept {
    if (FPosition > 0 || position < 1) return;
    FPosition = position;
    FLength = length;
  }

 private:
  std::string FMessage;
  int32_t FPosition = 0;
  int32_t FLength = 0;
};

// The errors of the keyed tables that hold variables and words: a key that
// is not there, and an empty key.
class EHashError : public Exception {
 public:
  using Exception::Exception;
};
class EHashFindError : public EHashError {  // "Key \"%s\" not found"
 public:
  using EHashError::EHashError;
};
class EHashInvalidKeyError : public EHashError {  // "Key cannot be an empty string"
 public:
  using EHashError::EHashError;
};

// A UTF-8 text that cannot be converted to code page 936. Its message quotes
// the text, so it is UTF-8.
class ETextConversionError : public Exception {
 public:
  using Exception::Exception;
  std::string MessageUtf8() const override { return Message(); }
};

}  // namespace expr
