// The ".ptv" file, byte for byte, and how the reader treats bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "MessageRecorder.h"
#include "StringIds.h"
#include "StringTable.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"

namespace {

// Little-endian byte builder for hand-made files.
struct Bytes {
  std::string s;
  Bytes& b(uint8_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& w(uint16_t v) { return b(v & 0xFF).b(v >> 8); }
  Bytes& d(uint32_t v) { return w(v & 0xFFFF).w(v >> 16); }
  Bytes& raw(const std::string& t) {
    s += t;
    return *this;
  }
  // The length goes into one byte, which holds for texts up to 254 bytes; 0xFF as the first byte
  // starts the longer forms that StringPrefixForms checks.
  Bytes& str(const std::string& t) { return b(static_cast<uint8_t>(t.size())).raw(t); }
};

std::string NewDocumentBytes(COrviDTMDoc& doc) {
  doc.OnNewDocument();
  return doc.SaveToBytes();
}

std::string Head() {
  return Bytes().str("This file is Partiva File.").str("PTV File Format Ver.2.0").s;
}

// Loads bytes into a fresh document; returns whether it opened and the messages.
struct LoadResult {
  bool ok;
  std::vector<std::string> messages;
};
// Sets m_bLoadOK first because LoadFromBytes can return true for a file it does not recognise and
// only clear that flag; ok needs both. The recorder is created before the load so that it catches
// the messages, and they are copied out before it goes.
LoadResult Load(const std::string& bytes, COrviDTMDoc& doc) {
  MessageRecorder rec;
  doc.m_bLoadOK = 1;
  bool ok = doc.LoadFromBytes(bytes, "test.ptv") && doc.m_bLoadOK;
  return {ok, rec.messages};
}

TEST(DocumentFile, NewDocumentLayout) {
  COrviDTMDoc doc;
  const std::string bytes = NewDocumentBytes(doc);
  // 51 bytes of head, 206 of document attributes, then 16 members of 714: 94 for the member's
  // attributes and 62 for each of ten fingers (58 of attributes, 4 of object count).
  ASSERT_EQ(bytes.size(), 51u + 206u + 16u * 714u);
  Bytes expect;
  // The count of 20 attributes, then the first one: 0xFFFF introduces a class with schema 0 and a
  // name of 15 characters. The record itself is the id 3 and three dwords, the first two being the
  // generation 0 and revision 1 that VersionChecks changes.
  expect.raw(Head()).d(20).w(0xFFFF).w(0).w(15).raw("CMusicAttribute").d(3).d(0).d(1).d(0);
  // The second attribute refers back to class index 1 with 0x8001 instead of repeating the name.
  // Attribute 0x80 holds a text, so a length byte and ten bytes stand where the first has three
  // dwords.
  expect.w(0x8001).d(0x80).b(10).raw("\x96\xBC\x8F\xCC\x96\xA2\x90\xDD\x92\xE8");
  EXPECT_EQ(bytes.substr(0, expect.s.size()), expect.s);

  // Member A begins right after the 206 bytes of document attributes: five
  // attributes, each a class-index word and four dwords (94 bytes), then ten
  // fingers of three attributes (58 bytes) and a zero count.
  Bytes member;
  member.d(5);
  const uint32_t memberDefaults[5] = {0, 1, 0, 127, 0};
  for (uint32_t id = 1; id <= 5; ++id) member.w(0x8001).d(id).d(memberDefaults[id - 1]).d(0).d(0);
  const uint32_t fingerDefaults[3] = {0, 4, 100};
  for (int f = 0; f < 10; ++f) {
    member.d(3);
    for (uint32_t id = 1; id <= 3; ++id) member.w(0x8001).d(id).d(fingerDefaults[id - 1]).d(0).d(0);
    member.d(0);
  }
  ASSERT_EQ(member.s.size(), 714u);
  for (int m = 0; m < 16; ++m)
    EXPECT_EQ(bytes.substr(51 + 206 + 714 * m, 714), member.s) << "member " << m;
}

TEST(DocumentFile, TwoNotesTakeTheDesignedIndexes) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  COrviFinger* f = doc.GetMusicData(0, 0);
  f->InsertNote(-1, 30, 3, 0);
  f->InsertNote(-1, 30, 3, 0);
  const std::string bytes = doc.SaveToBytes();
  // Member A's first finger: its three attributes, then the notes.
  const size_t fingerStart = 51 + 206 + 94;
  const size_t notes = fingerStart + 58;
  Bytes expect;
  // The count is 2 although the finger holds three objects: the one at index 0, there from the
  // start, is not written. The class is new to the file, so its name comes with the first note.
  expect.d(2).w(0xFFFF).w(0).w(16).raw("CMusicDataObject");
  expect.b(2).b(0x1E).b(3).b(0).b(0).b(0).b(0).d(0);
  // Classes and objects share one numbering: CMusicAttribute takes 1, the 20 document attributes 2
  // to 21, the member's five 22 to 26, the finger's three 27 to 29, so CMusicDataObject gets 30.
  // An attribute more or less before this point moves the number.
  expect.w(0x8000 + 30).b(2).b(0x1E).b(3).b(0).b(0).b(0).b(0).d(0);
  EXPECT_EQ(bytes.substr(notes, expect.s.size()), expect.s);
  // Every later finger refers to CMusicAttribute by class index 1.
  EXPECT_EQ(bytes.size(), 51u + 206u + 16u * 714u + expect.s.size() - 4);
}

TEST(DocumentFile, ChordsAndTupletsRoundTrip) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  COrviFinger* f = doc.GetMusicData(2, 5);
  CMusicDataObject* chord = f->InsertNote(-1, 30, 3, 1);
  chord->m_nSemitone = semitone::kFlat;
  chord->m_pChord = new CMusicDataObject;
  chord->m_pChord->m_nKind = kind::kNote;
  chord->m_pChord->m_nScale = 28;
  chord->m_pChord->m_pChord = new CMusicDataObject;
  chord->m_pChord->m_pChord->m_nKind = kind::kNote;
  chord->m_pChord->m_pChord->m_nScale = 26;
  chord->m_pChord->m_pChord->m_AttrList.SetDword(30, 1, 4);
  CMusicDataObject* tuplet = f->InsertObject(-1, kind::kRenfu, 30, 4, 0, nullptr, nullptr);
  tuplet->m_bTie = 1;
  CMusicDataObject* last = tuplet;
  for (int i = 0; i < 2; ++i) {
    last->m_pRenfu = new CMusicDataObject;
    last->m_pRenfu->m_nKind = kind::kRenfu;
    last->m_pRenfu->m_nScale = static_cast<uint8_t>(31 + i);
    last->m_pRenfu->m_nLength = 4;
    last = last->m_pRenfu;
  }
  f->InsertRest(-1, 2, 1)->m_AttrList.AddString(128, "@1");
  const std::string bytes = doc.SaveToBytes();

