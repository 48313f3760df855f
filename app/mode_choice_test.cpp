/*
 * Checks how command lines map to a mode or an information request, mostly through tables of
 * cases. The mode table hands tails straight to selectMode, while the information table builds
 * argument vectors and passes them through commandTail first, so joining and cutting are tested
 * together with the exact match.
 */
#include "app/mode_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace peltaro {
namespace {

TEST(ModeChoice, OnlyTheWordConfigSelectsTheDialogue) {
  // The last case needs its length of 8, six letters, the zero and the X; a plain literal would
  // end at the zero and never reach the cut.
  struct Case {
    std::string_view tail;
    ProgramMode mode;
  } cases[] = {
      {"", ProgramMode::Update},
      {"config", ProgramMode::Configure},
      {"CoNfIg", ProgramMode::Configure},
      {"   CONFIG", ProgramMode::Configure},
      {"CONFIG ", ProgramMode::Update},
      {"CONFIG X", ProgramMode::Update},
      {"/CONFIG", ProgramMode::Update},
      {"\tCONFIG", ProgramMode::Update},
      {"CONFIGURE", ProgramMode::Update},
      {"CONFIG\rrest", ProgramMode::Configure},
      {std::string_view("CONFIG\0X", 8), ProgramMode::Configure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail));
    EXPECT_EQ(selectMode(c.tail), c.mode);
  }
}

TEST(ModeChoice, ArgumentsAreJoinedWithSingleBlanks) {
  const char* argv[] = {"peltaro", "CONFIG", "X"};
  EXPECT_EQ(commandTail(3, argv), "CONFIG X");
  EXPECT_EQ(commandTail(1, argv), "");
  // The empty argument yields " config", whose leading blank selectMode skips.
  const char* spaced[] = {"peltaro", "", "config"};
  EXPECT_EQ(selectMode(commandTail(3, spaced)), ProgramMode::Configure);
}

TEST(ModeChoice, OnlyAnExactHelpOrVersionTailAsksForInformation) {
  struct Case {
    std::vector<const char*> arguments;
    InformationRequest request;
  } cases[] = {
      {{"--help"}, InformationRequest::Usage},
      {{"-h"}, InformationRequest::Usage},
      {{"--version"}, InformationRequest::Version},
      // Anything else keeps its meaning: an update run or the dialogue.
      {{}, InformationRequest::None},
      {{"--HELP"}, InformationRequest::None},
      {{"-H"}, InformationRequest::None},
      {{" --help"}, InformationRequest::None},
      {{"--help", "x"}, InformationRequest::None},
      {{"-h", ""}, InformationRequest::None},
      {{"--version\rX"}, InformationRequest::Version},
      {{"-help"}, InformationRequest::None},
      {{"CONFIG"}, InformationRequest::None},
  };
  for (const auto& c : cases) {
    // commandTail starts at index 1, so a name must fill index 0; an empty argument list then
    // gives a count of 1 and an empty tail.
    std::vector<const char*> argv = {"peltaro"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::string tail = commandTail(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(tail);
    EXPECT_EQ(informationRequest(tail), c.request);
  }
  // Only the opening of the usage is pinned, while the version line must match whole, line feed
  // included.
  EXPECT_TRUE(informationText(InformationRequest::Usage).starts_with("Usage: peltaro CONFIG"));
  EXPECT_EQ(informationText(InformationRequest::Version), "peltaro " PELTARO_VERSION "\n");
  EXPECT_EQ(informationText(InformationRequest::None), "");
}

}  // namespace
}  // namespace peltaro
