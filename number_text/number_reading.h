#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace peltaro {

/// Significant digits that the reading of a decimal number uses; later digits
/// only move the point.
inline constexpr int kReadSignificantDigits = 18;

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

/// parseNumber for a reader of files: its failures name `operation` and
/// `file`, and carry `cause` (what was read, and from where) followed by the
/// failure's words, e.g. "... for the credits: 1E39 (Overflow)".
NumberReading parseNumber(std::string_view text, const char* operation, const std::string& file,
                          std::string_view cause = {});

}  // namespace peltaro
