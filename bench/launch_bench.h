#pragma once

#include <string>

#include "bench/guest_fixture.h"
#include "bench/measure.h"

namespace peltaro::bench {

/// Median times, in seconds, of the update run with its output redirected and
/// on a terminal that never answers.
struct SilentTerminalFigures {
  double redirected = 0;
  double silentTerminal = 0;
  int rounds = 0;
};

/// Times, in seconds, of the update run in a directory without a settings
/// file (it shows the settings-file screen and ends), of `--version` and of
/// /bin/true, all started the same way, and their ratios round by round.
struct StartUpFigures {
  Spread program;
  Spread version;
  Spread trueProgram;
  Spread programToTrue;
  Spread versionToTrue;
  int runs = 0;
};

/// Times the update run over `fixture` redirected and on a silent
/// pseudo-terminal, alternately, `rounds` rounds after an untimed one. Throws
/// std::runtime_error when a run does not reset the guest.
SilentTerminalFigures measureSilentTerminal(const GuestFixture& fixture, const std::string& binary,
                                            int rounds);

/// Times `runs` starts of each, alternately, after an untimed one of each.
StartUpFigures measureStartUp(const std::string& binary, int runs);

}  // namespace peltaro::bench
