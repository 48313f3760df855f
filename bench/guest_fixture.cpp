/*
 * Builds the user file the benches run on, with the guest in its last record, and writes the
 * settings file beside it. The path, record count and age are fixed by the constructor, and every
 * later method opens the file afresh by that path. A record's content follows from its number
 * alone, so the guest can be rebuilt at any time without reading it back. A measured run goes
 * through three steps in order: spoil the guest, run the program, require the guest reset.
 */
#include "bench/guest_fixture.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "userfile/length_prefixed_string.h"
#include "userfile/user_record.h"

namespace peltaro::bench {
namespace {

constexpr std::size_t kRecordsPerWrite = 669;  // about 1 MiB
// Has to differ from kConfiguredCredits, or a run that did nothing would pass as one that reset
// the guest.
constexpr std::int32_t kSpoiltCredits = 7;
// Surnames of several lengths, so that names of up to 36 characters occur.
constexpr std::array<std::string_view, 6> kSurnames = {
    "Li", "Okafor", "Vandermeulen", "Smith-Ridgeway", "Abernathy Colquhoun", "Pettersson"};

// Reads errno, so it has to be called before another call can change it.
std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Every byte the host owns gets some content, as in a file in use.
UserRecord memberRecord(std::int32_t number) {
  UserRecord record;
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Byte 0 of record 1 is 1 and byte 1 is 32; record 300 starts with 300 & 0xff = 44.
    // Neighbouring records thus differ by one in each filler byte.
    record[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(number)) & 0xff);
  }
  // A ten-digit number makes at most 7 + 10 + 1 + 19 = 37 characters, which fit with their
  // terminator.
  char name[48];
  // The surname is printed by its length, as a string_view promises no terminator. Number 8 picks
  // surname 8 % 6 = 2 and gives "Member 000008 Vandermeulen".
  std::snprintf(name, sizeof name, "Member %06d %.*s", number,
                static_cast<int>(kSurnames[number % kSurnames.size()].size()),
                kSurnames[number % kSurnames.size()].data());
  // Comes after the fill, which would otherwise overwrite the name.
  encode(name, recordField(record, kRealNameOffset, kRealNameSize));
  return record;
}

UserRecord guestRecord(std::int32_t number) {
  UserRecord record = memberRecord(number);
  encode("Guest", recordField(record, kRealNameOffset, kRealNameSize));
  return record;
}

// A write may take fewer bytes than it was given, so the rest is offered again until none is left.
void writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since retrying it could loop for ever.
    if (written <= 0) throw systemError("writing the user file");
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Records are numbered from 1, so of 3 records the last starts at twice the record size. Both
// factors are widened first, as the product can exceed 32 bits.
off_t guestOffset(std::int32_t records) {
  return static_cast<off_t>(records - 1) * static_cast<off_t>(kUserRecordSize);
}

}  // namespace

