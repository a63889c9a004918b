#include "edit/MidiSpelling.h"

#include <algorithm>

#include "model/AttributeIds.h"
#include "perform/NoteReading.h"

namespace edit {
namespace {

constexpr int kSemitoneOfLetter[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kAlterOfAccidental[6] = {0, 1, -1, 0, 2, -2};

bool FlatKey(uint32_t key) { return key >= 8 && key <= 14; }

int Mod(int a, int b) { return ((a % b) + b) % b; }

// Letter and alteration that write pitch class `pc` in the key.
struct Choice {
  int letter;
  int alter;
};

Choice Usual(int pc, uint32_t key) {
  for (int l = 0; l < 7; ++l)
    if (Mod(kSemitoneOfLetter[l] + partiva::perform::KeyAlter(key, l), 12) == pc) return {l, partiva::perform::KeyAlter(key, l)};
  for (int l = 0; l < 7; ++l)
    if (kSemitoneOfLetter[l] == pc) return {l, 0};
  if (FlatKey(key)) {
    for (int l = 0; l < 7; ++l)
      if (Mod(kSemitoneOfLetter[l] - 1, 12) == pc) return {l, -1};
  }
  for (int l = 0; l < 7; ++l)
    if (Mod(kSemitoneOfLetter[l] + 1, 12) == pc) return {l, 1};
  return {0, 0};  // not reached: every pitch class has a letter a semitone away
}

// The step and mark of `choice` for MIDI key `nKey`; none off the staff.
std::optional<SpelledNote> Place(int nKey, Choice choice, const SpellingContext& c) {
  if (choice.alter < -2 || choice.alter > 2) return std::nullopt;
  const int octaveAttr = static_cast<int>(c.octave > 64 ? 64 : c.octave);
  const int written = nKey - (octaveAttr - 4) * 12 - choice.alter - kSemitoneOfLetter[choice.letter];
  if (Mod(written, 12) != 0) return std::nullopt;
  const int octave = written / 12 - 1;  // exact: `written` is a whole number of octaves
  // Written octaves 0-9 are the ones every export can write.
  if (octave < 0 || octave > 9) return std::nullopt;
  const int d = 7 * octave + choice.letter;
  const int step = d + 1 + (c.clef == attr::finger::kClefBass ? 12 : 0);
  if (step < 0 || step > 255) return std::nullopt;
  SpelledNote n;
  n.step = static_cast<uint8_t>(step);
  const uint8_t remembered = c.remembered[n.step] <= 5 ? c.remembered[n.step] : 0;
  const int sounds = remembered != 0 ? kAlterOfAccidental[remembered] : partiva::perform::KeyAlter(c.key, choice.letter);
  if (sounds != choice.alter) {
    switch (choice.alter) {
      case 1: n.accidental = 1; break;
      case -1: n.accidental = 2; break;
      case 0: n.accidental = 3; break;
      case 2: n.accidental = 4; break;
      default: n.accidental = 5; break;
    }
  }
  return n;
}

}  // namespace

std::optional<SpelledNote> SpellKey(int nKey, const SpellingContext& context) {
  if (nKey < 0 || nKey > 127) return std::nullopt;
  return Place(nKey, Usual(Mod(nKey, 12), context.key), context);
}

std::optional<std::vector<SpelledNote>> SpellChord(std::vector<uint8_t> keys, const SpellingContext& context) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<SpelledNote> notes;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const int key = *it;
    const Choice usual = Usual(Mod(key, 12), context.key);
    std::optional<SpelledNote> n = Place(key, usual, context);
    if (!n) return std::nullopt;
    auto taken = [&](uint8_t step) {
      return std::any_of(notes.begin(), notes.end(), [step](const SpelledNote& o) { return o.step == step; });
    };
    if (taken(n->step)) {
      // The neighbour letters: one below raised, one above lowered.
      const int below = Mod(usual.letter - 1, 7), above = Mod(usual.letter + 1, 7);
      const int pc = Mod(key, 12);
      std::optional<SpelledNote> other =
          Place(key, {below, Mod(pc - kSemitoneOfLetter[below] + 6, 12) - 6}, context);
      if (!other || taken(other->step))
        other = Place(key, {above, Mod(pc - kSemitoneOfLetter[above] + 6, 12) - 6}, context);
      if (!other || taken(other->step)) continue;  // a step holds one note of a chord
      n = other;
    }
    notes.push_back(*n);
  }
  // Top note first, as a chord's chain stands.
  std::sort(notes.begin(), notes.end(), [](const SpelledNote& a, const SpelledNote& b) { return a.step > b.step; });
  return notes;
}

}  // namespace edit
