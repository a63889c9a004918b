// Reading free MML text: the generator's change commands and what is skipped.
#include "perform/FreeMml.h"

#include <gtest/gtest.h>

namespace {

using partiva::perform::FreeMmlCommand;
using partiva::perform::ReadFreeMml;

// A delay after the colon is a note length in ticks of 480 to the quarter, and a dot adds half:
// ":16." is 120 + 60 = 180. A bad value or delay drops its whole command, as in V100:3, but a
// command already complete is kept and only the rest is skipped: V80x gives V80 and "x".
TEST(FreeMml, CommandsDelaysAndSkippedWords) {
  struct Case {
    const char* text;
    std::vector<std::tuple<char, int, int, unsigned>> commands;  // letter, value, variation, delay
    std::vector<std::string> skipped;
  } cases[] = {
      {"V100:16.", {{'V', 100, 0, 180}}, {}},
      {"P41", {{'P', 41, 0, 0}}, {}},
      {"P41/3V90", {{'P', 41, 3, 0}, {'V', 90, 0, 0}}, {}},
      {"  S+5 S-64\tS0:1 ", {{'S', 5, 0, 0}, {'S', -64, 0, 0}, {'S', 0, 0, 1920}}, {}},
      {"R40:4 W1:64 Q2:2. v7:8", {{'R', 40, 0, 480}, {'W', 1, 0, 30}, {'Q', 2, 0, 1440}, {'v', 7, 0, 240}}, {}},
      {"V-3 V100:3 P41:4", {{'P', 41, 0, 0}}, {"V-3", "V100:3", ":4"}},  // P takes no delay
      {"t120 o5cde V80 r4", {{'V', 80, 0, 0}}, {"t120", "o5cde", "r4"}},
      {"V80x R1", {{'V', 80, 0, 0}, {'R', 1, 0, 0}}, {"x"}},
      {"V1234567890", {}, {"V1234567890"}},
      {"%140 V80%90:4.", {{'%', 140, 0, 0}, {'V', 80, 0, 0}, {'%', 90, 0, 720}}, {}},
      {"%0 % %-5 %60/2", {{'%', 60, 0, 0}}, {"%0", "%", "%-5", "/2"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<FreeMmlCommand> cmds;
    std::vector<std::string> skipped;
    ReadFreeMml(c.text, cmds, skipped);
    // Tuples compare field by field and in order, and gtest can print them when a case fails.
    std::vector<std::tuple<char, int, int, unsigned>> got;
    for (const FreeMmlCommand& m : cmds) got.emplace_back(m.letter, m.value, m.variation, m.delayTicks);
    EXPECT_EQ(got, c.commands) << c.text;
    EXPECT_EQ(skipped, c.skipped) << c.text;
  }
}

}  // namespace
