#pragma once
// The free MML text of an object, read for the performance. Only the
// generator's own change commands are played:
//
//   P<program>[/<variation>]   instrument (program 1-128, variation = bank)
//   V<n>  S<n>  R<n>  W<n>  Q<n>  v<n>, each with an optional delay
//         ":<length>[.]" (length 1 2 4 8 16 32 64, the dot adds half)
//   %<n>  the tempo (quarter notes a minute, as the score's tempo line
//         writes it; not 0), with the same optional delay
//
// S takes a sign ("S+15", "S-20"); values are clamped to their ranges when
// played. Commands may stand side by side ("V100R40") or apart. Anything
// else — notes, loops, any other command — is skipped: the rest of that
// word (up to the next space) is reported as skipped text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace partiva::perform {

struct FreeMmlCommand {
  char letter = 0;          // one of P V S R W Q v %
  int32_t value = 0;
  int32_t variation = 0;    // P only
  uint32_t delayTicks = 0;  // not for P
};

// Appends the commands of `text` to `commands` and every skipped piece to
// `skipped`.
// The tempo command's letter.
constexpr char kTempoLetter = '%';

void ReadFreeMml(std::string_view text, std::vector<FreeMmlCommand>& commands, std::vector<std::string>& skipped);

}  // namespace partiva::perform
