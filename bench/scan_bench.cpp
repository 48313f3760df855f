/*
 * Measures how long the update run takes to go through a user file beside plainer ways of reading
 * it, and how much memory it needs. The warm measurement leaves the rounds to alternatingRounds,
 * while the cold one runs its own loop because the file must leave the page cache before every
 * single run. The in-process reads are checked against the fixture's record number or size after
 * the clock has stopped, so a scan that ended early throws instead of looking fast. Room on the
 * disk is a separate question, answered with a text and not an exception.
 */
#include "bench/scan_bench.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/upper_case.h"
#include "bench/measure.h"
#include "bench/process_bench.h"
#include "userfile/length_prefixed_string.h"
#include "userfile/user_record.h"

namespace peltaro::bench {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

// Owns one read-only descriptor and closes it on every way out, exceptions included. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(const std::filesystem::path& file)
      : descriptor_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (descriptor_ < 0) {
      throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    }
  }
  ~Descriptor() { ::close(descriptor_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Writes back what the bench changed in the file, then asks the system to
// forget the file's cached pages. No other file's pages are touched.
void dropFromCache(const std::filesystem::path& file) {
  const Descriptor descriptor(file);
  // The order matters: POSIX_FADV_DONTNEED leaves dirty pages in the cache, so they must be
  // written back first. Offset 0 with length 0 means the whole file. posix_fadvise returns its
  // error number and does not set errno, which is why the message quotes none.
  if (::fdatasync(descriptor.get()) != 0 ||
      ::posix_fadvise(descriptor.get(), 0, 0, POSIX_FADV_DONTNEED) != 0) {
    throw std::runtime_error("cannot drop " + file.string() + " from the page cache");
  }
}

// The share of the file's pages that are in the page cache, 0 to 1.
double residentShare(const std::filesystem::path& file, std::uint64_t bytes) {
  const Descriptor descriptor(file);
  // Mapping the file reads none of it, and mincore only reports, so asking does not itself bring
  // pages into the cache.
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, descriptor.get(), 0);
  if (mapped == MAP_FAILED) throw std::runtime_error("cannot map " + file.string());
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounded up so that a partly filled last page has its entry: 10000 bytes in pages of 4096 need
  // 3.
  std::vector<unsigned char> pages((bytes + page - 1) / page);
  const int status = ::mincore(mapped, bytes, pages.data());
  ::munmap(mapped, bytes);
  if (status != 0) throw std::runtime_error("cannot tell what of " + file.string() + " is cached");
  // Only the lowest bit of a mincore entry tells whether the page is resident; the others are
  // masked off.
  const auto resident =
      std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; });
  return static_cast<double>(resident) / static_cast<double>(pages.size());
}

double timeSequentialRead(const GuestFixture& fixture) {
  const Clock::time_point start = Clock::now();
  const std::uint64_t bytes = readSequentially(fixture.userFile());
  const double seconds = secondsSince(start);
  if (bytes != fixture.bytes()) throw std::runtime_error("the sequential read fell short");
  return seconds;
}

}  // namespace

// Record numbers count from 1, so number 2 is read at one record size into the file. The loop ends
// at the first match, or with 0 at the first read that is not a full record, which covers the end
// of the file, a trailing fragment and a read error alike.
std::int32_t findByRecordReads(const std::filesystem::path& file, std::string_view name) {
  const Descriptor descriptor(file);
  UserRecord record;
  for (std::int32_t number = 2;; ++number) {
    const off_t offset = static_cast<off_t>(number - 1) * static_cast<off_t>(kUserRecordSize);
    ssize_t got;
    do got = ::pread(descriptor.get(), record.data(), record.size(), offset);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(record.size())) return 0;
    if (equalsUpperCased(decodedBytes(recordField(record, kRealNameOffset, kRealNameSize)), name)) {
      return number;
    }
  }
}

