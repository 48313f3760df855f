// Measures the update run's scan, allocations, memory, start-up and its run
// on a silent terminal, and the dialogue's terminal output, against their
// goals, and prints the figures. Exits with 0 when every measurement could be
// made, whatever the figures are, and the C floor program was found to print
// and write what the update run does.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "bench/allocation_count.h"
#include "bench/guest_fixture.h"
#include "bench/launch_bench.h"
#include "bench/measure.h"
#include "bench/process_bench.h"
#include "bench/scan_bench.h"
#include "bench/terminal_bench.h"
#include "userfile/user_record.h"

namespace peltaro::bench {
namespace {

// The goals the figures are held against.
constexpr double kWarmScanGoal = 1.5;
constexpr double kColdScanGoal = 1.2;
// More of the file than this still cached after a drop makes a cold figure warm.
constexpr double kMostCachedAfterDrop = 0.05;
constexpr double kSilentTerminalGoal = 1.2;
// Whole programs through the same warm file: the update run against the C
// floor program doing the same durable work.
constexpr double kFloorGoal = 1.02;
constexpr double kSmallFileFloorGoal = 1.00;
constexpr std::int32_t kSmallFileRecords = 1000;  // a file this small has the tighter goal
constexpr double kStartUpGoal = 1.15;
constexpr long kMemoryDifferenceGoalKiB = 1024;
constexpr long kMemoryPeakGoalKiB = 4 * 1024;
constexpr std::size_t kFormBytesGoal = 4400;
constexpr std::size_t kBackspaceBytesGoal = 8;
constexpr std::size_t kNextFieldBytesGoal = 12;
constexpr double kBytesPerCharacterGoal = 32;
constexpr double kEscapeGoalMs = 50;
// The two scans whose allocations are compared.
constexpr std::int32_t kFewerRecords = 1000;
constexpr std::int32_t kMoreRecords = 10000;
constexpr int kMaxRecords = 2000000;
// The floor is checked against the update run on a file whose guest lies
// several blocks in, for the floor's block size and the update run's.
constexpr std::int32_t kPairedRecords = 2000;

struct Options {
  std::string binary = PELTARO_BINARY;
  int records = 200000;
  int coldRecords = 0;  // 0: ten times `records`, at most kMaxRecords
  int smallRecords = 1000;
  int rounds = 7;
  int coldRounds = 11;  // a virtual disk's speed swings by half between runs
  int memoryRuns = 3;
  int typedCharacters = 30;
  int escapes = 7;
  std::string only;  // one group of figures ("start-up", "terminal"); empty: all
};

void usage() {
  std::fprintf(stderr,
               "usage: peltaro_bench [--records N] [--cold-records N] [--small-records N]\n"
               "                     [--rounds N] [--cold-rounds N] [--memory-runs N]\n"
               "                     [--typed N] [--escapes N] [--binary PATH]\n"
               "                     [--only start-up|terminal]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 == argc) usage();
    const char* value = argv[++i];
    if (name == "--binary") {
      options.binary = value;
      continue;
    }
    if (name == "--only") {
      options.only = value;
      if (options.only != "start-up" && options.only != "terminal") usage();
      continue;
    }
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (*end != '\0' || number < 1 || number > kMaxRecords) usage();
    const int count = static_cast<int>(number);
    if (name == "--records")
      options.records = count;
    else if (name == "--cold-records")
      options.coldRecords = count;
    else if (name == "--small-records")
      options.smallRecords = count;
    else if (name == "--rounds")
      options.rounds = count;
    else if (name == "--cold-rounds")
      options.coldRounds = count;
    else if (name == "--memory-runs")
      options.memoryRuns = count;
    else if (name == "--typed")
      options.typedCharacters = count;
    else if (name == "--escapes")
      options.escapes = count;
    else
      usage();
  }
  if (options.coldRecords == 0) options.coldRecords = std::min(10 * options.records, kMaxRecords);
  if (options.records < 2 || options.smallRecords < 2 || options.coldRecords < 2) usage();
  return options;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// Memory is shown in binary units, file sizes in decimal ones: 1536 KiB is 1.50 MiB, and 1500000
// bytes are 1.5 MB.
double mebibytes(long kibibytes) { return static_cast<double>(kibibytes) / 1024; }

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void reportWarmScan(const GuestFixture& fixture, const ScanFigures& scan) {
  // (a) includes starting a process and writing the record, which (c) does not, so the ratio
  // covers more than the scan.
  const double toBlocks = scan.updateRun / scan.sequential;
  std::printf("Scan, page cache warm: %d records (%.1f MB), guest last, median of %d rounds\n",
              fixture.records(), megabytes(fixture.bytes()), scan.rounds);
  std::printf("  (a) update run, whole process   %9.4f s\n", scan.updateRun);
  std::printf(
      "  (b) one pread per record        %9.4f s   (in-process: the scan of one read per "
      "record)\n",
      scan.recordReads);
  std::printf("  (c) 1 MiB block reads           %9.4f s   (in-process: no start, no write)\n",
              scan.sequential);
  std::printf("  warm (a)/(c) %.3f   goal <= %.2f   %s   (process against in-process)\n", toBlocks,
              kWarmScanGoal, verdict(toBlocks <= kWarmScanGoal));
  std::printf("  warm (a)/(b) %.3f   (reported, process against in-process)\n",
              scan.updateRun / scan.recordReads);
}

// The range beside the median shows how far the rounds differ. The label is padded to 31
// characters to keep the columns aligned.
void printSpread(const char* what, const Spread& spread) {
  std::printf("  %-31s %9.4f s   (%.4f-%.4f)\n", what, spread.median, spread.lowest,
              spread.highest);
}

void reportProcesses(const GuestFixture& fixture, const ProcessFigures& figures) {
  const char* age = fixture.age() == FileAge::Aged ? "aged" : "fresh";
  std::printf(
      "Process against process, page cache warm: %d records (%.1f MB), %s file (%ld extents),\n"
      "  alternating, median of %d rounds (lowest-highest)\n",
      fixture.records(), megabytes(fixture.bytes()), age, fixture.extents(), figures.rounds);
  printSpread("peltaro update run", figures.updateRun);
  printSpread("C floor program", figures.floor);
  printSpread("cat FILE >/dev/null", figures.cat);
  printSpread("dd bs=1M", figures.dd);
  const double goal = fixture.records() <= kSmallFileRecords ? kSmallFileFloorGoal : kFloorGoal;
  std::printf("  %s %d: update run / floor per round %.3f-%.3f, median %.3f   goal <= %.2f   %s\n",
              age, fixture.records(), figures.toFloor.lowest, figures.toFloor.highest,
              figures.toFloor.median, goal, verdict(figures.toFloor.median <= goal));
  std::printf("  %s %d: update run / cat per round %.3f-%.3f, median %.3f   (reported)\n", age,
              fixture.records(), figures.toCat.lowest, figures.toCat.highest, figures.toCat.median);
  std::printf("  %s %d: update run / dd %.3f   (reported, medians)\n", age, fixture.records(),
              figures.updateRun.median / figures.dd.median);
}

void reportColdScan(const GuestFixture& fixture, const ColdScanFigures& scan) {
  std::printf(
      "Scan, cold: %d records (%.1f MB), guest last, the file dropped from the page cache\n"
      "  before each run (%.1f%% of it still cached after a drop), alternating,\n"
      "  median of %d rounds (lowest-highest)\n",
      fixture.records(), megabytes(fixture.bytes()), 100 * scan.residentAfterDrop, scan.rounds);
  if (scan.residentAfterDrop > kMostCachedAfterDrop) {
    std::printf("  (the system kept the file cached: these are no cold figures)\n");
  }
  printSpread("(a) peltaro update run", scan.updateRun);
  printSpread("(e) C floor program", scan.floor);
  printSpread("(d) cat FILE >/dev/null", scan.cat);
  printSpread("(c) 1 MiB block reads", scan.sequential);
  std::printf("  (c) at %.2f GB/s, in-process\n",
              megabytes(fixture.bytes()) / 1e3 / scan.sequential.median);
  std::printf("  cold (a)/(d) per round %.3f-%.3f, median %.3f   goal <= %.2f   %s\n",
              scan.toCat.lowest, scan.toCat.highest, scan.toCat.median, kColdScanGoal,
              verdict(scan.toCat.median <= kColdScanGoal));
  std::printf("  cold (a)/(e) per round %.3f-%.3f, median %.3f   (reported)\n", scan.toFloor.lowest,
              scan.toFloor.highest, scan.toFloor.median);
  std::printf("  cold (a)/(c) %.3f   (reported, process against in-process)\n",
              scan.updateRun.median / scan.sequential.median);
}

void reportAllocations(std::uint64_t fewer, std::uint64_t more) {
  // The subtraction cancels what a run allocates whatever the file size: 50 and 50 give 0, 50 and
  // 9050 give 1. Both counts become double first, because an unsigned difference would wrap if the
  // larger file needed fewer.
  const double perRecord = (static_cast<double>(more) - static_cast<double>(fewer)) /
                           static_cast<double>(kMoreRecords - kFewerRecords);
  std::printf("Allocations: whole update run in-process, guest last\n");
  // std::uint64_t is not unsigned long long on every platform, so the casts make the arguments fit
  // %llu.
  std::printf("  %6d records %llu, %6d records %llu\n", kFewerRecords,
              static_cast<unsigned long long>(fewer), kMoreRecords,
              static_cast<unsigned long long>(more));
  // Comparing with exactly 0 works because equal counts subtract to exactly 0. A negative result
  // is also reported as missed.
  std::printf("  allocations per record %.4f   goal 0   %s\n", perRecord, verdict(perRecord == 0));
}

void reportSilentTerminal(const GuestFixture& fixture, const SilentTerminalFigures& figures) {
  // Both runs use the same file, so what exceeds 1 is the cost of a terminal that gives no answer.
  const double ratio = figures.silentTerminal / figures.redirected;
  std::printf("Silent terminal: update run on %d records, median of %d rounds\n", fixture.records(),
              figures.rounds);
  std::printf("  output redirected               %9.4f s\n", figures.redirected);
  std::printf("  pty that never answers          %9.4f s\n", figures.silentTerminal);
  std::printf("  silent pty / redirected %.3f   goal <= %.2f   %s\n", ratio, kSilentTerminalGoal,
              verdict(ratio <= kSilentTerminalGoal));
}

void reportMemory(const MemoryFigures& memory) {
  // Both differences are large file minus small file and may be negative, hence the sign in the
  // output and the absolute values in the test below.
  const long rssDifference = memory.largeMaxRss - memory.smallMaxRss;
  const long peakDifference = memory.largeOwnPeak - memory.smallOwnPeak;
  std::printf("Memory: update run peak, highest of its runs\n");
  std::printf("  ru_maxrss   %7d records %.2f MiB, %7d records %.2f MiB, difference %+.2f MiB\n",
              memory.smallRecords, mebibytes(memory.smallMaxRss), memory.largeRecords,
              mebibytes(memory.largeMaxRss), mebibytes(rssDifference));
  std::printf("  VmHWM       %7d records %.2f MiB, %7d records %.2f MiB, difference %+.2f MiB\n",
              memory.smallRecords, mebibytes(memory.smallOwnPeak), memory.largeRecords,
              mebibytes(memory.largeOwnPeak), mebibytes(peakDifference));
  // Both ways of measuring must stay within the limit: differences of +200 and -1100 KiB miss it.
  const bool flat = std::labs(rssDifference) <= kMemoryDifferenceGoalKiB &&
                    std::labs(peakDifference) <= kMemoryDifferenceGoalKiB;
  // Only VmHWM is held to the absolute limit, since ru_maxrss may contain memory of the launcher.
  const bool small = std::max(memory.smallOwnPeak, memory.largeOwnPeak) <= kMemoryPeakGoalKiB;
  std::printf("  goal: the same within 1 MiB, VmHWM at most 4 MiB   %s\n", verdict(flat && small));
  std::printf(
      "  (ru_maxrss can include the launcher's memory that the forked child held before\n"
      "   exec; VmHWM, read as the program exits, is its own alone)\n");
}

void reportStartUp(const StartUpFigures& figures) {
  std::printf("Start-up: %d rounds, alternating, started alike (lowest-highest)\n", figures.runs);
  const auto ms = [](const char* what, const Spread& spread) {
    std::printf("  %-31s %9.3f ms   (%.3f-%.3f)\n", what, 1e3 * spread.median, 1e3 * spread.lowest,
                1e3 * spread.highest);
  };
  ms("update run, no settings file", figures.program);
  ms("--version", figures.version);
  ms("/bin/true", figures.trueProgram);
  const auto ratio = [](const char* what, const Spread& spread) {
    std::printf("  start-up %s / true per round %.2f-%.2f, median %.2fx   goal <= %.2fx   %s\n",
                what, spread.lowest, spread.highest, spread.median, kStartUpGoal,
                verdict(spread.median <= kStartUpGoal));
  };
  ratio("no settings file", figures.programToTrue);
  ratio("--version", figures.versionToTrue);
}

void reportTerminal(const TerminalFigures& terminal) {
  std::printf("Terminal: peltaro CONFIG on an 80x25 xterm-256color pseudo-terminal\n");
  std::printf("  clear + form until field 1      %6zu bytes      goal <= %zu   %s\n",
              terminal.formBytes, kFormBytesGoal, verdict(terminal.formBytes <= kFormBytesGoal));
  std::printf("  per typed character (%d typed)  %6.1f bytes      goal <= %.0f     %s\n",
              terminal.typedCharacters, terminal.bytesPerCharacter, kBytesPerCharacterGoal,
              verdict(terminal.bytesPerCharacter <= kBytesPerCharacterGoal));
  std::printf(
      "  lone Esc to erased line         %6.1f ms median, %.1f ms worst of %d   goal <= %.0f "
      "ms   %s\n",
      terminal.escapeMedianMs, terminal.escapeWorstMs, terminal.escapes, kEscapeGoalMs,
      verdict(terminal.escapeMedianMs <= kEscapeGoalMs));
  std::printf("  typed over mid-field            %6zu bytes      (reported)\n",
              terminal.typedMidFieldBytes);
  const auto key = [](const char* what, std::size_t bytes, std::size_t goal) {
    std::printf("  %-32s%6zu bytes      goal <= %-2zu     %s\n", what, bytes, goal,
                verdict(bytes <= goal));
  };
  key("Backspace mid-field", terminal.backspaceMidFieldBytes, kBackspaceBytesGoal);
  key("Delete mid-field", terminal.deleteMidFieldBytes, kBackspaceBytesGoal);
  key("Backspace at the end", terminal.backspaceAtEndBytes, kBackspaceBytesGoal);
  key("Enter to the next field", terminal.nextFieldBytes, kNextFieldBytesGoal);
}

// Called between sections, because stdout is fully buffered when redirected. The figures so far
// then appear at once and are kept if a later measurement ends the process abruptly.
void done() { std::fflush(stdout); }

// The update run against cat and dd on a fresh and an aged file of `records` records;
// `fresh` is used where given instead of a new one. Short runs are noisier, so a small
// file gets more rounds.
void compareProcesses(std::int32_t records, const GuestFixture* fresh, const Options& options) {
  // With the default of 7, a file of 1000 records gets 21 rounds.
  const int rounds = records <= kSmallFileRecords ? 3 * options.rounds : options.rounds;
  // `fresh` stays with the caller and must match `records`, which alone decides the rounds and the
  // size of the aged file.
  if (fresh != nullptr) {
    reportProcesses(*fresh, measureProcesses(*fresh, options.binary, rounds));
  } else {
    // Destroyed at the end of this branch, before the room for the aged file is examined.
    const GuestFixture made(records);
    reportProcesses(made, measureProcesses(made, options.binary, rounds));
  }
  done();
  // Widened before the multiplication, as millions of records exceed a signed 32-bit integer.
  const std::uint64_t bytes = static_cast<std::uint64_t>(records) * kUserRecordSize;
  // An empty string means there is room; otherwise it is the reason to print. The fresh figures
  // are already out by then, so just the aged part is left out.
  const std::string noRoom = noRoomFor(bytes);
  if (!noRoom.empty()) {
    std::printf("Process against process, aged file of %d records skipped: %s\n", records,
                noRoom.c_str());
    return;
  }
  const GuestFixture aged(records, FileAge::Aged);
  reportProcesses(aged, measureProcesses(aged, options.binary, rounds));
  done();
}

void startUp(const Options& options) {
  reportStartUp(measureStartUp(options.binary, 3 * options.rounds));
}

void terminal(const Options& options) {
  reportTerminal(measureTerminal(options.binary, options.typedCharacters, options.escapes));
}

int run(const Options& options) {
  if (options.only == "start-up") {
    startUp(options);
    return 0;
  }
  if (options.only == "terminal") {
    terminal(options);
    return 0;
  }
  {
    const GuestFixture paired(kPairedRecords);
    requireFloorMatchesUpdateRun(paired, options.binary);
    std::printf("C floor program: the update run's lines and user file, %d records   checked\n",
                paired.records());
    done();
  }
  {
    const GuestFixture warm(options.records);
    reportWarmScan(warm, measureScan(warm, options.binary, options.rounds));
    done();
    reportColdScan(warm, measureColdScan(warm, options.binary, options.coldRounds));
    done();
    reportSilentTerminal(warm, measureSilentTerminal(warm, options.binary, options.rounds));
    done();
    compareProcesses(options.records, &warm, options);

    // The memory is compared on the cold scan's file, or on the warm one's
    // when there is no room for it.
    std::unique_ptr<GuestFixture> cold;
    const std::uint64_t coldBytes =
        static_cast<std::uint64_t>(options.coldRecords) * kUserRecordSize;
    const std::string noRoom = noRoomFor(coldBytes);
    if (noRoom.empty()) {
      cold = std::make_unique<GuestFixture>(options.coldRecords);
      reportColdScan(*cold, measureColdScan(*cold, options.binary, options.coldRounds));
      done();
      compareProcesses(options.coldRecords, cold.get(), options);
    } else {
      std::printf("Scan, cold: %d records (%.1f MB) skipped: %s\n", options.coldRecords,
                  megabytes(coldBytes), noRoom.c_str());
    }
    done();
    const GuestFixture small(options.smallRecords);
    reportMemory(measureMemory(small, cold ? *cold : warm, options.binary, options.memoryRuns));
    done();
    compareProcesses(options.smallRecords, &small, options);
  }
  {
    const GuestFixture fewer(kFewerRecords);
    const GuestFixture more(kMoreRecords);
    reportAllocations(allocationsOfUpdateRun(fewer), allocationsOfUpdateRun(more));
    done();
  }
  startUp(options);
  done();
  terminal(options);
  return 0;
}

}  // namespace
}  // namespace peltaro::bench

int main(int argc, char** argv) {
  try {
    return peltaro::bench::run(peltaro::bench::parseOptions(argc, argv));
  } catch (const std::exception& error) {
    // Flushed first, so that where both streams go to the same place the finished figures stand
    // before the error.
    std::fflush(stdout);
    std::fprintf(stderr, "peltaro_bench: %s\n", error.what());
    return 1;
  }
}
