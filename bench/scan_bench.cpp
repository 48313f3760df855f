#include "bench/scan_bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/mode_choice.h"
#include "bench/measure.h"
#include "userfile/length_prefixed_string.h"
#include "userfile/user_record.h"

namespace peltaro::bench {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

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

// Runs the update run once and checks that it reset the guest.
ChildRun updateOnce(const GuestFixture& fixture, const std::string& binary, PeakTracking tracking) {
  fixture.spoilGuest();
  const ChildRun run = runProgram(binary, fixture.directory(), tracking);
  if (!fixture.guestIsReset()) {
    throw std::runtime_error("the update run did not reset the guest in " +
                             fixture.userFile().string());
  }
  return run;
}

}  // namespace

std::int32_t findByRecordReads(const std::filesystem::path& file, std::string_view name) {
  const Descriptor descriptor(file);
  UserRecord record;
  for (std::int32_t number = 2;; ++number) {
    const off_t offset = static_cast<off_t>(number - 1) * static_cast<off_t>(kUserRecordSize);
    ssize_t got;
    do got = ::pread(descriptor.get(), record.data(), record.size(), offset);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(record.size())) return 0;
    if (upperCase(decode(recordField(record, kRealNameOffset, kRealNameSize))) == name) {
      return number;
    }
  }
}

std::uint64_t readSequentially(const std::filesystem::path& file) {
  const Descriptor descriptor(file);
  std::vector<char> block(kBlockSize);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(descriptor.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read " + file.string());
    if (got == 0) return total;
    total += static_cast<std::uint64_t>(got);
  }
}

ScanFigures measureScan(const GuestFixture& fixture, const std::string& binary, int rounds) {
  const std::function<double()> scans[] = {
      [&] { return updateOnce(fixture, binary, PeakTracking::Off).seconds; },
      [&] {
        const Clock::time_point start = Clock::now();
        const std::int32_t found = findByRecordReads(fixture.userFile(), kGuestName);
        const double seconds = secondsSince(start);
        if (found != fixture.records())
          throw std::runtime_error("the record reads missed the guest");
        return seconds;
      },
      [&] {
        const Clock::time_point start = Clock::now();
        const std::uint64_t bytes = readSequentially(fixture.userFile());
        const double seconds = secondsSince(start);
        if (bytes != fixture.bytes()) throw std::runtime_error("the sequential read fell short");
        return seconds;
      },
  };
  constexpr int kScans = 3;
  std::vector<double> times[kScans];
  for (int round = 0; round <= rounds; ++round) {
    // Each round starts with another scan, so that none always follows the same one.
    for (int step = 0; step < kScans; ++step) {
      const int scan = (round + step) % kScans;
      const double seconds = scans[scan]();
      if (round > 0) times[scan].push_back(seconds);
    }
  }
  return {median(times[0]), median(times[1]), median(times[2]), rounds};
}

MemoryFigures measureMemory(const GuestFixture& small, const GuestFixture& large,
                            const std::string& binary, int runs) {
  MemoryFigures figures;
  figures.smallRecords = small.records();
  figures.largeRecords = large.records();
  for (int i = 0; i < runs; ++i) {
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
