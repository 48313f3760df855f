// The key decoder over arbitrary terminal bytes that arrive in pieces at
// arbitrary moments. Bytes whose pieces follow each other within the escape
// timeout belong together, so however they are cut they must read as the
// same bytes fed at once; a gap of the timeout or more ends such a group.
// Some pieces are long runs of one byte, so that sequences which never end
// (ESC [ and parameter bytes without a final) come up; the decoder must keep
// fewer than a key's longest sequence once it has nothing more to give.
// Others are control strings as terminals send them (OSC, DCS, SOS, PM, APC
// with a terminator or none), so that the dropping of strings, their bound
// and their stalls come up too.
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/key.h"
#include "fuzz/fuzz_input.h"
#include "terminal/key_decoder.h"

namespace {

using peltaro::fuzz::require;
using peltaro::key_table::kFlavours;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The largest scan code the decoder gives: Alt+F12.
constexpr std::uint8_t kLargestScanCode = 140;
// Pieces are 1 to this many bytes long, or runs of one byte of 1 to 509
// bytes (kRunStep times 0-127, plus one).
constexpr std::size_t kLongestPiece = 16;
constexpr std::size_t kRunStep = 4;
// Gaps run from 0 to just under twice the timeout, so both sides of it come up.
constexpr int kGapRange = 2 * static_cast<int>(peltaro::kEscapeTimeout.count());
// Shape bytes from here to 0x7F make a control string piece.
constexpr std::uint8_t kFirstStringShape = 0x70;
constexpr std::string_view kStringIntroducers[] = {"\x1b]", "\x1bP", "\x1bX", "\x1b^", "\x1b_"};
// ST, its 8-bit form alone and as UTF-8, BEL (OSC's), and none.
constexpr std::string_view kStringTerminators[] = {"\x1b\\", "\x9c", "\xc2\x9c", "\a", ""};

struct Piece {
  std::string bytes;
  milliseconds gap;  // since the piece before
};

struct Setup {
  const peltaro::KeyFlavour* flavour;
  bool expectingReport;
};

void checkEvent(const peltaro::KeyEvent& event, const Setup& setup) {
  if (const auto* key = std::get_if<peltaro::Key>(&event)) {
    switch (key->kind) {
      case peltaro::Key::Kind::Character:
        require(key->code != 0, "a character key is never byte 0");
        break;
      case peltaro::Key::Kind::Extended:
        require(key->code != 0 && key->code <= kLargestScanCode, "a scan code is a PC key's");
        break;
      case peltaro::Key::Kind::Break:
      case peltaro::Key::Kind::Other:
        require(key->code == 0, "a key without a code carries none");
        break;
    }
  } else if (const auto* report = std::get_if<peltaro::CursorReport>(&event)) {
    require(setup.expectingReport, "a cursor report only while one is awaited");
    require(report->row >= 1 && report->column >= 1, "a cursor report counts from 1");
  }
}

peltaro::KeyDecoder makeDecoder(const Setup& setup) {
  peltaro::KeyDecoder decoder(*setup.flavour);
  decoder.expectCursorReport(setup.expectingReport);
  return decoder;
}

// Takes every event due at `now`. A caller waits as long as timeUntilDue
// says, so once next() has nothing it must not say "at once".
void drain(peltaro::KeyDecoder& decoder, Clock::time_point now, const Setup& setup,
           std::vector<peltaro::KeyEvent>& events) {
  while (std::optional<peltaro::KeyEvent> event = decoder.next(now)) {
    checkEvent(*event, setup);
    events.push_back(*event);
  }
  const std::optional<milliseconds> due = decoder.timeUntilDue(now);
  require(!due || *due > milliseconds{0}, "nothing is due at once when next() gives nothing");
  require(decoder.pendingBytes() < peltaro::kLongestKeySequence,
          "no more than one unfinished sequence is kept");
}

// The whole run ends with the timeout passed since the last byte: by then
// every byte has become an event or been dropped.
void finish(peltaro::KeyDecoder& decoder, Clock::time_point last, const Setup& setup,
            std::vector<peltaro::KeyEvent>& events) {
  drain(decoder, last + peltaro::kEscapeTimeout, setup, events);
  require(!decoder.timeUntilDue(last + peltaro::kEscapeTimeout), "nothing pending after timeout");
}

enum class Polling { EveryPiece, AtEnd };

std::vector<peltaro::KeyEvent> feedPieces(const std::vector<Piece>& pieces, const Setup& setup,
                                          Polling polling) {
  peltaro::KeyDecoder decoder = makeDecoder(setup);
  std::vector<peltaro::KeyEvent> events;
  Clock::time_point now{std::chrono::hours(1)};
  for (const Piece& piece : pieces) {
    now += piece.gap;
    if (polling == Polling::EveryPiece) drain(decoder, now, setup, events);
    decoder.feed(piece.bytes, now);
    if (polling == Polling::EveryPiece) drain(decoder, now, setup, events);
  }
  finish(decoder, now, setup, events);
  return events;
}

// What the pieces should read as: each group of pieces that came within the
// timeout of each other, fed at once to a decoder of its own.
std::vector<peltaro::KeyEvent> feedGroups(const std::vector<Piece>& pieces, const Setup& setup) {
  std::vector<peltaro::KeyEvent> events;
  std::size_t first = 0;
  while (first < pieces.size()) {
    std::string group = pieces[first].bytes;
    std::size_t end = first + 1;
    for (; end < pieces.size() && pieces[end].gap < peltaro::kEscapeTimeout; ++end) {
      group += pieces[end].bytes;
    }
    peltaro::KeyDecoder decoder = makeDecoder(setup);
    const Clock::time_point now{std::chrono::hours(1)};
    decoder.feed(group, now);
    drain(decoder, now, setup, events);
    finish(decoder, now, setup, events);
    first = end;
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peltaro::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.byte();
  // Bit 1: a cursor report awaited; the other bits, bit 0 lowest: the flavour.
  const std::size_t flavour = ((flags & 1u) | ((flags >> 1) & ~1u)) % std::size(kFlavours);
  const Setup setup{kFlavours[flavour], (flags & 2) != 0};
  std::vector<Piece> pieces;
  while (!input.empty()) {
    // The shape byte: below 0x80 a piece of its own bytes, from 0x80 a run.
    const std::uint8_t shape = input.byte();
    const milliseconds gap{input.byte() % kGapRange};
    if (shape >= 0x80) {
      const std::size_t length = (shape & 0x7Fu) * kRunStep + 1;
      if (input.empty()) break;
      pieces.push_back({std::string(length, static_cast<char>(input.byte())), gap});
      continue;
    }
    if (shape >= kFirstStringShape) {
      // A control string: introducer and terminator chosen by one byte, the
      // body from the input.
      const std::uint8_t kinds = input.byte();
      const std::string_view body = input.bytes(shape % kLongestPiece);
      pieces.push_back({std::string(kStringIntroducers[kinds % std::size(kStringIntroducers)]) +
                            std::string(body) +
                            std::string(kStringTerminators[kinds / std::size(kStringIntroducers) %
                                                           std::size(kStringTerminators)]),
                        gap});
      continue;
    }
    const std::string_view bytes = input.bytes(shape % kLongestPiece + 1);
    if (bytes.empty()) break;
    pieces.push_back({std::string(bytes), gap});
  }

  const std::vector<peltaro::KeyEvent> expected = feedGroups(pieces, setup);
  require(feedPieces(pieces, setup, Polling::EveryPiece) == expected,
          "pieces polled as they come read as their groups fed at once");
  require(feedPieces(pieces, setup, Polling::AtEnd) == expected,
          "pieces polled only at the end read as their groups fed at once");
  return 0;
}
