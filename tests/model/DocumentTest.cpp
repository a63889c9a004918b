/*
 * Checks a document in memory: the attributes a new one starts with, the lookup of a finger by
 * member and finger number, the member letters, and the title and header texts. The texts live in
 * the document's attribute list, so their setters and getters work on the defaults that
 * OnNewDocument puts there.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace {

TEST(Document, NewDocumentDefaults) {
  COrviDTMDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  std::vector<int> ids;
  for (const CMusicAttribute* a : doc.m_AttrList) ids.push_back(a->m_nID);
  // The order counts, as it is also the order in the file; 142 comes before 141.
  EXPECT_EQ(ids, (std::vector<int>{3, 128, 1, 2, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139,
                                   140, 142, 141, 143, 144, 145}));
  EXPECT_EQ(doc.GetScoreTitle(), partiva::Sjis("名称未設定"));
  EXPECT_EQ(doc.GetHeaderString(141), "");
  uint32_t v = 0;
  EXPECT_EQ(doc.m_AttrList.GetDword(1, 2, v), 1);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(doc.m_AttrList.GetDword(2, 1, v), 1);
  EXPECT_EQ(v, 125u);
  EXPECT_FALSE(doc.IsModified());
}

TEST(Document, GetMusicDataChecksMemberFirst) {
  struct Case {
    int member, finger;
    bool found;
    const char* message;
  };
  // With both numbers wrong, as in 16 and 10, the message is about the member, so that check comes
  // first.
  const Case cases[] = {
      {15, 9, true, nullptr},
      {0, 0, true, nullptr},
      {16, 0, false, "内部エラー : [ GetMusicData ] Member が異常値"},
      {-1, 0, false, "内部エラー : [ GetMusicData ] Member が異常値"},
      {3, 10, false, "内部エラー : [ GetMusicData ] Finger が異常値"},
      {16, 10, false, "内部エラー : [ GetMusicData ] Member が異常値"},
  };
  COrviDTMDoc doc;
  for (const Case& c : cases) {
    MessageRecorder rec;
    COrviFinger* f = doc.GetMusicData(c.member, c.finger);
    EXPECT_EQ(f != nullptr, c.found) << c.member << "," << c.finger;
    if (c.found) {
      EXPECT_EQ(f, &doc.m_Members[c.member].m_Fingers[c.finger]);
      EXPECT_TRUE(rec.messages.empty());
    } else {
      EXPECT_EQ(rec.messages, std::vector<std::string>{c.message});
    }
  }
}

TEST(Document, MemberLetters) {
  std::string letters;
  for (int i = 0; i < 16; ++i) letters += COrviDTMDoc::GetMemberLetter(i);
  // The sixteenth letter is Z, not P; numbers outside 0 to 15 give the zero character.
  EXPECT_EQ(letters, "ABCDEFGHIJKLMNOZ");
  EXPECT_EQ(COrviDTMDoc::GetMemberLetter(16), 0);
  EXPECT_EQ(COrviDTMDoc::GetMemberLetter(-1), 0);
}

TEST(Document, TitleAndHeaderAccessors) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  doc.SetScoreTitle("abc");
  EXPECT_EQ(doc.GetScoreTitle(), "abc");
  EXPECT_EQ(doc.SetHeaderString(145, "line1\r\nline2"), 1);
  EXPECT_EQ(doc.GetHeaderString(145), "line1\r\nline2");
  // Still the 20 default entries: both setters changed an existing one in place.
  EXPECT_EQ(doc.m_AttrList.GetCount(), 20u);
}

}  // namespace
