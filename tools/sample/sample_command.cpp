/*
 * Turns a command line into one of four actions: usage, version, making a sample file or showing
 * records of a user file. The arguments are checked first, so a malformed call returns
 * kSampleMisused before any file is touched. What is well formed but cannot be done returns
 * kSampleFailed, either straight from the action or through the Failure it throws, which is turned
 * into a message here.
 */
#include "tools/sample/sample_command.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/failure.h"
#include "tools/sample/record_report.h"
#include "tools/sample/sample_user_file.h"

namespace peltaro {
namespace {

// The whole text must be the number: "3x" stops at the x, "99999999999" overflows and an empty
// text has no digits, so each gives nullopt. "-1" does parse, and is left for show() to refuse as
// a record the file does not have.
std::optional<std::int32_t> parseRecordNumber(const std::string& text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

int make(const std::filesystem::path& directory, std::ostream& out, std::ostream& errors) {
  const std::filesystem::path file = directory / kUserFileName;
  if (makeSample(directory) == MakeOutcome::AlreadyThere) {
    errors << "peltaro-sample: " << file.string()
           << " exists already and is left as it is; remove it to make a new sample\n";
    return kSampleFailed;
  }
  out << "Wrote " << file.string() << ": " << sampleRecords().size()
      << " records, the guest (real name " << kSampleGuestName << ") is record "
      << kSampleGuestRecord << ".\n";
  return kSampleSucceeded;
}

int show(const std::filesystem::path& file, std::optional<std::int32_t> number, std::ostream& out,
         std::ostream& errors) {
  // Opened before the number is checked, because the range depends on how many records the file
  // holds.
  const UserFileView contents(file);
  const std::int64_t count = contents.recordCount();
  if (number && (*number < 1 || *number > count)) {
    errors << "peltaro-sample: " << file.string() << " has no record " << *number << "; it holds "
           << count << " whole record" << (count == 1 ? "" : "s") << "\n";
    return kSampleFailed;
  }
  const std::int64_t first = number ? *number : 1;
  // With no records and no number this is 0, below `first`, so the loop prints nothing.
  const std::int64_t last = number ? *number : count;
  for (std::int64_t n = first; n <= last; ++n) {
    if (n > first) out << '\n';
    // Read and written one at a time: if a later record fails, those before it are already in
    // `out`.
    out << describeRecord(contents.record(n), n);
  }
  if (!number && contents.trailingBytes() > 0) {
    // The blank line separates the note from a record above it; a file shorter than one record
    // gets the note alone.
    if (count > 0) out << '\n';
    out << contents.trailingBytes()
        << " bytes follow the last whole record: a partial record, which the update run takes "
           "as the end of the file\n";
  }
  return kSampleSucceeded;
}

}  // namespace

int runSampleCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& errors) {
  const std::size_t count = arguments.size();
  if (count == 1 && arguments[0] == "--help") {
    out << kSampleUsage;
    return kSampleSucceeded;
  }
  if (count == 1 && arguments[0] == "--version") {
    out << "peltaro-sample " << PELTARO_VERSION << "\n";
    return kSampleSucceeded;
  }
  std::optional<std::int32_t> number;
  if (count == 3 && arguments[0] == "show") {
    // Parsed before the file is opened, so a bad number is a misuse even when the file is missing
    // too.
    number = parseRecordNumber(arguments[2]);
    if (!number) {
      errors << "peltaro-sample: record number expected, not " << arguments[2] << "\n"
             << kSampleUsage;
      return kSampleMisused;
    }
  }
  const bool makeCall = count == 2 && arguments[0] == "make";
  // With two arguments the second is taken as a path whatever it looks like: "show --version"
  // looks for a file of that name.
  const bool showCall = (count == 2 || count == 3) && arguments[0] == "show";
  if (!makeCall && !showCall) {
    errors << kSampleUsage;
    return kSampleMisused;
  }
  // This program's own trap: a failure ends it with a message and exit code 1.
  try {
    return makeCall ? make(arguments[1], out, errors) : show(arguments[1], number, out, errors);
  } catch (const Failure& failure) {
    // A cause is a full message by itself; without one, the message is put together from
    // operation, kind and file, as in "show: Path not found: NONE.DAT".
    if (!failure.cause().empty()) {
      errors << "peltaro-sample: " << failure.cause() << "\n";
    } else {
      errors << "peltaro-sample: " << failure.operation() << ": " << failureMessage(failure.kind())
             << ": " << failure.file() << "\n";
    }
    return kSampleFailed;
  }
}

}  // namespace peltaro
