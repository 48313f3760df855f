#include "app/mode_choice.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

TEST(ModeChoice, OnlyTheWordConfigSelectsTheDialogue) {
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
  const char* spaced[] = {"peltaro", "", "config"};
  EXPECT_EQ(selectMode(commandTail(3, spaced)), ProgramMode::Configure);
}

TEST(ModeChoice, UpperCaseChangesOnlyLetters) {
  EXPECT_EQ(upperCase("guest user \x81z{"), "GUEST USER \x81Z{");
}

}  // namespace
}  // namespace peltaro