  COrviDTMDoc back;
  ASSERT_TRUE(Load(bytes, back).ok);
  COrviFinger* g = back.GetMusicData(2, 5);
  ASSERT_EQ(g->GetCount(), 4);
  const CMusicDataObject* c = g->GetObjectAt(1);
  EXPECT_EQ(c->GetChordCount(), 3);
  EXPECT_EQ(c->m_nSemitone, semitone::kFlat);
  EXPECT_EQ(c->m_bDot, 1);
  EXPECT_EQ(c->GetChordObject(2)->m_nScale, 26);
  uint32_t grade = 0;
  EXPECT_EQ(c->GetChordObject(2)->m_AttrList.GetDword(30, 1, grade), 1);
  EXPECT_EQ(grade, 4u);
  const CMusicDataObject* t = g->GetObjectAt(2);
  EXPECT_EQ(t->GetRenfuCount(), 3);
  EXPECT_EQ(t->GetRenfuObject(2)->m_nScale, 32);
  EXPECT_EQ(t->m_bTie, 1);
  EXPECT_EQ(g->GetObjectAt(3)->m_AttrList.Find(128)->GetText(), "@1");
  // And the same bytes once more.
  EXPECT_EQ(back.SaveToBytes(), bytes);
}

// A partner hung on a tuplet note lives in memory but does not come back from the file, while a
// plain note's partners do. The load has to succeed as well, so the record must not announce a
// partner that does not follow.
TEST(DocumentFile, TupletNoteChordPartnerIsNotWritten) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  CMusicDataObject* t = doc.GetMusicData(0, 0)->InsertObject(-1, kind::kRenfu, 30, 4, 0, nullptr, nullptr);
  t->m_pChord = new CMusicDataObject;
  t->m_pChord->m_nKind = kind::kNote;
  COrviDTMDoc back;
  ASSERT_TRUE(Load(doc.SaveToBytes(), back).ok);
  EXPECT_EQ(back.GetMusicData(0, 0)->GetObjectAt(1)->m_pChord, nullptr);
}

