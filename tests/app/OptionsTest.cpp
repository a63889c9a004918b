// The options sheet: copies in, OK writes back, Cancel changes nothing.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>

#include "AppFixture.h"
#include "app/SetupSheet.h"

namespace {

// SetUp gives the settings known values that ChangeEverything then moves away from, so a test can
// tell a value that was kept from one that was written back. For example, the wheel speed goes
// from 2 to 5 and the measure number flag from 1 to 0.
class OptionsTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
    // The settings are changed in memory after the start, so the ini file still holds kReadyIni.
    // The OK test relies on that when it compares the file before the program ends.
    app->m_bNotShowLogo = 1;
    app->m_strEditorPath = "/usr/bin/ed";
    app->m_Orvi.orviPath = "/opt/orvi";
    app->m_Orvi.optionF = true;
    app->m_Orvi.optionX = false;
    app->m_bAutoMeasureCheck = 0;
    app->m_bMeasureNumber = 1;
    app->m_nWheelSpeed = 2;
  }
  // Visits every page and changes every control.
  static void ChangeEverything(QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    // Each of the three pages is shown once before any control is touched, so OK has to deal with
    // pages that have been visited. The case where they have not been visited has a test of its
    // own.
    for (int i = 0; i < 3; ++i) tabs->setCurrentIndex(i);
    tabs->setCurrentIndex(0);
    Child<QCheckBox>(d, "1221")->setChecked(false);
    Child<QLineEdit>(d, "1265")->setText("/usr/bin/vi");
    tabs->setCurrentIndex(1);
    Child<QLineEdit>(d, "1075")->setText("/elsewhere");
    for (const char* id : {"1307", "1308", "1309", "1310", "1311", "1312"}) {
      // The boxes are flipped and not set to a fixed state, so each one is sure to differ from its
      // setting. Only optionF starts on, so afterwards it is off and the other five are on.
      auto* c = Child<QCheckBox>(d, id);
      c->setChecked(!c->isChecked());
    }
    tabs->setCurrentIndex(2);
    Child<QCheckBox>(d, "1227")->setChecked(true);
    Child<QCheckBox>(d, "1231")->setChecked(false);
    Child<QSlider>(d, "1239")->setValue(5);
  }
};

}  // namespace

TEST_F(OptionsTest, OpensOnTheGeneralPageWithTheSettingsCopiedIn) {
  // The expectations in the callback run only if the sheet really opens. Without this flag, a
  // command that showed nothing would pass.
  bool checked = false;
  dialogs.On("OptionSheet", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Partiva オプション");
    auto* tabs = d.findChild<QTabWidget*>();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), "全般");
    EXPECT_EQ(tabs->tabText(1), "Orvi設定");
    EXPECT_EQ(tabs->tabText(2), "譜面エディター");
    EXPECT_TRUE(Child<QCheckBox>(d, "1221")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(d, "1265")->text(), "/usr/bin/ed");
    EXPECT_TRUE(Child<QLineEdit>(d, "1265")->isReadOnly());
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Child<QLineEdit>(d, "1075")->text(), "/opt/orvi");
    // Only optionF is on at this point, so a checked 1310 beside an unchecked 1308 shows that the
    // options reach their own boxes.
    EXPECT_TRUE(Child<QCheckBox>(d, "1310")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(d, "1308")->isChecked());
    tabs->setCurrentIndex(2);
    auto* slider = Child<QSlider>(d, "1239");
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 5);
    EXPECT_EQ(slider->value(), 2);
    // The slider holds values to its range of 1 to 5, so 0 becomes 1 and 9 becomes 5. An
    // out-of-range speed therefore cannot come from this control.
    slider->setValue(0);
    EXPECT_EQ(slider->value(), 1);
    slider->setValue(9);
    EXPECT_EQ(slider->value(), 5);
    checked = true;
    return int(QDialog::Rejected);
  });
  EXPECT_TRUE(Frame()->ExecuteCommand(32815));
  EXPECT_TRUE(checked);
}

TEST_F(OptionsTest, CancelAfterChangingEverythingLeavesTheSettings) {
  dialogs.On("OptionSheet", [](QDialog& d) {
    ChangeEverything(d);
    // The changes are made in the controls first and the sheet is then rejected, so a control that
    // wrote to the settings at once would be caught below.
    return int(QDialog::Rejected);
  });
  Frame()->ExecuteCommand(32815);
  EXPECT_EQ(app->m_bNotShowLogo, 1);
  EXPECT_EQ(app->m_strEditorPath, "/usr/bin/ed");
  EXPECT_EQ(app->m_Orvi.orviPath, "/opt/orvi");
  EXPECT_TRUE(app->m_Orvi.optionF);
  EXPECT_FALSE(app->m_Orvi.optionX);
  EXPECT_EQ(app->m_bAutoMeasureCheck, 0);
  EXPECT_EQ(app->m_nWheelSpeed, 2);
}

