// Spelling of played keys: a table of keys, keys, clefs and octave
// attributes against the step and mark written.
#include <gtest/gtest.h>

#include "edit/MidiSpelling.h"
#include "model/AttributeIds.h"

namespace {

using edit::SpellingContext;

struct Case {
  int midi;
  uint32_t key;
  uint32_t clef;
  uint32_t octave;
  int step;        // -1: refused
  int accidental;  // 0 none, 1 sharp, 2 flat, 3 natural
};

constexpr uint32_t T = attr::finger::kClefTreble;
constexpr uint32_t B = attr::finger::kClefBass;

TEST(MidiSpellingTest, KeysInKeySignatures) {
  const Case cases[] = {
      {60, 0, T, 4, 29, 0},   // C4 is treble step 29
      {61, 0, T, 4, 29, 1},   // C sharp in C
      {70, 0, T, 4, 34, 1},   // A sharp in C (sharps in C)
      {66, 1, T, 4, 32, 0},   // F sharp in G: the key has it
      {65, 1, T, 4, 32, 3},   // F in G: natural
      {70, 1, T, 4, 34, 1},   // A sharp in G
      {70, 8, T, 4, 35, 0},   // B flat in F: the key has it
      {71, 8, T, 4, 35, 3},   // B in F: natural
      {61, 8, T, 4, 30, 2},   // D flat in F
      {66, 9, T, 4, 33, 2},   // G flat in B flat
      {71, 13, T, 4, 36, 0},  // C flat in G flat: the key's spelling of B
      {72, 13, T, 4, 36, 3},  // C in G flat: natural
      {65, 6, T, 4, 31, 0},   // E sharp in F sharp major is its F
      {60, 7, T, 4, 28, 0},   // B sharp in C sharp major is its C
      {43, 0, B, 4, 31, 0},   // G2 on the bass clef's step 31
      {48, 0, B, 4, 34, 0},   // C3
      {48, 0, T, 3, 29, 0},   // octave attribute 3: C3 is written as C4
      {84, 0, T, 5, 36, 0},   // octave attribute 5: C6 written as C5
      {12, 0, T, 4, 1, 0},    // C0: the lowest written octave
      {12, 0, B, 4, 13, 0},
      {11, 0, T, 4, -1, 0},   // B-1 is written below octave 0: refused
      {10, 8, T, 4, -1, 0},
      {5, 0, T, 4, -1, 0},
      {127, 0, T, 4, 68, 0},  // G9
      {108, 0, T, 2, -1, 0},  // octave attribute 2 would write C8 as C10: refused
      {127, 0, T, 0, -1, 0},  // octave attribute 0 writes it four octaves up, beyond octave 9
      {83, 0, T, 0, 70, 0},   // B5 sounds as written B9 at octave attribute 0
      {-1, 0, T, 4, -1, 0},
      {128, 0, T, 4, -1, 0},
  };
  for (const Case& c : cases) {
    SpellingContext ctx;
    ctx.key = c.key;
    ctx.clef = c.clef;
    ctx.octave = c.octave;
    const auto n = edit::SpellKey(c.midi, ctx);
    if (c.step < 0) {
      EXPECT_FALSE(n.has_value()) << c.midi << " key " << c.key;
      continue;
    }
    ASSERT_TRUE(n.has_value()) << c.midi << " key " << c.key;
    EXPECT_EQ(n->step, c.step) << c.midi << " key " << c.key;
    EXPECT_EQ(n->accidental, c.accidental) << c.midi << " key " << c.key;
  }
}

TEST(MidiSpellingTest, RememberedAccidentalsDecideTheMark) {
  SpellingContext ctx;  // C major
  ctx.remembered[32] = 1;  // F sharp earlier in the measure
  auto n = edit::SpellKey(65, ctx);  // F
  ASSERT_TRUE(n);
  EXPECT_EQ(n->accidental, 3);  // natural, or it would sound sharp
  n = edit::SpellKey(66, ctx);  // F sharp again: no mark needed
  ASSERT_TRUE(n);
  EXPECT_EQ(n->accidental, 0);
  ctx.key = 1;               // G major, with a natural remembered on F
  ctx.remembered[32] = 3;
  n = edit::SpellKey(66, ctx);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->accidental, 1);  // the key's sharp must be written again
}

TEST(MidiSpellingTest, ChordsPutEachKeyOnItsOwnStep) {
  SpellingContext ctx;
  auto chord = edit::SpellChord({65, 66, 60}, ctx);  // C, F, F sharp
  ASSERT_TRUE(chord);
  ASSERT_EQ(chord->size(), 3u);
  // Top first: F sharp keeps F's step, so F is written as E sharp below it.
  EXPECT_EQ((*chord)[0].step, 32);
  EXPECT_EQ((*chord)[0].accidental, 1);
  EXPECT_EQ((*chord)[1].step, 31);
  EXPECT_EQ((*chord)[1].accidental, 1);
  EXPECT_EQ((*chord)[2].step, 29);
  EXPECT_EQ((*chord)[2].accidental, 0);
  // A chord's notes remember nothing of each other: their steps differ.
  chord = edit::SpellChord({62, 63, 64}, ctx);  // D, D sharp, E
  ASSERT_TRUE(chord);
  ASSERT_EQ(chord->size(), 3u);
  EXPECT_EQ((*chord)[0].step, 31);  // E
  EXPECT_EQ((*chord)[1].step, 30);  // D sharp
  EXPECT_EQ((*chord)[1].accidental, 1);
  EXPECT_EQ((*chord)[2].step, 29);  // D, with both its neighbours' steps taken: C double sharp
  EXPECT_EQ((*chord)[2].accidental, 4);

  // A key beyond the staff refuses the whole chord.
  EXPECT_FALSE(edit::SpellChord({60, 3}, ctx).has_value());
}

}  // namespace