// Writes strings at the edges of the three length forms and reads them back. Up to 254 the length
// is one byte; up to 0xFFFD it is 0xFF and a word, as 300 gives FF 2C 01; from 0xFFFE on it is
// 0xFF, 0xFFFF and a dword. The word 0xFFFE cannot be a length because it marks wide text.
TEST(DocumentFile, StringPrefixForms) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  const Case cases[] = {
      {0, std::string(1, '\0')},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {300, "\xFF\x2C\x01"},
      {0xFFFD, "\xFF\xFD\xFF"},
      {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
  };
  for (const Case& c : cases) {
    std::string out;
    partiva::Archive ar(out);
    ar.WriteString(std::string(c.length, 'x'));
    EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.length;
    EXPECT_EQ(out.size(), c.prefix.size() + c.length);
    partiva::Archive in(out.data(), out.size());
    EXPECT_EQ(in.ReadString(), std::string(c.length, 'x'));
  }
}

TEST(DocumentFile, ReadsWideStringForm) {
  // 0xFF, word 0xFFFE, then the character count and UTF-16LE text.
  std::string bytes = Bytes().b(0xFF).w(0xFFFE).b(3).w('a').w(0x697D).w('b').s;  // a楽b
  partiva::Archive in(bytes.data(), bytes.size());
  EXPECT_EQ(in.ReadString(), "a" + partiva::Sjis("楽") + "b");
}

// Dword 1 of attribute 3 is the generation, dword 2 the revision. Generation 1 is refused with
// message 201; revision 2 opens but reports message 214; revision 0 opens silently, since saving
// has already turned it into 1.
TEST(DocumentFile, VersionChecks) {
  struct Case {
    uint32_t generation, revision;
    bool opens;
    unsigned message;  // 0: none
  };
  const Case cases[] = {{0, 1, true, 0}, {1, 1, false, 201}, {0, 2, true, 214}, {0, 0, true, 0}};
  for (const Case& c : cases) {
    COrviDTMDoc doc;
    doc.OnNewDocument();
    doc.m_AttrList.SetDword(3, 1, c.generation);
    doc.m_AttrList.SetDword(3, 2, c.revision);
    const std::string bytes = doc.SaveToBytes();
    COrviDTMDoc back;
    LoadResult r = Load(bytes, back);
    EXPECT_EQ(r.ok, c.opens) << c.generation << "/" << c.revision;
    if (c.message == 0) {
      EXPECT_TRUE(r.messages.empty());
    } else {
      std::string expect = partiva::LoadResourceString(c.message);
      if (c.message == 201) expect = partiva::FormatMessage1(expect, "PTV File Format Ver.2.0");
      EXPECT_EQ(r.messages, std::vector<std::string>{expect});
    }
    if (c.revision == 2) {
      // Saving again keeps the later revision.
      COrviDTMDoc again;
      ASSERT_TRUE(Load(back.SaveToBytes(), again).ok);
      uint32_t rev = 0;
      again.m_AttrList.GetDword(3, 2, rev);
      EXPECT_EQ(rev, 2u);
    }
    if (c.revision == 0) {
      // A zero revision is repaired by the writer.
      uint32_t rev = 0;
      back.m_AttrList.GetDword(3, 2, rev);
      EXPECT_EQ(rev, 1u);
    }
  }
}

