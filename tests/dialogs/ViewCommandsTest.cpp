// The two property commands through the score view's command map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "CommandIds.h"
#include "DialogTestSupport.h"
#include "model/AttributeIds.h"
#include "platform/qt/DialogRunner.h"
#include "view/ViewHostWindow.h"

namespace cmd = partiva::cmd;

namespace {

// The copy owns its pixels, so an image taken here keeps its content when the view later paints
// into the same buffer.
QImage BackBuffer(COrviDTMView* view) { return view->GetBackBuffer()->Image().copy(); }

}  // namespace

TEST(PropertyCommands, ScorePropertiesWritesOnOkOnly) {
  auto doc = NewScore();
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = OpenViewInHost(doc.get(), host);
  ASSERT_TRUE(view->HandlesCommand(cmd::kScoreProperties));
  {
    partiva::ScopedDialogRunner runner([](QDialog& d) {
      // The edit comes before the click on button 2, so the checks below show that a typed value
      // is dropped.
      Control<QLineEdit>(d, "1214")->setText("150");
      Control<QPushButton>(d, "2")->click();
      return d.result();
    });
    EXPECT_TRUE(view->OnCommand(cmd::kScoreProperties));
  }
  // Starting from 0 lets a read that finds nothing fail the check.
  uint32_t tempo = 0;
  doc->m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
  EXPECT_EQ(tempo, 125u);
  EXPECT_FALSE(doc->IsModified());
  {
    // The expectations inside the runner prove nothing if the dialog never opens, so its runs are
    // counted and checked after the command.
    int runs = 0;
    partiva::ScopedDialogRunner runner([&](QDialog& d) {
      ++runs;
      EXPECT_EQ(d.windowTitle(), U("楽譜のプロパティ"));
      Control<QLineEdit>(d, "1214")->setText("150");
      Control<QPushButton>(d, "1")->click();
      return d.result();
    });
    EXPECT_TRUE(view->OnCommand(cmd::kScoreProperties));
    EXPECT_EQ(runs, 1);
  }
  doc->m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
  EXPECT_EQ(tempo, 150u);
  EXPECT_TRUE(doc->IsModified());
}

TEST(PropertyCommands, MemberPropertiesOpensOnTheShownMemberAndRedrawsAtOnce) {
  auto doc = NewScore();
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = OpenViewInHost(doc.get(), host);
  ASSERT_TRUE(view->OnCommand(cmd::kMemberCommands[2]));
  // Clears the mark so that the one checked at the end has to come from the properties command.
  doc->SetModifiedFlag(false);
  // Taken after the switch to member 2; taken earlier, the switch itself could make the images
  // differ and the redraw check would prove nothing.
  const QImage before = BackBuffer(view);
  bool redrawnAtOnce = false;
  {
    partiva::ScopedDialogRunner runner([&](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), U("メンバー C のプロパティ"));
      d.show();
      QApplication::processEvents();
      Control<QComboBox>(d, "1190")->setCurrentIndex(10);  // three flats
      // The score shows the key while the dialog is still open.
      redrawnAtOnce = BackBuffer(view) != before;
      Control<QPushButton>(d, "1")->click();
      return d.result();
    });
    EXPECT_TRUE(view->OnCommand(cmd::kMemberProperties));
  }
  EXPECT_TRUE(redrawnAtOnce);
  EXPECT_EQ(doc->GetMember(2)->GetAttrValue(attr::member::kKey), 10u);
  // Catches a key written to the first member as well as to the shown one.
  EXPECT_EQ(doc->GetMember(0)->GetAttrValue(attr::member::kKey), 0u);
  EXPECT_TRUE(doc->IsModified());
}

TEST(PropertyCommands, MemberPropertiesMarksModifiedEvenWithoutAChange) {
  auto doc = NewScore();
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = OpenViewInHost(doc.get(), host);
  const std::string before = doc->SaveToBytes();
  {
    // Closed with Esc (rejected): the changes stay and the score is marked.
    partiva::ScopedDialogRunner runner([](QDialog& d) {
      d.show();
      QApplication::processEvents();
      d.reject();
      return d.result();
    });
    EXPECT_TRUE(view->OnCommand(cmd::kMemberProperties));
  }
  EXPECT_TRUE(doc->IsModified());
  // The mark does not depend on content here: the saved bytes are equal although IsModified is
  // true.
  EXPECT_EQ(doc->SaveToBytes(), before);
}

TEST(PropertyCommands, EachOkOfTheScoreSheetAndEachMemberVisitAreUndoSteps) {
  auto doc = NewScore();
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = OpenViewInHost(doc.get(), host);
  // Tempo and title change in one OK, so a single undo has to bring both back; the byte
  // comparisons below cover the two together.
  auto sheetOk = [&](const char* tempo) {
    partiva::ScopedDialogRunner runner([&](QDialog& d) {
      Control<QLineEdit>(d, "1214")->setText(tempo);
      Control<QLineEdit>(d, "1211")->setText(U("新しい題"));
      Control<QPushButton>(d, "1")->click();
      return d.result();
    });
    EXPECT_TRUE(view->OnCommand(cmd::kScoreProperties));
  };
  const std::string start = doc->SaveToBytes();
  sheetOk("150");
  const std::string after = doc->SaveToBytes();
  sheetOk("150");  // OK without a change is a step of its own
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 2u);
  {
    // A visit closed by reject still adds a step, the third after the two OKs.
    partiva::ScopedDialogRunner runner([](QDialog& d) {
      d.reject();
      return d.result();
    });
    EXPECT_TRUE(view->OnCommand(cmd::kMemberProperties));
  }
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 3u);
  // The first undo takes back the member visit and the second the OK without a change. Neither had
  // altered the bytes, so the score equals the state after the first OK.
  EXPECT_TRUE(view->OnCommand(cmd::kEditUndo));
  EXPECT_TRUE(view->OnCommand(cmd::kEditUndo));
  EXPECT_EQ(doc->SaveToBytes(), after);
  EXPECT_TRUE(view->OnCommand(cmd::kEditUndo));
  EXPECT_EQ(doc->SaveToBytes(), start);
  // Back at the start the mark is gone as well, and one redo sets it again.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(view->OnCommand(cmd::kEditRedo));
  EXPECT_EQ(doc->SaveToBytes(), after);
  EXPECT_TRUE(doc->IsModified());
}
