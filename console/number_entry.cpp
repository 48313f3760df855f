/*
 * Parses line after line until a number uses one up to its end, printing the failure message for a
 * refused number before asking again.
 */
#include "console/number_entry.h"

#include "console/failure_message.h"
#include "console/number_text/number_text.h"
#include "console/text_console.h"
#include "platform/failure.h"

namespace peltaro {

float enterNumber(TextConsole& console) {
  for (;;) {
    // Read outside the try, so redirected input that runs out ends the loop with its failure.
    const std::string line = console.readLine();
    try {
      // For "12x" the end is 2 of 3, so the loop goes on.
      const NumberReading reading = parseNumber(line);
      // Only blanks, tabs and line feeds may follow; parseNumber passed them.
      if (reading.end == line.size()) return reading.value;
    } catch (const Failure& failure) {
      if (failure.kind() != FailureKind::Overflow && failure.kind() != FailureKind::TypeMismatch) {
        throw;
      }
      console.newLine();
      console.print(failureMessage(failure.kind()));
    }
    console.newLine();
    console.print("Redo from start");
    console.newLine();
  }
}

}  // namespace peltaro
