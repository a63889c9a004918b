/*
 * Drives an attribute list through adding, reading, changing, removing and archiving, and checks
 * both the results and what a refused call leaves behind. The id decides the kind of an entry: the
 * ids below 128 used here hold three numbers in slots 1 to 3, those from 128 up hold a text.
 * Setters append an entry when the id is absent, while adders append even when it is present, so
 * duplicates can exist, and removal by id takes the first one.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "model/MusicAttribute.h"
#include "platform/Archive.h"

namespace {

std::vector<int> Ids(const CAttributeList& list) {
  std::vector<int> ids;
  for (const CMusicAttribute* a : list) ids.push_back(a->m_nID);
  return ids;
}

TEST(AttributeList, GetDwordReadsSlotsAndRefusesOthers) {
  CAttributeList list;
  list.AddDword(1, 4, 3, 0);
  uint32_t v = 77;
  EXPECT_EQ(list.GetDword(1, 2, v), 1);
  EXPECT_EQ(v, 3u);
  // Puts the marker back, since the successful read overwrote it with 3; the refused reads below
  // must leave 77 alone.
  v = 77;
  EXPECT_EQ(list.GetDword(1, 4, v), 0);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(list.GetDword(2, 1, v), 0);  // absent
  EXPECT_EQ(v, 77u);
}

// Each wrong kind of id shows its own designed message and changes nothing.
TEST(AttributeList, WrongIdKindShowsMessageAndChangesNothing) {
  struct Case {
    // The add lambdas return a made-up -1, which is why the result check accepts -1 beside the 0
    // of a refused getter or setter.
    std::function<int(CAttributeList&)> call;
    const char* message;
  };
  std::string text;
  uint32_t v = 0;
  const Case cases[] = {
      {[&](CAttributeList& l) { l.AddString(5, "x"); return -1; },
       "内部エラー : [CAttributeList::AddString] 文字列属性追加 不正なIDです"},
      {[&](CAttributeList& l) { l.AddDword(128, 1, 2, 3); return -1; },
       "内部エラー : [CAttributeList::AddDword] 数値属性追加 不正なIDです"},
      {[&](CAttributeList& l) { return l.GetString(2, text); },
       "内部エラー : [CAttributeList::GetString] 文字列属性取得 不正なIDです"},
      {[&](CAttributeList& l) { return l.GetDword(130, 1, v); },
       "内部エラー : [CAttributeList::GetDword] 数値属性追加 不正なIDです"},
      {[&](CAttributeList& l) { return l.SetString(3, "x"); },
       "内部エラー : [CAttributeList::SetString] 文字列属性変更 不正なIDです"},
      {[&](CAttributeList& l) { return l.SetDword(200, 1, 9); },
       "内部エラー : [CAttributeList::GetDword] 数値属性変更 不正なIDです"},
  };
  for (const Case& c : cases) {
    MessageRecorder rec;
    CAttributeList list;
    // One valid entry of each kind goes in while the recorder is listening, so the single expected
    // message also proves that these two calls stay silent.
    list.AddDword(2, 1, 0, 0);
    list.AddString(130, "a");
    int r = c.call(list);
    EXPECT_TRUE(r == 0 || r == -1) << c.message;
    ASSERT_EQ(rec.messages.size(), 1u) << c.message;
    EXPECT_EQ(rec.messages[0], c.message);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 130}));
  }
}

TEST(AttributeList, SetDwordAppendsOnceThenChangesInPlace) {
  CAttributeList list;
  // The first call appends id 30, the second finds it and overwrites slot 1, so the count stays at
  // 1.
  EXPECT_EQ(list.SetDword(30, 1, 5), 1);
  EXPECT_EQ(list.SetDword(30, 1, 7), 1);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetAt(0)->m_dwValue1, 7u);
  EXPECT_EQ(list.SetDword(31, 2, 3), 1);
  const CMusicAttribute* arp = list.Find(31);
  ASSERT_NE(arp, nullptr);
  EXPECT_EQ(arp->m_dwValue1, 0u);
  EXPECT_EQ(arp->m_dwValue2, 3u);
  EXPECT_EQ(arp->m_dwValue3, 0u);
  // Slots outside 1 to 3 are refused whether the id exists (30) or not (32), and the refusal must
  // not append 32.
  EXPECT_EQ(list.SetDword(30, 0, 1), 0);
  EXPECT_EQ(list.SetDword(32, 4, 1), 0);
  EXPECT_EQ(list.GetCount(), 2u);
}

TEST(AttributeList, SetStringReplacesOrAppends) {
  CAttributeList list;
  list.AddString(130, "old");
  EXPECT_EQ(list.SetString(130, "new"), 1);
  EXPECT_EQ(list.GetCount(), 1u);
  std::string t;
  EXPECT_EQ(list.GetString(130, t), 1);
  EXPECT_EQ(t, "new");
  EXPECT_EQ(list.SetString(131, "g"), 1);
  EXPECT_EQ(Ids(list), (std::vector<int>{130, 131}));
}

TEST(AttributeList, RemoveTakesFirstOfDuplicates) {
  CAttributeList list;
  list.AddString(128, "first");
  list.AddString(128, "second");
  EXPECT_EQ(list.RemoveAttribute(128), 1);
  ASSERT_NE(list.Find(128), nullptr);
  EXPECT_EQ(list.Find(128)->GetText(), "second");
  EXPECT_EQ(list.RemoveAttribute(128), 1);
  EXPECT_EQ(list.RemoveAttribute(128), 0);
}

TEST(AttributeList, RemoveAttributeObjectOnlyRemovesThatObject) {
  CAttributeList list;
  list.AddDword(2, 1, 0, 0);
  list.AddDword(2, 2, 0, 0);
  CMusicAttribute* second = list.GetAt(1);
  CMusicAttribute stranger;
  // Matching is by address, not by id: an object outside the list is refused, and of the two
  // entries with id 2 the one holding 2 goes.
  EXPECT_EQ(list.RemoveAttributeObject(&stranger), 0);
  EXPECT_EQ(list.RemoveAttributeObject(second), 1);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetAt(0)->m_dwValue1, 1u);
}

// Round trip through the archive: read attributes replace defaults of the
// same id, stay in file order after the remaining defaults, and repeated ids
// the file itself holds are all kept.
TEST(AttributeList, ReadingReplacesDefaultsAndKeepsFileOrder) {
  partiva::RegisterArchiveClass(CMusicAttribute::kArchiveClass);
  CAttributeList saved;
  saved.AddDword(2, 6, 0, 0);
  saved.AddString(128, "a");
  saved.AddString(128, "b");
  std::string bytes;
  {
    partiva::Archive ar(bytes);
    saved.Serialize(ar);
  }
  CAttributeList target;  // a finger's defaults
  target.AddDword(1, 0, 0, 0);
  target.AddDword(2, 4, 0, 0);
  target.AddDword(3, 100, 0, 0);
  partiva::Archive in(bytes.data(), bytes.size());
  target.Serialize(in);
  // The defaults are 1, 2, 3 and the file holds 2, 128, 128. Reading 2 drops the default 2 and
  // leaves 1, 3, 2; the second 128 joins the first, because only defaults are replaced.
  EXPECT_EQ(Ids(target), (std::vector<int>{1, 3, 2, 128, 128}));
  uint32_t v = 0;
  target.GetDword(2, 1, v);
  EXPECT_EQ(v, 6u);
  EXPECT_EQ(target.GetAt(3)->GetText(), "a");
  EXPECT_EQ(target.GetAt(4)->GetText(), "b");
}

TEST(AttributeList, CountOfZeroOrLessKeepsDefaults) {
  // 0xFFFFFFFF is -1 as a signed count. Both counts read no entry, and the empty rest shows that
  // just the four count bytes were consumed.
  for (uint32_t count : {0u, 0xFFFFFFFFu}) {
    std::string bytes;
    {
      partiva::Archive ar(bytes);
      ar.WriteDword(count);
    }
    CAttributeList list;
    list.AddDword(1, 0, 0, 0);
    partiva::Archive in(bytes.data(), bytes.size());
    list.Serialize(in);
    EXPECT_EQ(Ids(list), (std::vector<int>{1}));
    EXPECT_EQ(in.BytesLeft(), 0u);
  }
}

}  // namespace
