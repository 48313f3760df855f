#include "tools/sample/sample_user_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/failure.h"
#include "userfile/length_prefixed_string.h"

namespace peltaro {
namespace {

// Record 1 is the operator's; the guest sits between ordinary users so that
// the scan has to pass over one.
constexpr std::array<std::string_view, 4> kSampleNames = {"OPERATOR", "ANNA BERG", kSampleGuestName,
                                                          "OLAF LUND"};
// Keeps the list and the published record number in step: moving the guest's name without changing
// kSampleGuestRecord stops the build.
static_assert(kSampleNames[kSampleGuestRecord - 1] == kSampleGuestName);

constexpr mode_t kSampleFileMode = 0644;  // narrowed by the umask

void writeAll(int descriptor, const std::vector<UserRecord>& records, const std::string& path) {
  for (const UserRecord& record : records) {
    std::size_t done = 0;
    while (done < record.size()) {
      const ssize_t written = ::write(descriptor, record.data() + done, record.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        throw Failure(failureKindOf(FileStep::Transfer, errno), "make", path);
      }
      if (written == 0) throw Failure(FailureKind::DiskFull, "make", path);
      done += static_cast<std::size_t>(written);
    }
  }
}

}  // namespace

std::uint8_t sampleFillByte(std::int32_t number) {
  // 'A' is 65, so record 3 gets 67, which is 'C'.
  return static_cast<std::uint8_t>('A' + number - 1);
}

std::vector<UserRecord> sampleRecords() {
  std::vector<UserRecord> records;
  std::int32_t number = 1;
  for (std::string_view name : kSampleNames) {
    UserRecord record;
    // The fill comes first, as it would wipe out a name already encoded.
    record.fill(sampleFillByte(number++));
    encode(name, recordField(record, kRealNameOffset, kRealNameSize));
    records.push_back(record);
  }
  return records;
}

MakeOutcome makeSample(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / kUserFileName;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) throw Failure(FailureKind::CannotCreate, "make", directory.string());

  // O_EXCL: the check that nothing is there and the creation are one step.
  int descriptor;
  do {
    descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSampleFileMode);
  } while (descriptor == -1 && errno == EINTR);
  if (descriptor == -1 && errno == EEXIST) return MakeOutcome::AlreadyThere;
  if (descriptor == -1) throw Failure(FailureKind::CannotCreate, "make", file.string());

  try {
    writeAll(descriptor, sampleRecords(), file.string());
  } catch (...) {
    ::close(descriptor);
    // A half-written sample would only mislead; it was ours to remove.
    ::unlink(file.c_str());
    throw;
  }
  if (::close(descriptor) != 0) {
    ::unlink(file.c_str());
    throw Failure(FailureKind::ReadWriteError, "make", file.string());
  }
  return MakeOutcome::Written;
}

}  // namespace peltaro