GuestFixture::GuestFixture(std::int32_t records, FileAge age)
    : userFile_(directory_ / "USERS.DAT"), records_(records), age_(age) {
  // The search in findByRecordReads starts at record 2, so a guest in record 1 would not be found.
  if (records < 2) throw std::invalid_argument("a user file needs at least 2 records");
  const int descriptor = ::open(userFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) throw systemError("creating " + userFile_.string());
  const std::filesystem::path otherFile = directory_ / "OTHER.DAT";
  int other = -1;
  if (age == FileAge::Aged) {
    other = ::open(otherFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (other < 0) throw systemError("creating " + otherFile.string());
  }
  std::vector<std::uint8_t> block;
  block.reserve(kRecordsPerWrite * kUserRecordSize);
  for (std::int32_t number = 1; number <= records; ++number) {
    const UserRecord record = number == records ? guestRecord(number) : memberRecord(number);
    block.insert(block.end(), record.begin(), record.end());
    // The last record flushes a block that is not full: 1000 records go out as 669 and then 331.
    if (block.size() == block.capacity() || number == records) {
      writeAll(descriptor, block.data(), block.size());
      if (other >= 0) {
        // Flushing both now makes the file system place this piece before
        // it knows of the next one.
        writeAll(other, block.data(), block.size());
        if (::fdatasync(descriptor) != 0 || ::fdatasync(other) != 0) {
          throw systemError("storing " + userFile_.string());
        }
      }
      block.clear();
    }
  }
  // A fresh file is flushed here for the first time.
  if (::fdatasync(descriptor) != 0 || ::close(descriptor) != 0) {
    throw systemError("storing " + userFile_.string());
  }
  if (other >= 0) {
    ::close(other);
    // Removed only now: blocks freed earlier could be given to later pieces of the user file,
    // which would then lie together again.
    std::filesystem::remove(otherFile);
  }

  // Numbers as the settings file prints them: sign position, digits, a blank.
  std::string credits = " ";
  credits += std::to_string(kConfiguredCredits);
  credits += ' ';
  const std::string lines[] = {userFile_.string(), std::string(kGuestName), " 60 ", credits,
                               "BENCH"};
  std::string settings;
  for (const std::string& line : lines) {
    settings += line;
    settings += kSettingsLineEnd;
  }
  harness::writeFile(directory_ / std::string(kSettingsFileName), settings);
}

long GuestFixture::extents() const {
  const int descriptor = ::open(userFile_.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  // With no room for extents the kernel only counts them.
  fiemap map{};
  // The start stays 0 from the braces, so the range is the whole file. The sync flag has the file
  // written out first, so that data still waiting for its blocks is counted as well.
  map.fm_length = FIEMAP_MAX_OFFSET;
  map.fm_flags = FIEMAP_FLAG_SYNC;
  const int status = ::ioctl(descriptor, FS_IOC_FIEMAP, &map);
  ::close(descriptor);
  return status == 0 ? static_cast<long>(map.fm_mapped_extents) : -1;
}

std::uint64_t GuestFixture::bytes() const {
  return static_cast<std::uint64_t>(records_) * kUserRecordSize;
}

// Writes the whole record anew instead of changing one field, which also undoes whatever else an
// earlier run left in it.
void GuestFixture::spoilGuest() const {
  UserRecord record = guestRecord(records_);
  putInt32(record, kCreditsOffset, kSpoiltCredits);
  // Opened without O_TRUNC, so the records before the guest's stay.
  const int descriptor = ::open(userFile_.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) throw systemError("opening " + userFile_.string());
  const ssize_t written = ::pwrite(descriptor, record.data(), record.size(), guestOffset(records_));
  ::close(descriptor);
  if (written != static_cast<ssize_t>(record.size())) throw systemError("spoiling the guest");
}

// Compares the credits alone. A record that cannot be read in full throws, so false means that the
// credits differ.
bool GuestFixture::guestIsReset() const {
  UserRecord record{};
  const int descriptor = ::open(userFile_.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw systemError("opening " + userFile_.string());
  const ssize_t got = ::pread(descriptor, record.data(), record.size(), guestOffset(records_));
  ::close(descriptor);
  if (got != static_cast<ssize_t>(record.size())) throw systemError("reading the guest back");
  return getInt32(record, kCreditsOffset) == kConfiguredCredits;
}

void GuestFixture::requireGuestReset(std::string_view run) const {
  if (!guestIsReset()) {
    throw std::runtime_error(std::string(run) + " did not reset the guest in " +
                             userFile_.string());
  }
}

// The returned time covers the program only; spoiling and checking lie outside it.
ChildRun updateOnce(const GuestFixture& fixture, const std::string& binary, PeakTracking tracking) {
  fixture.spoilGuest();
  const ChildRun run = runProgram(binary, fixture.directory(), tracking);
  fixture.requireGuestReset();
  return run;
}

}  // namespace peltaro::bench
