// First-run dialog, About box, link control.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include <vector>

#include "AppFixture.h"
#include "StringIds.h"
#include "StringTable.h"
#include "app/AboutDlg.h"
#include "app/FirstRunDlg.h"
#include "app/HelpWindow.h"
#include "app/HyperLinkStatic.h"
#include "platform/qt/DialogRunner.h"

namespace {

// Gives the first-run and About tests a started application. The plain TEST cases further down
// call widgets and functions directly and do without it.
class DialogsTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
  }
};

// Sends only the press, without a release, so the link has to react to the press itself. sendEvent
// delivers at once, and the result can be checked right after the call.
void LeftClick(QWidget* w) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

}  // namespace

TEST_F(DialogsTest, FirstRunAcceptsOnlyAFolderWithThePlayer) {
  std::string good = MakeOrviFolder();
  std::string bad = dir / "empty";
  mkdir(bad.c_str(), 0755);
  CFirstRunDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Partiva 初期設定");
  auto* ok = Child<QPushButton>(dlg, "1");
  auto* instruction = Child<QLabel>(dlg, "1033");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(ok->text(), "設定完了");
  EXPECT_EQ(Child<QPushButton>(dlg, "2")->text(), "終了");
  EXPECT_EQ(instruction->text(), "上にある [指定(B)...] ボタンか [内蔵プレーヤーを使う] ボタンをクリックしてください。");
  EXPECT_TRUE(Child<QLineEdit>(dlg, "1075")->isReadOnly());

  // One answer is used per click on "1268", in this order: cancelled, a folder without the player,
  // a good folder, the bad one again.
  chooser.answers = {"", bad, good, bad};
  Click(dlg, "1268");  // cancelled: nothing
  EXPECT_TRUE(log.messages.empty());
  Click(dlg, "1268");  // no Orvi.exe
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], partiva::LoadResourceString(partiva::str::kPlayerNotFound));
  EXPECT_FALSE(ok->isEnabled());
  Click(dlg, "1268");
  EXPECT_TRUE(ok->isEnabled());
  // The first accepted folder does three things together: it enables OK, is returned by GetFolder
  // and changes the instruction text.
  EXPECT_EQ(dlg.GetFolder(), good);
  EXPECT_FALSE(dlg.UsesBuiltinPlayer());
  EXPECT_EQ(instruction->text(), "下の [設定完了] ボタンをクリックしてください");
  Click(dlg, "1268");  // a bad choice after a good one keeps the good one
  // The second refusal is reported like the first, but the folder and the OK button keep their
  // state.
  EXPECT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(dlg.GetFolder(), good);
  EXPECT_TRUE(ok->isEnabled());
  ASSERT_EQ(chooser.requests.size(), 4u);
  EXPECT_EQ(chooser.requests[0].title, "Orviをインストールしたフォルダを指定してください");
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::Folder);
  // The chooser has to belong to this dialog, as the dialog is still open while the user picks a
  // folder.
  EXPECT_EQ(chooser.requests[0].parent, &dlg);
}

