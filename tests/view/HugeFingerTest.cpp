// Fingers beyond what small types hold: more objects than 16 bits count, and
// tuplet groups whose 8-bit note count wraps in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "platform/Message.h"
#include "view/OrviDTMView.h"
#include "view/ViewSettings.h"

namespace {

namespace cmd = partiva::cmd;

// A score whose member A, finger 0 holds `count` quarter notes, made with
// partiva-tool pack from its JSON.
std::string PackScoreOfQuarters(const QTemporaryDir& dir, int count) {
  std::string fingers;
  for (int f = 0; f < 10; ++f) {
    if (f) fingers += ",";
    fingers += "{\"attributes\":[],\"objects\":[";
    if (f == 0)
      for (int i = 0; i < count; ++i) {
        if (i) fingers += ",";
        fingers += "{\"kind\":2,\"scale\":" + std::to_string(24 + i % 12) +
                   ",\"length\":3,\"semitone\":0,\"dot\":0,\"tie\":0,\"attributes\":[]}";
      }
    fingers += "]}";
  }
  std::string members;
  for (int m = 0; m < 16; ++m) members += std::string(m ? "," : "") + "{\"attributes\":[],\"fingers\":[" + fingers + "]}";
  const std::string json = "{\"attributes\":[],\"members\":[" + members + "]}";
  const std::string in = dir.filePath("huge.json").toStdString(), out = dir.filePath("huge.ptv").toStdString();
  std::ofstream(in) << json;
  QProcess tool;
  tool.start(PARTIVA_TOOL_PATH, {"pack", QString::fromStdString(in), "-o", QString::fromStdString(out)});
  EXPECT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  return out;
}

class HugeFingerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServices().viewSettings = partiva::ViewSettings{};
    TestServices().showStatusError = [this](const std::string& t) { errors.push_back(t); };
  }
  void TearDown() override {
    TestServices().showStatusError = nullptr;
    host.reset();
  }
  COrviFinger& Finger() { return doc->m_Members[0].GetFinger(0); }

  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
  std::vector<std::string> errors;
};

TEST_F(HugeFingerTest, AFingerOfMoreThan65535ObjectsIsEditedWhereTheCursorIs) {
  QTemporaryDir dir;
  const std::string path = PackScoreOfQuarters(dir, 70'000);
  doc = std::make_unique<COrviDTMDoc>();
  ASSERT_TRUE(doc->OnOpenDocument(path));
  ASSERT_EQ(Finger().GetCount(), 70'001);
  view = OpenViewInHost(doc.get(), host, 1000, 600);
  view->setFocus();
  QApplication::processEvents();
  // Positions on both sides of the 16-bit edge, and the end.
  for (int at : {65'535, 65'536, 65'537, 69'999, 70'001, 70'002}) {
    ASSERT_TRUE(view->SetCursorIndex(at));
    ASSERT_EQ(view->m_nCursorIndex, at);
    view->EnsureCursorVisible();
    ASSERT_TRUE(view->OnCommand(cmd::kInsertRest4));
    // The rest goes where the cursor is, and the cursor stays on it.
    ASSERT_NE(Finger().GetObjectAt(at), nullptr) << at;
    EXPECT_EQ(Finger().GetObjectAt(at)->m_nKind, kind::kRest) << at;
    EXPECT_EQ(view->m_nCursorIndex, at);
    // The caret stays in the window, right of the fixed header.
    const QPoint caret = view->GetCaretPos();
    EXPECT_GE(caret.x(), 290) << at;
    EXPECT_LE(caret.x(), view->viewport()->width()) << at;
  }
  EXPECT_EQ(Finger().GetCount(), 70'007);
  EXPECT_TRUE(errors.empty());
}

TEST_F(HugeFingerTest, TheCursorWalksATupletGroupWhoseCountWrapsWithoutDividingByZero) {
  // The reader refuses such a group; one made in memory must not bring the
  // editor down either.
  doc = sample::NewScore();
  auto first = std::make_unique<CMusicDataObject>();
  first->m_nKind = kind::kRenfu;
  first->m_nScale = 30;
  first->m_nLength = length::kQuarter;
  CMusicDataObject* last = first.get();
  for (int i = 1; i < 256; ++i) {
    last->m_pRenfu = new CMusicDataObject;
    last = last->m_pRenfu;
    last->m_nKind = kind::kRenfu;
    last->m_nScale = 30;
    last->m_nLength = length::kQuarter;
  }
  Finger().AppendObject(std::move(first));
  ASSERT_EQ(Finger().GetObjectAt(1)->GetRenfuCount(), 0);  // 256 wraps in 8 bits
  view = OpenViewInHost(doc.get(), host, 1000, 600);
  view->setFocus();
  ASSERT_TRUE(view->SetCursorIndex(1));
  for (int k = 0; k < 5; ++k) {
    view->m_nRenfuIndex = static_cast<uint8_t>(k);
    EXPECT_TRUE(view->SetCursorIndex(-1));
  }
  EXPECT_TRUE(view->SetCursorIndex(2));
}

#if !defined(__SANITIZE_ADDRESS__)
// 4.5 million dotted whole notes reach past 2^31 pixels: the caret, the
// scroll range and a click at the far end all stay right.
TEST_F(HugeFingerTest, AClickAtTheFarEndOfAFingerLongerThanIntPixelsFindsItsNote) {
  constexpr int kNotes = 4'500'000;
  doc = sample::NewScore();
  Finger().ReserveObjects(kNotes + 1);
  for (int i = 0; i < kNotes; ++i) {
    auto o = std::make_unique<CMusicDataObject>();
    o->m_nKind = kind::kNote;
    o->m_nScale = 30;
    o->m_nLength = length::kWhole;
    o->m_bDot = 1;
    Finger().AppendObject(std::move(o));
  }
  const int64_t end = 310 + int64_t{kNotes} * 480;
  view = OpenViewInHost(doc.get(), host, 1000, 600);
  view->setFocus();
  view->SetHScrollPos(view->GetHScrollLimit() - 60);  // the end 600 pixels left of the right edge
  const int64_t h = view->GetHScrollPos();
  ASSERT_GT(10 * h, int64_t{INT32_MAX});
  // A click 10 pixels left of the last note: the first position whose left
  // edge is at or right of the point is that note's.
  const int x = static_cast<int>(end - 480 - 10 - 10 * h);
  ASSERT_GT(x, 300);
  ASSERT_LT(x, view->viewport()->width());
  view->OnLButtonDown(QPoint(x, 100 * 0 + 120 - view->GetVScrollPos()), false);
  EXPECT_EQ(view->m_nFinger, 0);
  EXPECT_EQ(view->m_nCursorIndex, kNotes);
  // The caret stands at that note's left edge, in the window.
  EXPECT_EQ(view->GetCaretPos().x(), static_cast<int>(end - 480 - 10 * h - 2));
  // The end position is reached and shown too.
  ASSERT_TRUE(view->SetCursorIndex(kNotes + 1));
  view->EnsureCursorVisible();
  ASSERT_TRUE(view->SetCursorIndex(-1));
  EXPECT_GE(view->GetCaretPos().x(), 290);
  EXPECT_LE(view->GetCaretPos().x(), view->viewport()->width());
}
#endif

}  // namespace
