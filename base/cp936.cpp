#include "base/cp936.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <iconv.h>

#include "base/exception.h"

namespace expr {

namespace {

bool IsLeadByte(unsigned char c) noexcept {
  return c >= 0x81 && c <= 0xFE;
}

bool IsTrailByte(unsigned char c) noexcept {
  return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Moves the letters `from`..`from`+25 to `to`..`to`+25 in place; the two
// bytes of a double-byte character are skipped together, so a second byte
// that happens to be a letter stays as it is.
void ChangeCaseBytes(char* data, size_t length, char from, char to) noexcept {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (IsLeadByte(c) && i + 1 < length && IsTrailByte(static_cast<unsigned char>(data[i + 1]))) {
      ++i;
    } else if (c >= from && c <= from + 25) {
      data[i] = static_cast<char>(c - from + to);
    }
  }
}

void UpperCaseBytes(char* data, size_t length) noexcept {
  ChangeCaseBytes(data, length, 'a', 'A');
}

// Decodes one UTF-8 sequence at text[pos]. Returns its length, or 0 when the
// bytes there are no well-formed sequence (overlong forms, surrogates and
// values above U+10FFFF included).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& code) noexcept {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const unsigned char c = byte(0);
  size_t length;
  char32_t min;
  if (c < 0x80) {
    code = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, code = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, code = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, code = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// One iconv descriptor per direction and thread, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : FHandle(iconv_open(to, from)) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      throw Exception(std::string("Text conversion from ") + from + " to " + to +
                      " is not available");
  }
  ~Converter() { iconv_close(FHandle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of [in, in + inLeft) as it can, appending to out. Stops
  // at the end of the input or at a sequence iconv rejects; returns the errno
  // of that stop (0 at the end), leaving `in` and `inLeft` at the stop.
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t rc = iconv(FHandle, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
      const int error = rc == static_cast<size_t>(-1) ? errno : 0;
      out.append(buffer, outPtr);
      if (error != 0 && error != E2BIG) return error;
    }
    return 0;
  }

 private:
  iconv_t FHandle;
};

Converter& ToCp936() {
  thread_local Converter converter("CP936", "UTF-8");
  return converter;
}

Converter& FromCp936() {
  thread_local Converter converter("UTF-8", "CP936");
  return converter;
}

[[noreturn]] void RaiseInvalidUtf8(std::string_view text, size_t pos) {
  char message[96];
  std::snprintf(message, sizeof message,
                "The text is not valid UTF-8: byte 0x%02X at position %zu begins no character",
                static_cast<unsigned char>(text[pos]), pos + 1);
  throw ETextConversionError(message);
}

[[noreturn]] void RaiseNotInCp936(std::string_view text, size_t pos, char32_t code, size_t length) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
  std::string message = "The character ";
  message += number;
  // Control characters are named by number only.
  if (code >= 0x20 && code != 0x7F) {
    message += " (";
    message.append(text.substr(pos, length));
    message += ")";
  }
  message += " cannot be written in code page 936";
  throw ETextConversionError(std::move(message));
}

}  // namespace

void UpperCase936(std::string& text) {
  UpperCaseBytes(text.data(), text.size());
}

void LowerCase936(std::string& text) {
  ChangeCaseBytes(text.data(), text.size(), 'A', 'a');
}

size_t CharSize936(std::string_view text, size_t pos) noexcept {
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

std::string_view TrimBlanks(std::string_view text) noexcept {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
    --end;
  return text.substr(begin, end - begin);
}

std::string NormalizeName(std::string_view name) {
  std::string result(TrimBlanks(name));
  UpperCase936(result);
  return result;
}

NormalName::NormalName(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  Assign(trimmed);
  UpperCaseBytes(const_cast<char*>(FData), FLen);
}

NormalName::NormalName(const NormalName& other) {
  Assign(other.View());
}

NormalName& NormalName::operator=(const NormalName& other) {
  if (this != &other) Assign(other.View());
  return *this;
}

void NormalName::Assign(std::string_view normalised) {
  FLen = normalised.size();
  if (FLen <= kInline) {
    std::memcpy(FInline, normalised.data(), FLen);
    FData = FInline;
  } else {
    FHeap.assign(normalised);
    FData = FHeap.data();
  }
}

std::string Utf8ToCp936(std::string_view utf8) {
  // Checking the UTF-8 first tells a malformed input apart from a character
  // that code page 936 lacks; iconv reports both as EILSEQ.
  char32_t code = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t length = DecodeUtf8(utf8, pos, code);
    if (length == 0) RaiseInvalidUtf8(utf8, pos);
    pos += length;
  }
  std::string out;
  out.reserve(utf8.size());
  const char* in = utf8.data();
  size_t inLeft = utf8.size();
  if (ToCp936().Run(in, inLeft, out) != 0) {
    const size_t pos = static_cast<size_t>(in - utf8.data());
    const size_t length = DecodeUtf8(utf8, pos, code);
    RaiseNotInCp936(utf8, pos, code, length);
  }
  return out;
}

std::string Cp936ToUtf8(std::string_view cp936) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(cp936.size() + cp936.size() / 2);
  const char* in = cp936.data();
  size_t inLeft = cp936.size();
  while (inLeft > 0) {
    if (FromCp936().Run(in, inLeft, out) == 0) break;
    // A lead byte with a possible second byte is taken as one (unknown)
    // character, so its second byte is not misread as ASCII.
    const auto lead = static_cast<unsigned char>(in[0]);
    const unsigned char next = inLeft > 1 ? static_cast<unsigned char>(in[1]) : 0;
    const size_t skip = IsLeadByte(lead) && IsTrailByte(next) ? 2 : 1;
    out += kReplacement;
    in += skip;
    inLeft -= skip;
  }
  return out;
}

}  // namespace expr