TEST_F(DialogsTest, FirstRunCanBeCompletedWithTheBuiltinPlayer) {
  std::string good = MakeOrviFolder();
  CFirstRunDlg dlg;
  auto* ok = Child<QPushButton>(dlg, "1");
  EXPECT_EQ(Child<QPushButton>(dlg, "1270")->text(), "内蔵プレーヤーを使う");
  Click(dlg, "1270");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(dlg.UsesBuiltinPlayer());
  // With the built-in player the folder is empty although OK is enabled, so a caller must ask
  // UsesBuiltinPlayer before it relies on GetFolder.
  EXPECT_EQ(dlg.GetFolder(), "");
  EXPECT_EQ(Child<QLabel>(dlg, "1033")->text(), "下の [設定完了] ボタンをクリックしてください");
  // Choosing Orvi afterwards makes Orvi the player again.
  chooser.answers = {good};
  Click(dlg, "1268");
  EXPECT_FALSE(dlg.UsesBuiltinPlayer());
  EXPECT_EQ(dlg.GetFolder(), good);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(DialogsTest, FirstRunButtonsStandWhereTheTextSaysWithRoomForTheirTexts) {
  CFirstRunDlg dlg;
  dlg.show();
  // The layout sets the final geometry when the dialog is shown, so positions and widths are
  // measured only after this.
  QApplication::processEvents();
  auto* instruction = Child<QLabel>(dlg, "1033");
  // Mapped to dialog coordinates, because y() is relative to the direct parent and could not be
  // compared between widgets with different parents.
  const int instructionTop = instruction->mapTo(&dlg, QPoint(0, 0)).y();
  for (const char* id : {"1268", "1270", "1303"}) {
    SCOPED_TRACE(id);
    auto* b = Child<QPushButton>(dlg, id);
    // "上にある": the two buttons it names stand above the instruction.
    if (std::string(id) != "1303") EXPECT_LE(b->mapTo(&dlg, QPoint(0, b->height())).y(), instructionTop);
    // The text keeps clear of the button's edges by half a line on each side.
    const QFontMetrics fm = b->fontMetrics();
    // The free width is what the text leaves over. One line height in total means half a line on
    // each side of a centred text.
    EXPECT_GE(b->width() - fm.horizontalAdvance(b->text()), fm.height()) << b->width();
  }
  // "下の [設定完了]": OK stands below it.
  EXPECT_GE(Child<QPushButton>(dlg, "1")->mapTo(&dlg, QPoint(0, 0)).y(),
            instructionTop + instruction->height());
}

TEST_F(DialogsTest, FirstRunHelpOpensTheSetUpPageAndMovesTheDialog) {
  CFirstRunDlg dlg;
  dlg.move(300, 300);
  // Without help files the click neither logs a message nor opens an address, yet the dialog still
  // goes to (50, 50).
  Click(dlg, "1303");  // no help installed: the dialog still moves, says nothing
  EXPECT_EQ(dlg.pos(), QPoint(50, 50));
  EXPECT_TRUE(urls.urls.empty());
  EXPECT_TRUE(log.messages.empty());
  // The paths are put in single quotes so that the shell keeps names with blanks whole.
  std::string cmd = std::string("cp -r '") + PARTIVA_HELP_SOURCE + "' '" + dir / "help" + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Moved away again, as the position check after the second click would otherwise pass on the
  // first click's result.
  dlg.move(300, 300);
  Click(dlg, "1303");
  EXPECT_EQ(dlg.pos(), QPoint(50, 50));
  EXPECT_TRUE(urls.urls.empty());
  // The dialog's own help window, so it can be read while the dialog waits,
  // in a column at the right edge of the desktop.
  CHelpWindow* help = CHelpWindow::Find(&dlg);
  ASSERT_NE(help, nullptr);
  // Being a child of the dialog keeps the window usable, since Qt does not block the children of a
  // modal dialog.
  EXPECT_EQ(help->parentWidget(), &dlg);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->GetBrowser()->source(), QUrl::fromLocalFile(QString::fromStdString(dir / "help/html/start/setup.htm")));
  const QRect desk = dlg.screen()->availableGeometry();
  EXPECT_EQ(help->width(), 350);
  EXPECT_EQ(help->height(), desk.height());
  // QRect::right() is left + width - 1, hence the + 1. On a desktop from 0 with a width of 1920,
  // right() is 1919, and the window stands at x = 1570 because 1570 + 350 = 1920.
  EXPECT_EQ(help->x() + help->width(), desk.right() + 1);
  EXPECT_EQ(help->y(), desk.top());
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(DialogsTest, AboutBoxShowsVersionFormatAndTheLink) {
  std::vector<std::string> seen;
  dialogs.On("100", [&](QDialog& d) {
    d.show();  // as when it runs
    // The texts are collected here and compared after the command. If the dialog never appeared,
    // seen would stay empty and the comparison would fail.
    seen.push_back(Child<QLineEdit>(d, "1155")->text().toStdString());
    seen.push_back(Child<QLineEdit>(d, "1154")->text().toStdString());
    auto* link = Child<CHyperLinkStatic>(d, "1223");
    EXPECT_TRUE(link->HasToolTip());
    EXPECT_EQ(link->toolTip(), "Partiva の最新情報はこちらで！掲示板に何か書いていってくださいね。");
    EXPECT_EQ(d.windowTitle(), "Partiva のﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(Qt::white));
    LeftClick(link);
    d.hide();
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(Frame()->ExecuteCommand(57664));
  EXPECT_EQ(seen, (std::vector<std::string>{"2.1 - Build 2752", "PTV File Format Ver.2.0"}));
  ASSERT_EQ(urls.urls.size(), 1u);
  EXPECT_EQ(urls.urls[0], CAboutDlg::kHomePageAddress);
}

TEST(HyperLinkTest, UrlsOpenAsTheyAreAnythingElseAsMail) {
  struct Case {
    const char* text;
    const char* target;
  } cases[] = {{"https://partiva.example.org/", "https://partiva.example.org/"},
               {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
               {"ftp://files.example.net/orvi", "ftp://files.example.net/orvi"},
               {"www.example.com", "http://www.example.com"},
               {"someone@example.com", "mailto:someone@example.com"}};
  for (const Case& c : cases) EXPECT_EQ(CHyperLinkStatic::TargetOf(c.text).toStdString(), c.target) << c.text;
  CHyperLinkStatic link("x");
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(link.HasToolTip());
}

TEST(FileFilterTest, DesignedFiltersBecomeQtFilters) {
  // "(*.ptv)" already stands in the description and is not repeated, while the pattern "*" differs
  // from the "(*.*)" shown there and is appended as "(*)". Qt separates filters with ";;".
  EXPECT_EQ(partiva::ToQtFileFilter("Partiva 楽譜ファイル(*.ptv)|*.ptv|すべてのファイル (*.*)|*||"),
            "Partiva 楽譜ファイル(*.ptv);;すべてのファイル (*.*) (*)");
  EXPECT_EQ(partiva::ToQtFileFilter("実行ファイル (*.exe)|*.exe||"), "実行ファイル (*.exe)");
  // Qt expects blanks between the patterns of one filter, so the semicolon is replaced.
  EXPECT_EQ(partiva::ToQtFileFilter("Text|*.txt;*.mus||"), "Text (*.txt *.mus)");
  // A text without any "|" passes through unchanged.
  EXPECT_EQ(partiva::ToQtFileFilter("Images (*.png)"), "Images (*.png)");
}

// The end of the outermost modal dialog is told to whoever filters the
// application's events, once, before RunModalDialog returns; a dialog shown
// from within another one tells nothing when it ends.
TEST(ModalDialogsEnded, SentOnceWhenTheOutermostDialogEnds) {
  struct Counter : QObject {
    int ended = 0;
    bool eventFilter(QObject* watched, QEvent* e) override {
      // A filter on the application object sees the events of all objects, so the receiver is
      // compared as well. Returning false lets every event continue to its target.
      if (e->type() == partiva::ModalDialogsEndedEvent() && watched == QCoreApplication::instance()) ++ended;
      return false;
    }
  } counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  std::vector<int> seenInside;
  {
    // The handler calls itself through the inner dialog: the outer one opens it before recording
    // its own count, so inner is recorded first and outer after inner has ended.
    partiva::ScopedDialogRunner runner([&](QDialog& d) {
      if (d.objectName() == "outer") {
        QDialog inner;
        inner.setObjectName("inner");
        partiva::RunModalDialog(inner);
      }
      seenInside.push_back(counter.ended);
      return static_cast<int>(QDialog::Accepted);
    });
    QDialog outer;
    outer.setObjectName("outer");
    EXPECT_EQ(partiva::RunModalDialog(outer), QDialog::Accepted);
    EXPECT_EQ(counter.ended, 1);
    QDialog next;
    partiva::RunModalDialog(next);
    // A second outermost dialog sends its own event, so the count goes up once for each outermost
    // run.
    EXPECT_EQ(counter.ended, 2);
  }
  QCoreApplication::instance()->removeEventFilter(&counter);
  // Neither the inner dialog's end nor anything before an outer one's.
  EXPECT_EQ(seenInside, (std::vector<int>{0, 0, 1}));
}
