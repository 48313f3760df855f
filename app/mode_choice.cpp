/*
 * Joins the program's arguments into one string and sorts it, by exact comparison, into a question
 * about the program or a mode. No state is kept: informationRequest and selectMode each read the
 * tail on their own. A help or version tail comes out of selectMode as Update, so a caller must
 * ask informationRequest first.
 */
#include "app/mode_choice.h"

#include "app/upper_case.h"

namespace peltaro {
namespace {

// PELTARO_VERSION comes from the project's version in the top-level CMakeLists.
constexpr std::string_view kVersionText = "peltaro " PELTARO_VERSION "\n";

constexpr std::string_view kUsageText =
    "Usage: peltaro CONFIG     ask for the guest's settings and write PELTARO.CFG\n"
    "       peltaro            reset the guest's record as PELTARO.CFG says\n"
    "       peltaro --help | -h | --version\n"
    "\n"
    "CONFIG (any letter case) shows a form on the terminal that asks for the\n"
    "location of the host's user file (USERS.DAT), the guest's real name, time\n"
    "left, credits and password; confirmed, they are written to PELTARO.CFG in\n"
    "the current directory. Ctrl-C, then any key, leaves the form unsaved.\n"
    "\n"
    "Any other command line reads PELTARO.CFG from the current directory, finds\n"
    "the guest's record in the user file it names and rewrites that record in\n"
    "place; the output ends with \"All done!!!!\" exactly when it succeeded.\n"
    "The exit code is 0 either way.\n"
    "\n"
    "The manual: man peltaro\n";

}  // namespace

std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    // An empty argument still gets its blank: "-h" followed by "" gives "-h ", which no longer
    // matches "-h".
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // Cutting after the join lets a carriage return in one argument drop all later ones too.
  const auto end = tail.find('\r');
  return end == std::string::npos ? tail : tail.substr(0, end);
}

InformationRequest informationRequest(std::string_view tail) {
  if (tail == "--help" || tail == "-h") return InformationRequest::Usage;
  if (tail == "--version") return InformationRequest::Version;
  return InformationRequest::None;
}

std::string_view informationText(InformationRequest request) {
  switch (request) {
    case InformationRequest::Usage:
      return kUsageText;
    case InformationRequest::Version:
      return kVersionText;
    case InformationRequest::None:
      break;
  }
  return "";
}

ProgramMode selectMode(std::string_view tail) {
  // The explicit length 2 keeps the zero in the search set; without it the view would end before
  // the zero.
  const auto end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) tail = tail.substr(0, end);
  // Only blanks are skipped; a tab stays part of the word.
  const auto start = tail.find_first_not_of(' ');
  // With no word, start is npos, and substr would throw std::out_of_range.
  const std::string_view word = start == std::string_view::npos ? "" : tail.substr(start);
  return upperCase(word) == "CONFIG" ? ProgramMode::Configure : ProgramMode::Update;
}

}  // namespace peltaro
