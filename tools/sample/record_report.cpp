#include "tools/sample/record_report.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string_view>

#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "userfile/length_prefixed_string.h"

namespace peltaro {
namespace {

constexpr int kOffsetWidth = 6;
constexpr int kFieldWidth = 26;
constexpr int kValueWidth = 24;

std::string hexByte(std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// Bytes of a name can be anything; printed raw, some would act on the
// terminal, and non-ASCII ones are code page 437, not the terminal's set.
std::string visibleText(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // The quote and the backslash are escaped too, so that the closing quote and a real escape
    // cannot be confused with bytes of the name.
    if (byte >= 0x20 && byte <= 0x7E && c != '"' && c != '\\') {
      result += c;
    } else {
      result += "\\x" + hexByte(byte);
    }
  }
  return result + "\"";
}

std::string storedBytes(const UserRecord& record, std::size_t offset, std::size_t size) {
  std::string result;
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) result += ' ';
    // Bytes keep their file order, so a number stored low byte first shows that way: -5 in two
    // bytes gives FB FF.
    result += hexByte(record[offset + i]);
  }
  return result;
}

struct Row {
  std::size_t offset;
  std::string field;
  std::string value;
  std::string stored;
};

// Puts the raw length byte beside the decoded text because the two can disagree: a password length
// byte of 67 still decodes to the field's 20 characters.
Row textRow(const UserRecord& record, std::size_t offset, std::size_t size, std::string field) {
  const auto bytes = recordField(record, offset, size);
  return {offset, std::move(field), visibleText(decode(bytes)),
          "length " + std::to_string(bytes[0])};
}

Row numberRow(const UserRecord& record, std::size_t offset, std::size_t size, std::string field,
              long long value) {
  return {offset, std::move(field), std::to_string(value), storedBytes(record, offset, size)};
}

}  // namespace

UserFileView::UserFileView(const std::filesystem::path& path) : path_(path.string()) {
  // Only a regular file: a device could be read without end, a FIFO would
  // wait for a writer, and a directory holds no records.
  descriptor_ = openRegularFile(path_.c_str(), O_RDONLY);
  if (descriptor_ == -1) {
    const int error = errno;
    std::string cause;
    if (error == EISDIR || error == EINVAL) cause = path_ + " is no regular file, so no user file";
    throw Failure(failureKindOf(FileStep::Open, error), "show", path_, cause);
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    closeDescriptor(descriptor_);
    throw Failure(FailureKind::ReadWriteError, "show", path_);
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  recordCount_ = static_cast<std::int64_t>(size / kUserRecordSize);
  trailingBytes_ = static_cast<std::size_t>(size % kUserRecordSize);
}

UserFileView::~UserFileView() { closeDescriptor(descriptor_); }

UserRecord UserFileView::record(std::int64_t n) const {
  UserRecord record{};
  const auto offset = static_cast<off_t>(n - 1) * static_cast<off_t>(kUserRecordSize);
  const TransferResult got = readFull(descriptor_, record.data(), record.size(), offset);
  if (!got.complete() || got.done != record.size()) {
    throw Failure(FailureKind::ReadWriteError, "show", path_);
  }
  return record;
}

std::string describeRecord(const UserRecord& record, std::int64_t number) {
  const std::size_t first = static_cast<std::size_t>(number - 1) * kUserRecordSize;
  std::vector<Row> rows = {
      textRow(record, kRealNameOffset, kRealNameSize, "real name"),
      textRow(record, kPasswordOffset, kPasswordSize, "password"),
      numberRow(record, kTimeLeftOffset, 2, "time left", getInt16(record, kTimeLeftOffset)),
      numberRow(record, kCreditsOffset, 4, "credits", getInt32(record, kCreditsOffset)),
  };
  for (const FixedField& fixed : kFixedFields) {
    const long long value =
        fixed.size == 1 ? record[fixed.offset] : getUint16(record, fixed.offset);
    rows.push_back(numberRow(record, fixed.offset, fixed.size,
                             "fixed, update sets " + std::to_string(fixed.value), value));
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.offset < b.offset; });

  std::ostringstream out;
  out << "Record " << number << " (file bytes " << first << '-' << first + kUserRecordSize - 1
      << ")\n";
  const auto pad = [](std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  const auto line = [&](const std::string& offset, const std::string& field,
                        const std::string& value, const std::string& stored) {
    out << std::string(kOffsetWidth - offset.size(), ' ') << offset << "  "
        << pad(field, kFieldWidth) << pad(value, kValueWidth) << "  " << stored << '\n';
  };
  line("offset", "field", "value", "stored");
  for (const Row& row : rows) line(std::to_string(row.offset), row.field, row.value, row.stored);
  return out.str();
}

}  // namespace peltaro
