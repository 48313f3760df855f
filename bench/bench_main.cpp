// Measures the update run's scan and memory and the dialogue's terminal
// output against their goals, and prints the figures. Exits with 0 when every
// measurement could be made, whatever the figures are.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "bench/guest_fixture.h"
#include "bench/measure.h"
#include "bench/scan_bench.h"
#include "bench/terminal_bench.h"

namespace peltaro::bench {
namespace {

// The goals the figures are held against.
constexpr double kScanRatioGoal = 1.10;
constexpr long kMemoryDifferenceGoalKiB = 1024;
constexpr std::size_t kFormBytesGoal = 8 * 1024;
constexpr double kBytesPerCharacterGoal = 32;
constexpr double kEscapeGoalMs = 50;

struct Options {
  std::string binary = PELTARO_BINARY;
  int records = 200000;
  int smallRecords = 1000;
  int rounds = 7;
  int memoryRuns = 3;
  int typedCharacters = 30;
  int escapes = 7;
};

void usage() {
  std::fprintf(
      stderr,
      "usage: peltaro_bench [--records N] [--small-records N] [--rounds N]\n"
      "                     [--memory-runs N] [--typed N] [--escapes N] [--binary PATH]\n");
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
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (*end != '\0' || number < 1 || number > 2000000) usage();
    const int count = static_cast<int>(number);
    if (name == "--records")
      options.records = count;
    else if (name == "--small-records")
      options.smallRecords = count;
    else if (name == "--rounds")
      options.rounds = count;
    else if (name == "--memory-runs")
      options.memoryRuns = count;
    else if (name == "--typed")
      options.typedCharacters = count;
    else if (name == "--escapes")
      options.escapes = count;
    else
      usage();
  }
  if (options.records < 2 || options.smallRecords < 2) usage();
  return options;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

double mebibytes(long kibibytes) { return static_cast<double>(kibibytes) / 1024; }

void reportScan(const GuestFixture& fixture, const ScanFigures& scan) {
  const double toFloor = scan.updateRun / scan.recordReads;
  std::printf("Scan: %d records (%.1f MB), guest last, page cache warm, median of %d rounds\n",
              fixture.records(), static_cast<double>(fixture.bytes()) / 1e6, scan.rounds);
  std::printf("  (a) update run                  %9.4f s\n", scan.updateRun);
  std::printf("  (b) one pread per record        %9.4f s\n", scan.recordReads);
  std::printf("  (c) sequential 1 MiB reads      %9.4f s\n", scan.sequential);
  std::printf("  (a)/(b) %.3f   goal <= %.2f   %s\n", toFloor, kScanRatioGoal,
              verdict(toFloor <= kScanRatioGoal));
  std::printf("  (a)/(c) %.3f\n", scan.updateRun / scan.sequential);
}

void reportMemory(const MemoryFigures& memory) {
  const long rssDifference = memory.largeMaxRss - memory.smallMaxRss;
  const long peakDifference = memory.largeOwnPeak - memory.smallOwnPeak;
  std::printf("Memory: update run peak, highest of its runs\n");
  std::printf("  ru_maxrss   %7d records %.2f MiB, %7d records %.2f MiB, difference %+.2f MiB\n",
              memory.smallRecords, mebibytes(memory.smallMaxRss), memory.largeRecords,
              mebibytes(memory.largeMaxRss), mebibytes(rssDifference));
  std::printf("  VmHWM       %7d records %.2f MiB, %7d records %.2f MiB, difference %+.2f MiB\n",
              memory.smallRecords, mebibytes(memory.smallOwnPeak), memory.largeRecords,
              mebibytes(memory.largeOwnPeak), mebibytes(peakDifference));
  const bool met = std::labs(rssDifference) <= kMemoryDifferenceGoalKiB &&
                   std::labs(peakDifference) <= kMemoryDifferenceGoalKiB;
  std::printf("  goal: the same within 1 MiB   %s\n", verdict(met));
  std::printf(
      "  (ru_maxrss can include the launcher's memory that the forked child held before\n"
      "   exec; VmHWM, read as the program exits, is its own alone)\n");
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
}

int run(const Options& options) {
  {
    const GuestFixture large(options.records);
    reportScan(large, measureScan(large, options.binary, options.rounds));
    std::fflush(stdout);
    const GuestFixture small(options.smallRecords);
    reportMemory(measureMemory(small, large, options.binary, options.memoryRuns));
    std::fflush(stdout);
  }
  reportTerminal(measureTerminal(options.binary, options.typedCharacters, options.escapes));
  return 0;
}

}  // namespace
}  // namespace peltaro::bench

int main(int argc, char** argv) {
  try {
    return peltaro::bench::run(peltaro::bench::parseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "peltaro_bench: %s\n", error.what());
    return 1;
  }
}
