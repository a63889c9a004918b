/*
 * Scans a text once from left to right, sorting it into change commands and skipped words.
 * ReadFreeMml tries ReadCommand wherever a command could start, and that reads its digits through
 * ReadNumber. Both helpers move the caller's position only on success, so after a failed try the
 * word is skipped from its first unread character.
 */
#include "perform/FreeMml.h"

#include "perform/NoteReading.h"

namespace partiva::perform {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCommandLetter(char c) {
  return c == 'P' || c == 'V' || c == 'S' || c == 'R' || c == 'W' || c == 'Q' || c == 'v' ||
         c == kTempoLetter;
}

// Reads decimal digits at `p` (at most 9, so no overflow); false without any.
bool ReadNumber(std::string_view s, size_t& p, int32_t& value) {
  size_t q = p;
  int32_t v = 0;
  while (q < s.size() && IsDigit(s[q]) && q - p < 9) v = v * 10 + (s[q++] - '0');
  // A tenth digit refuses the whole number rather than splitting it: 1234567890 fails, and is not
  // read as 123456789 with a 0 left over.
  if (q == p || (q < s.size() && IsDigit(s[q]))) return false;
  p = q;
  value = v;
  return true;
}

// One command at `p`; false (p unchanged) when the text there is not one.
bool ReadCommand(std::string_view s, size_t& p, FreeMmlCommand& cmd) {
  size_t q = p;
  cmd = {};
  cmd.letter = s[q++];
  bool bNegative = false;
  if (q < s.size() && (s[q] == '+' || s[q] == '-')) {
    if (cmd.letter != 'S') return false;
    bNegative = s[q++] == '-';
  }
  if (!ReadNumber(s, q, cmd.value)) return false;
  if (bNegative) cmd.value = -cmd.value;
  if (cmd.letter == kTempoLetter && cmd.value == 0) return false;  // no tempo
  if (cmd.letter == 'P') {
    if (q < s.size() && s[q] == '/') {
      ++q;
      if (!ReadNumber(s, q, cmd.variation)) return false;
    }
  } else if (q < s.size() && s[q] == ':') {
    ++q;
    int32_t len = 0;
    if (!ReadNumber(s, q, len)) return false;
    uint8_t code = 0;
    // Code c means length 2^(c-1): 8 gives code 4, while 3 or 128 match nothing, leave code 0 and
    // refuse the command.
    for (uint8_t c = 1; c <= 7; ++c)
      if (len == (1 << (c - 1))) code = c;
    if (code == 0) return false;
    const bool bDot = q < s.size() && s[q] == '.';
    if (bDot) ++q;
    cmd.delayTicks = LengthTicks(code, bDot);
  }
  p = q;
  return true;
}

}  // namespace

void ReadFreeMml(std::string_view text, std::vector<FreeMmlCommand>& commands, std::vector<std::string>& skipped) {
  size_t p = 0;
  while (p < text.size()) {
    if (IsSpace(text[p])) {
      ++p;
      continue;
    }
    FreeMmlCommand cmd;
    if (IsCommandLetter(text[p]) && ReadCommand(text, p, cmd)) {
      commands.push_back(cmd);
      continue;
    }
    // Commands later in the same word go with it: "V100x5R40 Q8" gives V100, skips "x5R40", then
    // reads Q8.
    const size_t start = p;
    while (p < text.size() && !IsSpace(text[p])) ++p;
    skipped.emplace_back(text.substr(start, p - start));
  }
}

}  // namespace partiva::perform