TEST(DocumentFile, IdentityChecks) {
  COrviDTMDoc doc;
  std::string good = NewDocumentBytes(doc);
  {
    COrviDTMDoc back;
    // Only the case of one letter differs. The 27 bytes cut off are the length byte and 26
    // characters of the first string, so the rest of the file is valid and that string alone
    // causes the refusal.
    LoadResult r = Load(Bytes().str("This file is Partiva file.").raw(good.substr(27)).s, back);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{partiva::LoadResourceString(partiva::str::kNotAScoreFile)});
  }
  {
    COrviDTMDoc back;
    // Nothing follows the second string, so the version must be refused before anything more is
    // read; otherwise the end of the file would be reported.
    LoadResult r = Load(Bytes().str("This file is Partiva File.").str("PTV File Format Ver.3.0").s, back);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages,
              std::vector<std::string>{partiva::FormatMessage1(
                  partiva::LoadResourceString(partiva::str::kUnknownFileFormat), "PTV File Format Ver.3.0")});
  }
}

// A count of -1 is taken as no objects, and reading goes on right after it. The note in finger A1
// shows that: it comes back whole only if A0 used up exactly its four count bytes.
TEST(DocumentFile, MinusOneObjectCountReadsNothing) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  doc.GetMusicData(0, 1)->InsertNote(-1, 40, 3, 0);
  std::string bytes = doc.SaveToBytes();
  // Finger A0's count sits after its 58 bytes of attributes.
  const size_t countAt = 51 + 206 + 94 + 58;
  ASSERT_EQ(bytes.substr(countAt, 4), std::string(4, '\0'));
  bytes.replace(countAt, 4, "\xFF\xFF\xFF\xFF");
  COrviDTMDoc back;
  ASSERT_TRUE(Load(bytes, back).ok);
  EXPECT_EQ(back.GetMusicData(0, 0)->GetCount(), 1);
  EXPECT_EQ(back.GetMusicData(0, 1)->GetObjectAt(1)->m_nScale, 40);
}

// The seventh byte of a note record is the chord flag. A reader that took 2 as true would look for
// a partner record in the bytes that follow and lose its place.
TEST(DocumentFile, ChordFlagOtherThanOneMeansNoPartner) {
  Bytes b;
  // A document with only attribute 3 and one note whose chord flag is 2.
  b.raw(Head()).d(1).w(0xFFFF).w(0).w(15).raw("CMusicAttribute").d(3).d(0).d(1).d(0);
  for (int m = 0; m < 16; ++m) {
    b.d(0);
    for (int f = 0; f < 10; ++f) {
      b.d(0);
      if (m == 0 && f == 0)
        b.d(1).w(0xFFFF).w(0).w(16).raw("CMusicDataObject").b(2).b(30).b(3).b(0).b(0).b(0).b(2).d(0);
      else
        b.d(0);
    }
  }
  COrviDTMDoc back;
  ASSERT_TRUE(Load(b.s, back).ok);
  const CMusicDataObject* o = back.GetMusicData(0, 0)->GetObjectAt(1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->m_pChord, nullptr);
  // Defaults stay when the file holds no member or finger attributes.
  EXPECT_EQ(back.m_Members[0].GetAttrValue(4), 127u);
}

