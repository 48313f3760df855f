#include "number_text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace peltaro {

namespace {

// The decimal expansion is first rounded to this many significant digits and
// only then, by its next digit alone, to the printed precision.
constexpr int kExpansionDigits = 16;

// The printed precision's digits of `magnitude` (> 0) with trailing zeros
// dropped, and the power of ten of the last of them: magnitude ~ digits * 10^e.
struct PrintedDigits {
  std::string digits;
  int exponent = 0;
};

PrintedDigits printedDigits(float magnitude) {
  // "d.ddddddddddddddde+XX": the exact binary value rounded to 16 digits
  // (the C library's printf rounds exactly, and needs no libm, unlike the
  // C++ runtime's to_chars; its point is '.' in the C locale the program
  // never leaves).
  char expansion[64];
  const int length = std::snprintf(expansion, sizeof expansion, "%.*e", kExpansionDigits - 1,
                                   static_cast<double>(magnitude));
  std::string all(1, expansion[0]);
  all.append(expansion + 2, expansion + 1 + kExpansionDigits);
  // The exponent follows the 'e'; from_chars takes a '-' but no '+'.
  const char* exponentText = expansion + 2 + kExpansionDigits;
  if (*exponentText == '+') ++exponentText;
  int pointExponent = 0;
  std::from_chars(exponentText, expansion + length, pointExponent);

  std::string digits = all.substr(0, kSinglePrecisionDigits);
  if (all[kSinglePrecisionDigits] >= '5') {
    int i = kSinglePrecisionDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      // The carry ran through every digit: 9999999.5 becomes 1000000 one
      // place further up.
      digits[0] = '1';
      ++pointExponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int count = static_cast<int>(digits.size());
  return {digits, pointExponent - (count - 1)};
}

}  // namespace

std::string formatSingle(float value) {
  if (value == 0) return " 0";
  std::string text(1, std::signbit(value) ? '-' : ' ');
  PrintedDigits printed = printedDigits(std::fabs(value));
  const std::string& digits = printed.digits;
  int count = static_cast<int>(digits.size());
  int e = printed.exponent;
  int beforePoint = e + count;

  if (beforePoint <= kSinglePrecisionDigits && e >= -kSinglePrecisionDigits) {
    if (beforePoint <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-beforePoint), '0');
      text += digits;
    } else if (beforePoint < count) {
      text += digits.substr(0, beforePoint);
      text += '.';
      text += digits.substr(beforePoint);
    } else {
      text += digits;
      text.append(static_cast<std::size_t>(beforePoint - count), '0');
    }
    return text;
  }

  text += digits[0];
  if (count > 1) {
    text += '.';
    text += digits.substr(1);
  }
  int shown = beforePoint - 1;
  text += shown < 0 ? "E-" : "E+";
  int magnitude = std::abs(shown);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

std::string printedItem(float value) { return formatSingle(value) + ' '; }

}  // namespace peltaro
