// parseNumber over arbitrary text, and the printed form of what it read.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "number_text/number_reading.h"
#include "number_text/number_text.h"
#include "platform/failure.h"

namespace {

using peltaro::fuzz::require;

// The longest printed form: sign, seven digits, point, E, sign, two digits.
constexpr std::size_t kLongestPrintedForm = 13;
// Seven significant digits are rounded to within half a unit in the
// seventh, and reading the digits back rounds once more to single precision.
constexpr double kRelativeTolerance = 5e-7 + 0x1p-24;
// The largest whole number that seven digits print exactly.
constexpr float kLargestSevenDigits = 9999999;
// Below the normal range single precision steps by this.
constexpr double kSmallestStep = 0x1p-149;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  peltaro::NumberReading reading;
  try {
    reading = peltaro::parseNumber(text);
  } catch (const peltaro::Failure& failure) {
    require(failure.kind() == peltaro::FailureKind::Overflow ||
                failure.kind() == peltaro::FailureKind::TypeMismatch,
            "parseNumber fails only on overflow or a wrong suffix");
    return 0;
  }
  require(reading.end <= text.size(), "the end lies within the text");
  require(std::isfinite(reading.value), "the value is finite");

  const std::string printed = peltaro::formatSingle(reading.value);
  require(printed.size() <= kLongestPrintedForm, "the printed form has at most 13 characters");
  if (std::trunc(reading.value) == reading.value &&
      std::fabs(reading.value) <= kLargestSevenDigits &&
      !(reading.value == 0 && std::signbit(reading.value))) {
    const auto whole = static_cast<long>(reading.value);
    require(printed == (whole < 0 ? "-" : " ") + std::to_string(std::labs(whole)),
            "a whole number of up to seven digits prints as its digits");
  }

  // What was printed must read back as the single value nearest to its
  // digits, which the C library's reading gives exactly, and that value lies
  // within seven digits of the value printed. (Printing again need not give
  // the same digits: below a power of ten the digits are finer.)
  peltaro::NumberReading back;
  try {
    back = peltaro::parseNumber(printed);
  } catch (const peltaro::Failure&) {
    require(false, "the printed form of a value reads back without failure");
  }
  require(back.end == printed.size(), "the whole printed form is read");
  require(back.value == std::strtof(printed.c_str(), nullptr),
          "the printed form reads back as the nearest single value");
  const double error = std::fabs(static_cast<double>(back.value) - reading.value);
  require(error <= std::fabs(reading.value) * kRelativeTolerance + kSmallestStep,
          "the printed form reads back to the value within seven digits");
  return 0;
}