std::uint64_t readSequentially(const std::filesystem::path& file) {
  const Descriptor descriptor(file);
  std::vector<char> block(kBlockSize);
  std::uint64_t total = 0;
  for (;;) {
    // A short read is simply added up; only 0 means the end of the file. An interrupted read is
    // repeated.
    const ssize_t got = ::read(descriptor.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read " + file.string());
    if (got == 0) return total;
    total += static_cast<std::uint64_t>(got);
  }
}

ScanFigures measureScan(const GuestFixture& fixture, const std::string& binary, int rounds) {
  const auto times = alternatingRounds(
      {
          [&] { return updateOnce(fixture, binary, PeakTracking::Off).seconds; },
          [&] {
            const Clock::time_point start = Clock::now();
            const std::int32_t found = findByRecordReads(fixture.userFile(), kGuestName);
            const double seconds = secondsSince(start);
            // The guest is expected in the last record, so a correct search has gone through the
            // whole file.
            if (found != fixture.records())
              throw std::runtime_error("the record reads missed the guest");
            return seconds;
          },
          [&] { return timeSequentialRead(fixture); },
      },
      rounds);
  return {median(times[0]), median(times[1]), median(times[2]), rounds};
}

ColdScanFigures measureColdScan(const GuestFixture& fixture, const std::string& binary,
                                int rounds) {
  // kScans comes last and so equals the number of scans; it sizes the arrays and wraps the
  // rotation.
  enum Scan { UpdateRun, Floor, Cat, Sequential, kScans };
  ColdScanFigures figures;
  figures.rounds = rounds;
  std::vector<double> times[kScans];
  std::vector<double> toCat;
  std::vector<double> toFloor;
  // Round 0 is not timed: the first reads of a file just written can still
  // wait for the file system to settle it on the disk.
  for (int round = 0; round <= rounds; ++round) {
    double roundTimes[kScans] = {};
    for (int step = 0; step < kScans; ++step) {
      // The starting scan moves on by one each round: round 1 begins with Floor and ends with
      // UpdateRun.
      const auto scan = static_cast<Scan>((round + step) % kScans);
      // The guest is spoilt first, so that its page too is dropped.
      if (scan == UpdateRun || scan == Floor) fixture.spoilGuest();
      dropFromCache(fixture.userFile());
      // Sampled once, between a drop and the run it precedes, as evidence that the drop took
      // effect. With no timed rounds it stays 0.
      if (round == 1 && step == 0) {
        figures.residentAfterDrop = residentShare(fixture.userFile(), fixture.bytes());
      }
      double seconds = 0;
      if (scan == UpdateRun) {
        seconds = runProgram(binary, fixture.directory(), PeakTracking::Off).seconds;
        fixture.requireGuestReset();
      } else if (scan == Floor) {
        seconds = runCommand({kFloorProgram}, fixture.directory()).seconds;
        fixture.requireGuestReset("the floor program");
      } else if (scan == Cat) {
        seconds = runCommand(catCommand(fixture.userFile()), fixture.directory()).seconds;
      } else {
        seconds = timeSequentialRead(fixture);
      }
      // Stored by scan and not by step, so the ratios below pair times of the same round whatever
      // the order was.
      roundTimes[scan] = seconds;
    }
    if (round == 0) continue;
    for (int scan = 0; scan < kScans; ++scan) times[scan].push_back(roundTimes[scan]);
    toCat.push_back(roundTimes[UpdateRun] / roundTimes[Cat]);
    toFloor.push_back(roundTimes[UpdateRun] / roundTimes[Floor]);
  }
  figures.updateRun = spreadOf(times[UpdateRun]);
  figures.cat = spreadOf(times[Cat]);
  figures.sequential = spreadOf(times[Sequential]);
  figures.floor = spreadOf(times[Floor]);
  figures.toCat = spreadOf(toCat);
  figures.toFloor = spreadOf(toFloor);
  return figures;
}

// An unreadable file system counts as a reason too, so the caller has just one test to make:
// whether the text is empty.
std::string noRoomFor(std::uint64_t bytes) {
  constexpr std::uint64_t kSpare = std::uint64_t{1} << 30;
  const std::filesystem::path where = std::filesystem::temp_directory_path();
  struct statvfs space;
  if (::statvfs(where.c_str(), &space) != 0) {
    return "cannot tell the free space in " + where.string();
  }
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
  const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  if (free >= bytes + kSpare) return "";
  char reason[160];
  // The spare is 2^30 bytes but the text uses units of 10^9: for a file of 2000000000 bytes it
  // says 3.1 GB needed. snprintf cuts a long path to fit the buffer.
  std::snprintf(reason, sizeof reason, "%.1f GB free in %s, %.1f GB needed", free / 1e9,
                where.c_str(), static_cast<double>(bytes + kSpare) / 1e9);
  return reason;
}

MemoryFigures measureMemory(const GuestFixture& small, const GuestFixture& large,
                            const std::string& binary, int runs) {
  MemoryFigures figures;
  figures.smallRecords = small.records();
  figures.largeRecords = large.records();
  for (int i = 0; i < runs; ++i) {
    // Both sizes run in each pass, and the references below pick which pair of peaks the result
    // raises. The peaks start at 0, so with no runs they stay there.
    for (const GuestFixture* fixture : {&small, &large}) {
      const ChildRun run = updateOnce(*fixture, binary, PeakTracking::AtExit);
      const bool isSmall = fixture == &small;
      long& maxRss = isSmall ? figures.smallMaxRss : figures.largeMaxRss;
      long& ownPeak = isSmall ? figures.smallOwnPeak : figures.largeOwnPeak;
      maxRss = std::max(maxRss, run.maxRssKiB);
      ownPeak = std::max(ownPeak, run.ownPeakKiB);
    }
  }
  return figures;
}

}  // namespace peltaro::bench