// Every malformed file fails with one message naming the file; none crashes.
TEST(DocumentFile, MalformedFilesAreRefused) {
  COrviDTMDoc doc;
  const std::string good = NewDocumentBytes(doc);
  const std::string attrHead = Head() + Bytes().d(1).s;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The word before a record decides what it is: 0xFFFF introduces a class, 0x8000 plus an index
  // names a class already introduced, 0x7FFF says a dword index follows, 0 is null, and lower
  // values refer to an earlier object. The cases use these forms with something that does not
  // exist or does not belong there.
  const Case cases[] = {
      {"truncated in a record", good.substr(0, good.size() - 3)},
      {"truncated in a string", good.substr(0, 10)},
      {"empty file", ""},
      {"unknown class", attrHead + Bytes().w(0xFFFF).w(0).w(7).raw("CObject").s},
      {"class name of 64 characters", attrHead + Bytes().w(0xFFFF).w(0).w(64).raw(std::string(64, 'C')).s},
      {"wrong schema", attrHead + Bytes().w(0xFFFF).w(1).w(15).raw("CMusicAttribute").d(3).d(0).d(1).d(0).s},
      {"wrong class at that place", attrHead + Bytes().w(0xFFFF).w(0).w(16).raw("CMusicDataObject").s},
      {"reference never introduced", attrHead + Bytes().w(0x0005).s},
      {"big reference never introduced", attrHead + Bytes().w(0x7FFF).d(0x12345).s},
      {"class index never introduced", attrHead + Bytes().w(0x8003).s},
      {"string longer than the file", Head() + Bytes().d(1).w(0xFFFF).w(0).w(15).raw("CMusicAttribute").d(0x80).b(0xFF).w(0xFFFF).d(0xFFFFFFF0).s},
      {"null attribute", attrHead + Bytes().w(0).s},
  };
  for (const Case& c : cases) {
    COrviDTMDoc back;
    LoadResult r = Load(c.bytes, back);
    EXPECT_FALSE(r.ok) << c.what;
    ASSERT_EQ(r.messages.size(), 1u) << c.what;
    EXPECT_NE(r.messages[0].find("test.ptv"), std::string::npos) << c.what;
  }
}

// The count is signed. 0x80000000 is negative and reads as no objects, so the rest of the file
// still fits; 0x7FFFFFFF asks for two thousand million objects the file does not have, and the
// load must fail.
TEST(DocumentFile, HugeObjectCountEndsAtEndOfFile) {
  COrviDTMDoc doc;
  std::string bytes = NewDocumentBytes(doc);
  const size_t countAt = 51 + 206 + 94 + 58;
  bytes.replace(countAt, 4, std::string("\x00\x00\x00\x80", 4));  // 2^31 read as signed: negative
  COrviDTMDoc back;
  EXPECT_TRUE(Load(bytes, back).ok);
  bytes.replace(countAt, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  COrviDTMDoc again;
  EXPECT_FALSE(Load(bytes, again).ok);
}

// A reader going one call deeper per partner without a limit would exhaust the stack on this
// input.
TEST(DocumentFile, AbsurdNestingIsRefusedWithoutOverflow) {
  // One note whose chord chain nests a million records deep.
  Bytes b;
  b.raw(Head()).d(0);
  b.d(0).d(0).d(1).w(0xFFFF).w(0).w(16).raw("CMusicDataObject");
  // Each round is a note whose flag 1 announces a partner, then the class reference that starts
  // the partner, so each record nests in the one before. CMusicDataObject has index 1 here because
  // the file holds no attributes.
  for (int i = 0; i < 1'000'000; ++i) b.b(2).b(30).b(3).b(0).b(0).b(0).b(1).w(0x8001);
  COrviDTMDoc back;
  LoadResult r = Load(b.s, back);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1u);
}

