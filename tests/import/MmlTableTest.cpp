// Small hand-written MML texts: each construct of the grammar read into the
// score it stands for, and each error found where it is, with what was read
// before it kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MmlTestSupport.h"
#include "mml/GenerateJob.h"
#include "mml/PlayerFileText.h"

using namespace partiva;
using import::MmlError;

namespace {

struct Imported {
  std::unique_ptr<COrviDTMDoc> doc = test::NewDocument();
  import::MmlImportResult result;
};

Imported Read(const std::string& text) {
  Imported i;
  i.result = import::ReadMml(text, *i.doc);
  return i;
}

// Finger A0 as the MML carries it, after its clef and octave.
std::string A0(const Imported& i) {
  const COrviFinger& f = i.doc->m_Members[0].GetFinger(0);
  return "?" + std::to_string(f.GetAttrValue(attr::finger::kClef)) + " o" +
         std::to_string(f.GetAttrValue(attr::finger::kOctave)) + "\n" + mmltest::Describe(f, false);
}

struct Case {
  const char* name;
  std::string text;
  std::string a0;  // expected A0
};

// Notes start from step 30 (octave index 4): "<d" is step 36 (C5), which
// keeps them on the treble staff at octave 4.
TEST(MmlTable, EachConstructGivesItsObjects) {
  const std::vector<Case> cases = {
      {"letters and lengths", "#A0  <d1 r2 m4 f8 s16 l32 c64 d0\r\n",
       "?0 o4\nN1[ 36a0 ]\nN2[ 37a0 ]\nN3[ 38a0 ]\nN4[ 39a0 ]\nN5[ 40a0 ]\nN6[ 41a0 ]\nN7[ 42a0 ]\nN0[ 36a0 ]\n"},
      {"octave shifts up and down", "#A0  <d4 <<m4 >>>s4 >d4\r\n",
       "?0 o4\nN3[ 36a0 ]\nN3[ 52a0 ]\nN3[ 33a0 ]\nN3[ 22a0 ]\n"},
      {"dots", "#A0  <d4. _8.\r\n", "?0 o4\nN3.[ 36a0 ]\n_4.\n"},
      {"accidentals", "#A0  <d+4 r-4 m=4 f++4 s--4\r\n",
       "?0 o4\nN3[ 36a1 ]\nN3[ 37a2 ]\nN3[ 38a3 ]\nN3[ 39a4 ]\nN3[ 40a5 ]\n"},
      // The remembered mark is written again on every later note of that
      // step in the measure; only the first carries it. A plain letter
      // there sounds as the key has it and takes a natural.
      {"accidental memory", "#A0  <d+4 d+4 d4 m4 \x84\xAB d+4 d4\r\n",
       "?0 o4\nN3[ 36a1 ]\nN3[ 36a0 ]\nN3[ 36a3 ]\nN3[ 38a0 ]\n|\nN3[ 36a1 ]\nN3[ 36a3 ]\n"},
      {"chord, top note first", "#A0  [<sm>c]8 d4\r\n", "?0 o4\nN4[ 40a0 38a0 35a0 ]\nN3[ 29a0 ]\n"},
      {"tuplet takes its length after the bracket", "#A0  (<drm)4 (fs)2.\r\n",
       "?0 o4\nT3( 36a0 37a0 38a0 )\nT2.( 39a0 40a0 )\n"},
      {"rest", "#A0  _1 _64 <d4\r\n", "?0 o4\n_1\n_7\nN3[ 36a0 ]\n"},
      {"tie", "#A0  <d4 & d4 [dm]2 & d4\r\n", "?0 o4\nN3~[ 36a0 ]\nN3[ 36a0 ]\nN2~[ 36a0 38a0 ]\nN3[ 36a0 ]\n"},
      {"staccato grades", "#A0  <d4/... d4/.. d4/. d4/ d4//. d4// d4///. d4/// d4//// d4./.\r\n",
       "?0 o4\nN3[ 36a0 ] @{ stacc1 }\nN3[ 36a0 ] @{ stacc2 }\nN3[ 36a0 ] @{ stacc3 }\nN3[ 36a0 ] @{ stacc4 }\n"
       "N3[ 36a0 ] @{ stacc5 }\nN3[ 36a0 ] @{ stacc6 }\nN3[ 36a0 ] @{ stacc7 }\nN3[ 36a0 ] @{ stacc8 }\n"
       "N3[ 36a0 ] @{ stacc9 }\nN3.[ 36a0 ] @{ stacc3 }\n"},
      // Arpeggio: the shift's delay and a space after a chord; shift 0 is
      // the second space alone.
      {"arpeggio", "#A0  [<dm]4:16  [dm]4:2.  [dm]4:.  [dm]4  [dm]4 d4// [dm]4//:8  & d4\r\n",
       "?0 o4\nN3[ 36a0 38a0 ] @{ arp5 }\nN3[ 36a0 38a0 ] @{ arp9 }\nN3[ 36a0 38a0 ] @{ arp15 }\n"
       "N3[ 36a0 38a0 ] @{ arp0 }\nN3[ 36a0 38a0 ]\nN3[ 36a0 ] @{ stacc6 }\nN3~[ 36a0 38a0 ] @{ stacc6 arp4 }\n"
       "N3[ 36a0 ]\n"},
      {"@ group with every command and delays",
       "#A0  @V100:16 P41/3 S+15:2. S-20 R40:1 W5:64. Q0 v90:. <d4\r\n",
       "?0 o4\nN3[ 36a0 ] @{ 2:100/5 1:41/3 3:15/9 3:4294967276/0 4:40/1 5:5/14 6:0/0 20:90/15 }\n"},
      {"@ with nothing after it", "#A0  @<d4 @_4\r\n", "?0 o4\nN3[ 36a0 ] @{ }\n_3 @{ }\n"},
      {"group inside a tuplet", "#A0  (<d@V1 r@t120 m)4\r\n",
       "?0 o4\nT3( 36a0 37a0 @{ 2:1/0 } 38a0 @{ \"t120\" } )\n"},
      {"bar attributes end their measure", "#A0  <d4 @V10 \x84\xAB r4\r\n", "?0 o4\nN3[ 36a0 ]\n| @{ 2:10/0 }\nN3[ 37a0 ]\n"},
      {"measures go on across lines", "#A0  <d4\r\n#B0  <d4\r\n#A0  r4 \x84\xAB m4\r\n",
       "?0 o4\nN3[ 36a0 ]\n|\nN3[ 37a0 ]\n|\nN3[ 38a0 ]\n"},
      // The generator leaves out a leading bar's empty measure: a first
      // measure of one space stands for it.
      {"first measure of one space", "#A0  \x84\xAB <d4\r\n", "?0 o4\n|\n|\nN3[ 36a0 ]\n"},
      {"empty first measure", "#A0 \x84\xAB<d4\r\n", "?0 o4\n|\nN3[ 36a0 ]\n"},
      // Unknown text: free MML text on the next object, byte for byte;
      // neighbouring words are one text.
      {"free text in a group", "#A0  @t120  y5 V1 k <d4\r\n", "?0 o4\nN3[ 36a0 ] @{ \"t120  y5\" 2:1/0 \"k\" }\n"},
      {"free text between objects", "#A0  <d4 q9\tT96 r4 \x83\x5C\x84x\r\n",
       "?0 o4\nN3[ 36a0 ]\nN3[ 37a0 ] @{ \"q9\tT96\" }\n| @{ \"\x83\x5C\x84x\" }\n"},
      {"free text after the last object goes on a bar", "#A0  <d4 t90\r\n", "?0 o4\nN3[ 36a0 ]\n| @{ \"t90\" }\n"},
  };
  for (const Case& c : cases) {
    const Imported i = Read(c.text);
    EXPECT_TRUE(i.result.ok()) << c.name << ": " << import::MmlErrorText(i.result.error) << " at "
                               << i.result.errorColumn;
    EXPECT_EQ(A0(i), c.a0) << c.name;
  }
}

TEST(MmlTable, RememberedMarkTakesTheKeysAlteration) {
  // G major: a plain f after f= is F sharp again.
  const Imported i = Read("#A0  \\+ @ o4 ?0 v100\r\n#A0  <f=4 f4 f4\r\n");
  ASSERT_TRUE(i.result.ok());
  EXPECT_EQ(A0(i), "?0 o4\nN3[ 39a3 ]\nN3[ 39a1 ]\nN3[ 39a0 ]\n");
}

TEST(MmlTable, SetupLinesGiveMemberAndFinger) {
  const Imported i = Read(
      "#A0  \\--- @ P41 V100 S-20 o4 ?0 v90\r\n#A3  o4 ?0 v7\r\n#B1  \\+++++++ @ S+64 o4 ?0 v100\r\n#C0  \\ @ o4 ?0 v1\r\n"
      "\r\n#A0  <d4\r\n#A3  <d4\r\n#B1  <d4\r\n#C0  _4\r\n");
  ASSERT_TRUE(i.result.ok()) << import::MmlErrorText(i.result.error);
  const COrviMember& a = i.doc->m_Members[0];
  EXPECT_EQ(a.GetAttrValue(attr::member::kKey), 10u);
  EXPECT_EQ(a.GetAttrValue(attr::member::kInstrument), 41u);
  EXPECT_EQ(a.GetAttrValue(attr::member::kVolume), 100u);
  EXPECT_EQ(static_cast<int32_t>(a.GetAttrValue(attr::member::kStereo)), -20);
  EXPECT_EQ(a.GetFinger(0).GetAttrValue(attr::finger::kDynamics), 90u);
  EXPECT_EQ(a.GetFinger(3).GetAttrValue(attr::finger::kDynamics), 7u);
  const COrviMember& b = i.doc->m_Members[1];
  EXPECT_EQ(b.GetAttrValue(attr::member::kKey), 7u);
  EXPECT_EQ(b.GetAttrValue(attr::member::kInstrument), 1u);
  EXPECT_EQ(b.GetAttrValue(attr::member::kVolume), 127u);
  EXPECT_EQ(b.GetAttrValue(attr::member::kStereo), 64u);
  // A bare "\" is a key the generator writes without a run.
  EXPECT_EQ(i.doc->m_Members[2].GetAttrValue(attr::member::kKey), 15u);
  EXPECT_EQ(mml::GetMemberCommands(15, 1, 127, 0), " \\ @");
  EXPECT_EQ(i.result.fingers.size(), 4u);
}

// The MML carries sounding pitches: the clef and octave the text set up are
// replaced by the staff the notes call for, sounding as before.
TEST(MmlTable, StaffIsChosenFromTheSoundingNotes) {
  struct StaffCase {
    const char* setup;
    const char* notes;
    uint32_t clef, octave;
    std::string a0;
  };
  const std::vector<StaffCase> cases = {
      // C5 D5 E5 in treble.
      {"o4 ?0", "<d4 r4 m4", 0, 4, "N3[ 36a0 ]\nN3[ 37a0 ]\nN3[ 38a0 ]\n"},
      // The same notes written at octave 3 sound an octave lower: C4 D4 E4,
      // mostly below the treble staff, go to the bass clef (C4 is step 41).
      {"o3 ?0", "<d4 r4 m4", 6, 4, "N3[ 41a0 ]\nN3[ 42a0 ]\nN3[ 43a0 ]\n"},
      // Bass clef text: "m" at octave index 4 is step 31, G2, the bass
      // staff's bottom line.
      {"o4 ?6", "m4 s4 c4", 6, 4, "N3[ 31a0 ]\nN3[ 33a0 ]\nN3[ 35a0 ]\n"},
      // Far above the treble staff: the octave attribute that brings the
      // notes onto it, up to the highest there is.
      {"o6 ?0", "<<<d4", 0, 8, "N3[ 36a0 ]\n"},
      {"o8 ?0", "<<d4 d4", 0, 8, "N3[ 43a0 ]\nN3[ 43a0 ]\n"},
      // Very low notes: the bass clef, and the octave attribute that puts
      // them on its staff (here the text's own).
      {"o1 ?6", "<d4 r4", 6, 1, "N3[ 36a0 ]\nN3[ 37a0 ]\n"},
      {"o2 ?6", "<d4 r4", 6, 2, "N3[ 36a0 ]\nN3[ 37a0 ]\n"},
      // Treble text two octaves down: on the bass staff at octave 4.
      {"o2 ?0", "<d4 r4", 6, 4, "N3[ 34a0 ]\nN3[ 35a0 ]\n"},
      // Mostly below the treble staff, but in the bass clef the jump from
      // C9 down to D4 would be six octaves, more than the MML can shift:
      // the text's own staff stays.
      {"o4 ?0", "d4 <<<<<c4 >>>>>d4 d4 d4", 0, 4, "N3[ 29a0 ]\nN3[ 70a0 ]\nN3[ 29a0 ]\nN3[ 29a0 ]\nN3[ 29a0 ]\n"},
      // No notes: the text's own set-up stays.
      {"o2 ?6", "_4", 6, 2, "_3\n"},
  };
  for (const StaffCase& c : cases) {
    const Imported i = Read(std::string("#A0  ") + c.setup + " v100\r\n#A0  " + c.notes + "\r\n");
    ASSERT_TRUE(i.result.ok()) << c.setup;
    EXPECT_EQ(A0(i), "?" + std::to_string(c.clef) + " o" + std::to_string(c.octave) + "\n" + c.a0)
        << c.setup << " " << c.notes;
  }
}

TEST(MmlTable, ChooseStaffByTheMiddleNote) {
  using import::ChooseStaff;
  struct C {
    std::vector<int> steps;
    uint32_t clef, octave;
  };
  const std::vector<C> cases = {
      {{}, 0, 4},
      {{31}, 0, 4},              // E4, the treble bottom line
      {{30}, 6, 4},              // D4: below the treble staff
      {{30, 31}, 0, 4},          // one of two below: not mostly
      {{29, 30, 36}, 6, 4},      // two of three below
      {{43}, 0, 4},              // two ledger lines above
      {{44}, 0, 5},              // more: an octave up, step 37
      {{60, 61, 62}, 0, 8},      // step 61 at octave 8 is 33
      {{80}, 0, 8},              // as far as the octave attribute goes
      {{15}, 6, 4},              // bass at 4: step 27, two ledger lines below
      {{14}, 6, 3},              // step 33 at octave 3
      {{-20}, 6, 0},
  };
  for (const C& c : cases) {
    const import::StaffChoice s = ChooseStaff(c.steps);
    EXPECT_EQ(s.clef, c.clef) << (c.steps.empty() ? -1 : c.steps[0]);
    EXPECT_EQ(s.octave, c.octave) << (c.steps.empty() ? -1 : c.steps[0]);
  }
}

TEST(MmlTable, HeaderBlocksTitleAndTempo) {
  const std::string colon = partiva::Sjis("：");
  const std::string a = ";" + std::string(66, '-') + "+\r\n" + mml::GetHeaderLabelA(130) + colon + "Song\r\n" +
                        mml::GetHeaderLabelA(145) + colon + "ab\r\n" + ";" + std::string(66, '-') + "+\r\n" +
                        "*HEAD\"" + partiva::Sjis("夜想曲") + "\"\r\n%90\r\n\r\n";
  Imported ia = Read(a);
  ASSERT_TRUE(ia.result.ok());
  EXPECT_EQ(ia.result.headerFormat, 0);
  EXPECT_EQ(ia.result.form, import::MmlForm::kPlayerFile);
  EXPECT_EQ(ia.doc->GetHeaderString(130), "Song");
  EXPECT_EQ(ia.doc->GetHeaderString(145), "ab");
  EXPECT_EQ(ia.doc->GetScoreTitle(), partiva::Sjis("夜想曲"));
  uint32_t tempo = 0;
  ia.doc->m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
  EXPECT_EQ(tempo, 90u);

  const std::string rule = "=" + std::string(66, '-') + "=\r\n";
  const std::string b = "!\r\n" + rule + mml::GetHeaderKeyB(132) + "\"X \"quoted\"\"\r\n" + mml::GetHeaderKeyB(145) +
                        "\"a\"\r\n\"b\r\n\"\r\n" + rule + "!\r\n*HEAD\"t\"\r\n";
  Imported ib = Read(b);
  ASSERT_TRUE(ib.result.ok());
  EXPECT_EQ(ib.result.headerFormat, 1);
  EXPECT_EQ(ib.doc->GetHeaderString(132), "X \"quoted\"");
  EXPECT_EQ(ib.doc->GetHeaderString(145), "a\"\r\n\"b\r\n");
  EXPECT_EQ(ib.doc->GetScoreTitle(), "t");

  Imported it = Read(partiva::Sjis("*HEAD \"【テスト再生 - 指定フィンガー】曲\"\r\n%125\r\n"));
  EXPECT_EQ(it.result.form, import::MmlForm::kTestPlay);
  EXPECT_EQ(it.result.testPlayMode, 2);
  EXPECT_EQ(it.doc->GetScoreTitle(), partiva::Sjis("曲"));
}

TEST(MmlTable, OtherLinesAreNamedNotDropped) {
  Imported i = Read("#TITLE x\r\n; a comment\r\n%125\r\nt120 o4\r\n#A0  <d4\r\n");
  ASSERT_TRUE(i.result.ok());
  EXPECT_EQ(i.result.skippedLines, (std::vector<size_t>{1, 4}));
  const std::string summary = import::FormatMmlSummary(i.result, "x.mus");
  EXPECT_NE(summary.find("left out: 1 4"), std::string::npos) << summary;
}

TEST(MmlTable, SummarySaysFreeTextIsKept) {
  Imported i = Read("#A0  @t120 <d4\r\n");
  ASSERT_TRUE(i.result.ok());
  ASSERT_EQ(i.result.freeTexts.size(), 1u);
  EXPECT_EQ(i.result.freeTexts[0].text, "t120");
  const std::string summary = import::FormatMmlSummary(i.result, "x.mus");
  EXPECT_NE(summary.find("byte for byte"), std::string::npos) << summary;
  EXPECT_NE(summary.find("A0 measure 1: \"t120\""), std::string::npos) << summary;
}

struct ErrorCase {
  const char* name;
  std::string text;
  MmlError error;
  size_t line, column;
};

TEST(MmlTable, ErrorsSayWhereAndWhat) {
  const std::vector<ErrorCase> cases = {
      {"length out of range", "#A0  <d3\r\n", MmlError::kLength, 1, 8},
      {"length too long", "#A0  <d128\r\n", MmlError::kLength, 1, 8},
      {"huge length", "#A0  <d99999999999999999999\r\n", MmlError::kLength, 1, 8},
      {"no length", "#A0  <d\r\n", MmlError::kLength, 1, 8},
      {"rest without length", "#A0  _ <d4\r\n", MmlError::kLength, 1, 7},
      {"six octave shifts", "#A0  <<<<<<d4\r\n", MmlError::kOctaveShift, 1, 6},
      {"above the highest step", "#A0  <<<<<d4 <<<<<d4 <<<<<d4 <<<<<d4 <<<<<d4 <<<<<d4 <<<<<d4\r\n",
       MmlError::kNoteRange, 1, 54},
      {"shift without letter", "#A0  <4\r\n", MmlError::kNoteLetter, 1, 7},
      {"tie after a rest", "#A0  _4 & <d4\r\n", MmlError::kTie, 1, 9},
      {"chord not closed", "#A0  [dm4\r\n", MmlError::kChordEnd, 1, 9},
      {"nested tuplet", "#A0  (d(m)4)4\r\n", MmlError::kTupletNested, 1, 8},
      {"chord in a tuplet", "#A0  ([dm])4\r\n", MmlError::kTupletChord, 1, 7},
      {"tuplet not closed", "#A0  (dm\r\n", MmlError::kTupletEnd, 1, 9},
      {"bad staccato", "#A0  <d4///// d4\r\n", MmlError::kStaccato, 1, 9},
      {"bad arpeggio shift", "#A0  [dm]4:3 d4\r\n", MmlError::kDelay, 1, 11},
      {"objects run together", "#A0  <d4d4\r\n", MmlError::kSpace, 1, 9},
      {"stray bracket", "#A0  ]\r\n", MmlError::kUnexpected, 1, 6},
      {"bad tempo", "%0\r\n", MmlError::kTempo, 1, 2},
      {"tempo with text", "%12x\r\n", MmlError::kTempo, 1, 4},
      {"long key run", "#A0  \\++++++++ @ o4 ?0 v100\r\n", MmlError::kKeyRun, 1, 14},
      {"octave attribute", "#A0  @ o9 ?0 v100\r\n", MmlError::kSetupValue, 1, 9},
      {"no member P", "#P0  <d4\r\n", MmlError::kMemberLetter, 1, 2},
      {"header B text not closed", "!\r\n=" + std::string(66, '-') + "=\r\n*Title         \"abc\r\n",
       MmlError::kHeaderB, 3, 20},
      {"header B text other than the comment over two lines",
       "!\r\n=" + std::string(66, '-') + "=\r\n*Title         \"abc\r\nd\"\r\n=" + std::string(66, '-') + "=\r\n",
       MmlError::kHeaderB, 3, 20},
      {"error on a later line", "#A0  <d4\n\n#A0  m4 m3\n", MmlError::kLength, 3, 10},
      // Column counts characters: the two-byte character is one.
      {"column after Shift-JIS text", "#A0  \x83\x5C <d3\r\n", MmlError::kLength, 1, 10},
  };
  for (const ErrorCase& c : cases) {
    const Imported i = Read(c.text);
    EXPECT_EQ(i.result.error, c.error) << c.name << ": " << import::MmlErrorText(i.result.error);
    EXPECT_EQ(i.result.errorLine, c.line) << c.name;
    EXPECT_EQ(i.result.errorColumn, c.column) << c.name;
    EXPECT_NE(std::string(import::MmlErrorText(c.error)), "") << c.name;
    EXPECT_NE(std::string(import::MmlErrorTextJa(c.error)), "") << c.name;
  }
}

TEST(MmlTable, WhatWasReadBeforeAnErrorIsKept) {
  const Imported i = Read("%140\r\n#A0  <d4 r4\r\n#B0  s4\r\n#A0  m4 \x84\xAB f4 f3 f4\r\n#B0  l4\r\n");
  EXPECT_EQ(i.result.error, MmlError::kLength);
  EXPECT_EQ(i.result.errorLine, 4u);
  EXPECT_EQ(A0(i), "?0 o4\nN3[ 36a0 ]\nN3[ 37a0 ]\n|\nN3[ 38a0 ]\n|\nN3[ 39a0 ]\n");
  EXPECT_EQ(i.doc->m_Members[1].GetFinger(0).GetCount(), 2);  // s4; l4 came after the error
  uint32_t tempo = 0;
  i.doc->m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
  EXPECT_EQ(tempo, 140u);
  EXPECT_EQ(import::FormatMmlErrorJa(i.result).rfind("4 行 ", 0), 0u) << import::FormatMmlErrorJa(i.result);
  const std::string summary = import::FormatMmlSummary(i.result, "x.mus");
  EXPECT_NE(summary.find("error at line 4, column"), std::string::npos) << summary;
}

// Hostile input: a message, nothing unbounded, no crash.
TEST(MmlTable, HostileInputIsRefusedPlainly) {
  {
    std::string text = "#A0  <d4\r\n#A0  ";
    text.append(100u << 20, 'r');
    const Imported i = Read(text);
    EXPECT_EQ(i.result.error, MmlError::kLineTooLong);
    EXPECT_EQ(i.result.errorLine, 2u);
    EXPECT_EQ(i.doc->m_Members[0].GetFinger(0).GetCount(), 2);  // the line before stays
  }
  {
    std::string text = "#A0  " + std::string(10000, '[') + std::string(10000, ']') + "4\r\n";
    const Imported i = Read(text);
    EXPECT_EQ(i.result.error, MmlError::kNoteLetter);
    EXPECT_EQ(i.result.errorColumn, 7u);
  }
  {
    std::string text = "#A0  " + std::string(10000, '(') + "d" + std::string(10000, ')') + "4\r\n";
    EXPECT_EQ(Read(text).result.error, MmlError::kTupletNested);
  }
  {
    std::string text = "#A0  @" + std::string(10000, '(') + " <d4\r\n";
    const Imported i = Read(text);
    EXPECT_TRUE(i.result.ok());  // inside a group it is free text
    EXPECT_EQ(i.result.freeTexts.size(), 1u);
  }
  {
    std::string text = "#A0  [" + std::string(256, 'd') + "]4\r\n";
    EXPECT_EQ(Read(text).result.error, MmlError::kChordSize);
    text = "#A0  [" + std::string(255, 'd') + "]4\r\n";
    EXPECT_TRUE(Read(text).result.ok());
  }
  {
    std::string text = "#A0  (" + std::string(256, 'd') + ")4\r\n";
    EXPECT_EQ(Read(text).result.error, MmlError::kTupletSize);
  }
  {
    std::string text = "#A0  " + std::string(1000000, '<') + "d4\r\n";
    EXPECT_EQ(Read(text).result.error, MmlError::kOctaveShift);
  }
}

}  // namespace