TEST_F(OptionsTest, OkWritesEveryValueBack) {
  dialogs.On("OptionSheet", [](QDialog& d) {
    ChangeEverything(d);
    // The button named 1 is OK. Returning the dialog's own result means the click has to close the
    // sheet as accepted, and the test does not decide the outcome itself.
    Click(d, "1");
    return d.result();
  });
  Frame()->ExecuteCommand(32815);
  EXPECT_EQ(app->m_bNotShowLogo, 0);
  EXPECT_EQ(app->m_strEditorPath, "/usr/bin/vi");
  EXPECT_EQ(app->m_Orvi.orviPath, "/elsewhere");
  EXPECT_TRUE(app->m_Orvi.optionA && app->m_Orvi.optionI && app->m_Orvi.optionM && app->m_Orvi.optionS &&
              app->m_Orvi.optionX);
  EXPECT_FALSE(app->m_Orvi.optionF);
  EXPECT_EQ(app->m_bAutoMeasureCheck, 1);
  EXPECT_EQ(app->m_bMeasureNumber, 0);
  EXPECT_EQ(app->m_nWheelSpeed, 5);
  // Only in memory until the program ends.
  EXPECT_EQ(ReadText(ini), kReadyIni);
  // Ending the program is what writes the settings to the ini file.
  Exit();
  EXPECT_NE(ReadText(ini).find("WheelSpeed=5"), std::string::npos);
}

// Only the first page is touched before OK. The settings of the other two must not be overwritten
// with the blank or default state of controls that were not shown.
TEST_F(OptionsTest, OkWithoutVisitingTheOtherPagesKeepsTheirValues) {
  dialogs.On("OptionSheet", [](QDialog& d) {
    Child<QCheckBox>(d, "1221")->setChecked(false);
    Click(d, "1");
    return d.result();
  });
  Frame()->ExecuteCommand(32815);
  EXPECT_EQ(app->m_bNotShowLogo, 0);
  EXPECT_EQ(app->m_Orvi.orviPath, "/opt/orvi");
  EXPECT_TRUE(app->m_Orvi.optionF);
  EXPECT_FALSE(app->m_Orvi.optionX);
  EXPECT_EQ(app->m_bAutoMeasureCheck, 0);
  EXPECT_EQ(app->m_bMeasureNumber, 1);
  EXPECT_EQ(app->m_nWheelSpeed, 2);
}

TEST_F(OptionsTest, BrowseButtonsReplaceThePathsOnlyWhenSomethingIsChosen) {
  // The sheet is built directly and not run as a modal dialog, so the buttons can be pressed one
  // after another without a dialog callback.
  COptionSheet sheet(app.get());
  sheet.GetTabs()->setCurrentIndex(1);
  auto* orviEdit = Child<QLineEdit>(sheet, "1075");
  // The answers are used in order. The empty one stands for a cancel and leaves /opt/orvi in
  // place, and the second replaces it although no such folder was created.
  chooser.answers = {"", dir / "no player here"};
  Click(sheet, "1208");
  EXPECT_EQ(orviEdit->text(), "/opt/orvi");
  Click(sheet, "1208");  // accepted without looking for Orvi.exe
  EXPECT_EQ(orviEdit->text().toStdString(), dir / "no player here");
  ASSERT_EQ(chooser.requests.size(), 2u);
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::Folder);
  EXPECT_EQ(chooser.requests[0].title, "Orvi.exe のあるフォルダを指定してください");
  EXPECT_TRUE(log.messages.empty());

  sheet.GetTabs()->setCurrentIndex(0);
  chooser.answers = {"/usr/bin/nano"};
  Click(sheet, "1266");
  EXPECT_EQ(Child<QLineEdit>(sheet, "1265")->text(), "/usr/bin/nano");
  // The list of requests keeps growing through the test, so after two folder requests the editor's
  // request is at index 2.
  EXPECT_EQ(chooser.requests[2].title, "テキストエディタを指定してください");
  EXPECT_EQ(chooser.requests[2].kind, partiva::FileRequest::Kind::OpenFile);
}
