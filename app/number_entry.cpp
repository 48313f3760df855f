/*
 * Loops over console lines, passing each through parseNumber and the caller's optional check,
 * until a value is accepted or an exception leaves.
 */
#include "app/number_entry.h"

#include <optional>

#include "console/text_console.h"
#include "number_text/number_reading.h"
#include "platform/failure.h"

namespace peltaro {

float enterNumber(TextConsole& console, const std::function<bool(float)>& fieldHolds) {
  for (;;) {
    const std::string line = console.readLine();
    // Stays empty when text is left over after the number, so "1,2" gets the redo line with no
    // message before it.
    std::optional<FailureKind> failed;
    try {
      const NumberReading reading = parseNumber(line);
      // Only blanks, tabs and line feeds may follow; parseNumber passed them.
      if (reading.end == line.size()) {
        // Calling an empty std::function throws, so its presence is tested first.
        if (!fieldHolds || fieldHolds(reading.value)) return reading.value;
        failed = FailureKind::Overflow;
      }
    } catch (const Failure& failure) {
      if (failure.kind() != FailureKind::Overflow && failure.kind() != FailureKind::TypeMismatch) {
        throw;
      }
      failed = failure.kind();
    }
    if (failed) {
      console.newLine();
      console.print(failureMessage(*failed));
    }
    console.newLine();
    console.print("Redo from start");
    console.newLine();
  }
}

}  // namespace peltaro
