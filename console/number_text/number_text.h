#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace peltaro {

/// Significant digits of the printed form of a single-precision number.
inline constexpr int kSinglePrecisionDigits = 7;
/// Significant digits that the reading of a decimal number uses; later digits
/// only move the point.
inline constexpr int kReadSignificantDigits = 18;

/// The printed form of `value`: a blank or "-" in the sign position, then at
/// most 7 significant digits in fixed or exponent notation (" 60", "-.5",
/// " 1.234568E+07"). `value` must be finite.
std::string formatSingle(float value);

/// The printed item: formatSingle(value) followed by one blank, the piece that
/// goes to the console or a file when a number is printed.
std::string printedItem(float value);

/// What parseNumber read: the value and the position after the number and
/// after the blanks, tabs and line feeds that follow it.
struct NumberReading {
  float value = 0;
  std::size_t end = 0;
};

/// Reads number text from the start of `text`: a decimal form or an &H/&O/&
/// radix form with an optional ! # % & suffix. Text without a number reads as
/// 0. Throws Failure(Overflow) for a value too large for single precision and
/// Failure(TypeMismatch) for a suffix the value does not allow.
NumberReading parseNumber(std::string_view text);

/// parseNumber for a reader of files: its failures name `operation` and `file`.
NumberReading parseNumber(std::string_view text, const char* operation, const std::string& file);

}  // namespace peltaro
