// Mnemonics of the dialogs' labels: each "(&X)" of a label is shown as an
// underlined letter (the label has a buddy), and Alt with that letter takes
// the keyboard to a control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandIds.h"
#include "DialogTestSupport.h"
#include "dialogs/MemberPropertyDlg.h"
#include "dialogs/MusicPropertySheet.h"
#include "model/MessageRecorder.h"
#include "platform/qt/DialogRunner.h"
#include "view/ViewHostWindow.h"

namespace {

// The labels of `d` whose text has a mnemonic but no buddy: Qt shows their
// "&" as it is.
std::vector<std::string> LiteralMnemonics(QDialog& d) {
  std::vector<std::string> found;
  for (QLabel* label : d.findChildren<QLabel*>()) {
    const QString text = label->text();
    const bool mnemonic = text.contains(QRegularExpression(QStringLiteral("&[^&]")));
    if (mnemonic && label->textFormat() != Qt::RichText && !label->buddy()) found.push_back(text.toStdString());
  }
  return found;
}

class Mnemonics : public ::testing::Test {
 protected:
  std::unique_ptr<COrviDTMDoc> doc = NewScore();
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
  COrviFinger& finger = *doc->GetMusicData(0, 0);
  MessageRecorder messages;

  // The note/rest sheet on the object at position 1, with `script` acting on it.
  void NoteSheet(const std::function<void(QDialog&)>& script) {
    view = OpenViewInHost(doc.get(), host);
    int runs = 0;
    partiva::ScopedDialogRunner runner([&](QDialog& d) {
      ++runs;
      script(d);
      return int(QDialog::Rejected);
    });
    ASSERT_TRUE(view->OnCommand(partiva::cmd::kNoteProperties));
    ASSERT_EQ(runs, 1);
  }
};

TEST_F(Mnemonics, NoLabelOfAnyDialogShowsItsAmpersand) {
  finger.InsertNote(-1, 30, length::kQuarter, 0);
  NoteSheet([](QDialog& d) { EXPECT_EQ(LiteralMnemonics(d), std::vector<std::string>{}); });
  {
    partiva::ScopedDialogRunner runner([](QDialog& d) {
      EXPECT_EQ(LiteralMnemonics(d), std::vector<std::string>{});
      return int(QDialog::Rejected);
    });
    RunMusicPropertySheet(*doc);
  }
  CMemberPropertyDlg member(doc->GetMember(0), 0, [] {});
  EXPECT_EQ(LiteralMnemonics(member), std::vector<std::string>{});
}

TEST_F(Mnemonics, AltNOnTheBasicPageGoesToItsFirstControlInUse) {
  struct Case {
    const char* what;
    std::function<void(COrviFinger&)> fill;
    const char* focused;  // object name of the control that gets the keyboard, "" for none
  };
  const Case cases[] = {
      {"note: the step", [](COrviFinger& f) { f.InsertNote(-1, 30, length::kQuarter, 0); }, "1170"},
      {"rest: the dot", [](COrviFinger& f) { f.InsertObject(-1, kind::kRest, length::kQuarter, 0, 0, nullptr, nullptr); },
       "1174"},
      {"measure bar: nothing to change", [](COrviFinger& f) { f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr); },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.reset();
    doc = NewScore();
    COrviFinger& f = *doc->GetMusicData(0, 0);
    c.fill(f);
    NoteSheet([&](QDialog& d) {
      d.show();
      d.activateWindow();
      QApplication::processEvents();
      QLabel* label = nullptr;
      for (QLabel* l : d.findChildren<QLabel*>())
        if (l->text() == U("種類(&N) :")) label = l;
      ASSERT_NE(label, nullptr);
      EXPECT_NE(label->buddy(), nullptr);
      QWidget* before = QApplication::focusWidget();
      QTest::keyClick(&d, Qt::Key_N, Qt::AltModifier);
      QApplication::processEvents();
      QWidget* now = QApplication::focusWidget();
      if (*c.focused) {
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->objectName().toStdString(), c.focused);
      } else {
        EXPECT_EQ(now, before);
      }
    });
  }
}

}  // namespace