TEST(DocumentFile, OpenAndSaveRealFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("partiva-doc-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "score.ptv").string();
  COrviDTMDoc doc;
  doc.OnNewDocument();
  doc.GetMusicData(1, 1)->InsertNote(-1, 33, 4, 0);
  doc.SetModifiedFlag(true);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.IsModified());

  COrviDTMDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path));
  EXPECT_EQ(back.GetMusicData(1, 1)->GetObjectAt(1)->m_nScale, 33);

  // A save that fails at any step leaves the old file byte-identical and says so.
  const std::string before = back.SaveToBytes();
  doc.GetMusicData(1, 1)->InsertNote(-1, 34, 4, 0);
  // Until Rename succeeds the new bytes are not under the old name, so a failure at any of these
  // steps must leave the old file as it was.
  for (auto step : {partiva::AtomicWriteStep::Create, partiva::AtomicWriteStep::Write,
                    partiva::AtomicWriteStep::Sync, partiva::AtomicWriteStep::Rename}) {
    MessageRecorder rec;
    partiva::SetAtomicWriteFailureForTesting(step);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.OnSaveDocument(path));
    partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::None);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find("score.ptv"), std::string::npos);
    std::string now, err;
    ASSERT_TRUE(partiva::ReadWholeFile(path, now, err));
    EXPECT_EQ(now, before);
  }
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  {
    MessageRecorder rec;
    COrviDTMDoc missing;
    EXPECT_FALSE(missing.OnOpenDocument((dir / "none.ptv").string()));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find("none.ptv"), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

// With a sink set, each failure must reach it exactly once and the process's handler not at all;
// without one the handler gets it. The recorder stands in for the handler during the whole test.
TEST(DocumentFile, ReportsGoToTheDocumentsSinkWhenItHasOne) {
  const auto dir = std::filesystem::temp_directory_path() / ("partiva-sink-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "score.ptv").string();
  COrviDTMDoc doc;
  doc.OnNewDocument();
  std::vector<std::string> told;
  // The sink refers to told, which is destroyed before doc, being declared later; the sink is
  // taken out again further down, before either goes.
  doc.SetMessageSink([&](const std::string& t) { told.push_back(t); });
  MessageRecorder process;  // what would reach the process's handler

  struct Case {
    const char* what;
    std::function<bool()> fails;
    std::string expect;  // a part of the one message
  };
  const std::string notAScore = partiva::LoadResourceString(partiva::str::kNotAScoreFile);
  // The cut-short case has a length byte of 0x30, promising 48 characters where two follow; it is
  // a literal of its own because \x30ab would be read as one escape. For another program's file
  // LoadFromBytes returns true and clears m_bLoadOK, so that flag must be 1 beforehand.
  const Case cases[] = {
      {"open a missing file", [&] { return !doc.OnOpenDocument((dir / "none.ptv").string()); }, "none.ptv"},
      {"read bytes cut short", [&] { return !doc.LoadFromBytes(std::string("\x30") + "ab", "bad.ptv"); }, "bad.ptv"},
      {"read another program's file",
       [&] {
         doc.m_bLoadOK = 1;
         return doc.LoadFromBytes(Bytes().str("This file is Partiva file.").s, "x.ptv") && !doc.m_bLoadOK;
       },
       notAScore},
      {"save that fails",
       [&] {
         partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::Rename);
         const bool failed = !doc.OnSaveDocument(path);
         partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::None);
         return failed;
       },
       "score.ptv"},
  };
  for (const Case& c : cases) {
    told.clear();
    EXPECT_TRUE(c.fails()) << c.what;
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_NE(told[0].find(c.expect), std::string::npos) << c.what << ": " << told[0];
  }
  EXPECT_TRUE(process.messages.empty());

  // Without a sink again, the process's handler shows them.
  doc.SetMessageSink(nullptr);
  told.clear();
  EXPECT_FALSE(doc.OnOpenDocument((dir / "none.ptv").string()));
  EXPECT_TRUE(told.empty());
  ASSERT_EQ(process.messages.size(), 1u);
  EXPECT_NE(process.messages[0].find("none.ptv"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
