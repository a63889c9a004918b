// The JSON text dump prints, checked in-process against the JSON library's
// own layout, and the size bound pack reads up to.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"
#include "tool/ScoreJson.h"

namespace {

using partiva::tool::DocumentToJson;
using partiva::tool::MaxDumpBytes;
using partiva::tool::WriteScoreJson;

std::string Written(const COrviDTMDoc& doc, size_t* pieces = nullptr) {
  std::string out;
  size_t n = 0;
  EXPECT_TRUE(WriteScoreJson(doc, [&](std::string_view piece) {
    out.append(piece);
    ++n;
    return true;
  }));
  if (pieces) *pieces = n;
  return out;
}

std::string Reference(const COrviDTMDoc& doc) { return DocumentToJson(doc).dump(1) + "\n"; }

// Texts with every character class the escaping distinguishes.
std::string RandomSjisText(std::mt19937& rng) {
  static const std::string kPieces[] = {"", "l8", "\"", "\\", "\b", "\f", "\n", "\r", "\t", "\x01", "\x1f",
                                        "\x7f", "/", "\xb1", "\x82\xa0", "\x81\x40", "\x88\x9f", "\xff", "\x81"};
  std::string s;
  const int n = static_cast<int>(rng() % 6);
  for (int i = 0; i < n; ++i) s += kPieces[rng() % std::size(kPieces)];
  return s;
}

void AddRandomAttributes(CAttributeList& list, std::mt19937& rng) {
  const int n = static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) {
    if (rng() % 3 == 0)
      list.AddString(128, RandomSjisText(rng));
    else
      list.AddDword(static_cast<uint8_t>(rng() % 128), rng(), rng() % 2 ? 0u : 0xFFFFFFFFu, rng() % 1000);
  }
}

CMusicDataObject* RandomObject(std::mt19937& rng, int depth) {
  auto* o = new CMusicDataObject;
  o->m_nKind = static_cast<uint8_t>(rng() % 5);
  o->m_nScale = static_cast<uint8_t>(rng());
  o->m_nLength = static_cast<uint8_t>(rng() % 8);
  o->m_nSemitone = static_cast<uint8_t>(rng() % 6);
  o->m_bDot = static_cast<int32_t>(rng() % 3) - 1;
  o->m_bTie = static_cast<int32_t>(rng() % 2);
  if (rng() % 4 == 0) AddRandomAttributes(o->m_AttrList, rng);
  if (depth < 4 && rng() % 4 == 0) o->m_pChord = RandomObject(rng, depth + 1);
  if (depth < 4 && rng() % 5 == 0) o->m_pRenfu = RandomObject(rng, depth + 1);
  return o;
}

// Random scores: the direct writer prints exactly the library's dump(1).
TEST(ScoreJson, WriterPrintsTheLibraryLayout) {
  std::mt19937 rng(13);
  for (int round = 0; round < 40; ++round) {
    COrviDTMDoc doc;
    if (round % 2) doc.OnNewDocument();
    AddRandomAttributes(doc.m_AttrList, rng);
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
      if (rng() % 3 == 0) AddRandomAttributes(doc.m_Members[m].m_AttrList, rng);
      for (int f = 0; f < COrviMember::kFingerCount; ++f) {
        COrviFinger& finger = doc.m_Members[m].m_Fingers[f];
        if (rng() % 4 == 0) finger.m_AttrList.RemoveAll();
        const int n = rng() % 3 == 0 ? static_cast<int>(rng() % 12) : 0;
        for (int i = 0; i < n; ++i) finger.AppendObject(std::unique_ptr<CMusicDataObject>(RandomObject(rng, 0)));
      }
    }
    ASSERT_EQ(Written(doc), Reference(doc)) << "round " << round;
  }
}

// A score larger than one piece arrives in several, and a sink that refuses
// stops the writer with false.
TEST(ScoreJson, WriterDeliversPiecesAndStopsWhenRefused) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  for (int i = 0; i < 20000; ++i) doc.GetMusicData(i % 16, i % 10)->InsertNote(-1, 30, 3, 0);
  size_t pieces = 0;
  const std::string text = Written(doc, &pieces);
  EXPECT_GT(pieces, 2u);
  EXPECT_EQ(text, Reference(doc));
  int calls = 0;
  EXPECT_FALSE(WriteScoreJson(doc, [&](std::string_view) { return ++calls > 1 ? false : true; }));
  EXPECT_EQ(calls, 2) << "nothing is offered after a refusal";
}

// Files the reader accepts that print the most JSON per byte: the deepest
// chain the reader follows (notes and tuplet notes taking turns, so no
// chain of one kind is long), dense attributes, texts of control bytes.
TEST(ScoreJson, DumpOfTheHungriestFilesStaysWithinTheBound) {
  std::vector<std::string> files;
  {
    COrviDTMDoc doc;
    CMusicDataObject* o = doc.GetMusicData(0, 0)->InsertNote(-1, 30, 3, 0);
    for (int d = 1; d < partiva::Archive::kMaxObjectDepth - 1; ++d) {
      auto* next = new CMusicDataObject;
      next->m_nKind = d % 2 ? kind::kRenfu : kind::kNote;
      (o->m_nKind == kind::kNote ? o->m_pChord : o->m_pRenfu) = next;
      o = next;
    }
    o->m_AttrList.AddDword(1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    files.push_back(doc.SaveToBytes());
  }
  {
    COrviDTMDoc doc;
    for (int i = 0; i < 3000; ++i) doc.m_AttrList.AddDword(100, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    for (int i = 0; i < 3000; ++i) doc.m_AttrList.AddString(128, i % 2 ? "" : std::string(40, '\x01'));
    files.push_back(doc.SaveToBytes());
  }
  for (const std::string& bytes : files) {
    COrviDTMDoc doc;
    ASSERT_TRUE(doc.LoadFromBytes(bytes, "hungry.ptv"));
    const size_t json = Written(doc).size();
    EXPECT_LE(json, MaxDumpBytes(bytes.size())) << bytes.size() << " bytes";
    // The bound is the frame plus a per-byte share no file reaches.
    EXPECT_GT(json, 5 * bytes.size());
  }
  EXPECT_GT(MaxDumpBytes(partiva::kMaxReadFileSize), size_t{64} * partiva::kMaxReadFileSize);
}

}  // namespace
