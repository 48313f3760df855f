#include "number_text/number_reading.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"

namespace peltaro {

namespace {

// A decimal exponent this large already over- or underflows any digit string
// the reader can hold, so larger written exponents are held at it.
constexpr long kExponentLimit = 100000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isExponentMark(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// Characters ignored between the characters of a decimal form.
bool isIgnoredInside(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters passed over before a number and after it.
bool isSkippedAround(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// What an integer suffix asks for: % a 16-bit integer, & a 32-bit one. The
// other suffixes, ! and #, ask for a single- or a double-precision number,
// which any value read is.
struct IntegerRange {
  long long low;
  long long high;
  // The largest &H or &O digits it takes: any 16-bit pattern for %, only the
  // positive 32-bit ones for &.
  std::uint64_t highestDigits;
};

std::optional<IntegerRange> integerRangeOf(char suffix) {
  if (suffix == '%') return IntegerRange{INT16_MIN, INT16_MAX, UINT16_MAX};
  if (suffix == '&') return IntegerRange{INT32_MIN, INT32_MAX, INT32_MAX};
  return std::nullopt;
}

int radixDigit(char c, int base) {
  int digit = -1;
  if (isDigit(c)) {
    digit = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    digit = c - 'a' + 10;
  }
  return digit < base ? digit : -1;
}

// Reads number text as parseNumber documents; failures carry `operation` and
// `file` so that a number item of a file names where it failed.
class NumberScanner {
 public:
  NumberScanner(std::string_view text, const char* operation, const std::string& file,
                std::string_view cause = {})
      : text_(text), operation_(operation), file_(file), cause_(cause) {}

  NumberReading read() {
    while (more() && isSkippedAround(current())) ++position_;
    float value = more() && current() == '&' ? readRadix() : readDecimal();
    while (more() && isSkippedAround(current())) ++position_;
    return {value, position_};
  }

 private:
  bool more() const { return position_ < text_.size(); }
  char current() const { return text_[position_]; }

  [[noreturn]] void fail(FailureKind kind) const {
    std::string cause;
    if (!cause_.empty()) {
      cause = std::string(cause_) + " (" + std::string(failureMessage(kind)) + ")";
    }
    throw Failure(kind, operation_, file_, std::move(cause));
  }

  // Takes the current character and the ignored ones after it.
  void step() {
    ++position_;
    while (more() && isIgnoredInside(current())) ++position_;
  }

  float readRadix() {
    ++position_;  // the '&'
    int base = 8;
    if (more() && (current() == 'H' || current() == 'h')) {
      base = 16;
      ++position_;
    } else if (more() && (current() == 'O' || current() == 'o')) {
      ++position_;
    }
    std::uint64_t digits = 0;
    for (int digit; more() && (digit = radixDigit(current(), base)) >= 0; ++position_) {
      digits = digits * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      // More than 32 bits cannot be held as any integer the program knows.
      if (digits > UINT32_MAX) fail(FailureKind::Overflow);
    }
    readSuffix([digits](const IntegerRange& range) { return digits <= range.highestDigits; });
    const bool fitsShort = digits <= UINT16_MAX;
    std::int32_t value = fitsShort ? static_cast<std::int16_t>(static_cast<std::uint16_t>(digits))
                                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(digits));
    return static_cast<float>(value);
  }

  // The digits of a decimal form before its exponent: the significant ones
  // kept, without leading zeros, and the power of ten that the last of them
  // stands for.
  struct Mantissa {
    std::string significant;
    long pointShift = 0;
    bool seenPoint = false;
  };

  float readDecimal() {
    const bool negative = readSign();
    const Mantissa mantissa = readMantissa();
    const std::optional<long> exponent = readExponent();
    const long power = mantissa.pointShift + exponent.value_or(0);
    float value = mantissa.significant.empty() ? 0.0f : toSingle(mantissa.significant, power);
    const bool writtenWhole = !mantissa.seenPoint && !exponent;
    readSuffix([&](const IntegerRange& range) {
      return writtenWhole && wholeWithin(mantissa, negative, range);
    });
    // Zero is always positive, however it was written.
    return negative && value != 0 ? -value : value;
  }

  // Takes a leading + or -; whether the number is negative.
  bool readSign() {
    if (!more() || (current() != '+' && current() != '-')) return false;
    const bool negative = current() == '-';
    step();
    return negative;
  }

  Mantissa readMantissa() {
    Mantissa mantissa;
    for (; more(); step()) {
      const char c = current();
      if (c == '.' && !mantissa.seenPoint) {
        mantissa.seenPoint = true;
      } else if (isDigit(c)) {
        takeDigit(c, mantissa);
      } else {
        break;
      }
    }
    return mantissa;
  }

  static void takeDigit(char digit, Mantissa& mantissa) {
    const bool leadingZero = mantissa.significant.empty() && digit == '0';
    if (!leadingZero && mantissa.significant.size() < kReadSignificantDigits) {
      mantissa.significant += digit;
    } else if (!leadingZero) {
      // A digit past those kept only moves the point, before it.
      if (!mantissa.seenPoint) ++mantissa.pointShift;
      return;
    }
    if (mantissa.seenPoint) --mantissa.pointShift;
  }

  // The written exponent after E or D (either case), held at kExponentLimit,
  // or nullopt when none is written.
  std::optional<long> readExponent() {
    if (!more() || !isExponentMark(current())) return std::nullopt;
    step();
    const bool negative = readSign();
    long exponent = 0;
    for (; more() && isDigit(current()); step()) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (current() - '0');
    }
    return negative ? -exponent : exponent;
  }

  // The C library's conversion rounds exactly, as from_chars does, and keeps
  // the program free of libm, whose loading is a tenth of every start.
  float toSingle(const std::string& digits, long power) const {
    const std::string text = digits + 'e' + std::to_string(power);
    errno = 0;
    const float value = std::strtof(text.c_str(), nullptr);
    // Too large is an overflow; too small is the subnormal or the 0 it
    // rounds to, as it is.
    if (errno == ERANGE && std::isinf(value)) fail(FailureKind::Overflow);
    return value;
  }

  // Whether the digits, as a whole number, lie within `range`.
  static bool wholeWithin(const Mantissa& mantissa, bool negative, const IntegerRange& range) {
    if (mantissa.significant.empty()) return true;
    // Ten digits already reach past every 32-bit integer.
    if (mantissa.significant.size() + static_cast<std::size_t>(mantissa.pointShift) > 10) {
      return false;
    }
    long long whole = std::stoll(mantissa.significant);
    for (long i = 0; i < mantissa.pointShift; ++i) whole *= 10;
    if (negative) whole = -whole;
    return whole >= range.low && whole <= range.high;
  }

  // Takes the type suffix that comes next, if any. An integer suffix that
  // the number does not `fit` is a type mismatch.
  template <typename Fits>
  void readSuffix(const Fits& fits) {
    if (!more()) return;
    const char suffix = current();
    if (suffix == '!' || suffix == '#') {
      ++position_;
      return;
    }
    const std::optional<IntegerRange> range = integerRangeOf(suffix);
    if (!range) return;
    if (!fits(*range)) fail(FailureKind::TypeMismatch);
    ++position_;
  }

  std::string_view text_;
  const char* operation_;
  const std::string& file_;
  std::string_view cause_;
  std::size_t position_ = 0;
};

}  // namespace

NumberReading parseNumber(std::string_view text) {
  static const std::string noFile;
  return NumberScanner(text, "parseNumber", noFile).read();
}

NumberReading parseNumber(std::string_view text, const char* operation, const std::string& file,
                          std::string_view cause) {
  return NumberScanner(text, operation, file, cause).read();
}

}  // namespace peltaro
