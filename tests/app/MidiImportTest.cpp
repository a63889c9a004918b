// "ファイル ▸ インポート ▸ MIDIファイル..." (command 34100) and MIDI files
// opened like scores: the chooser, the dialog's choices and preview, the new
// never-saved score named after the file, and the message for a file that is
// not MIDI.
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include "AppFixture.h"
#include "app/MidiImportCommand.h"
#include "app/MidiImportDlg.h"
#include "model/AttributeIds.h"
#include "perform/StandardMidiFile.h"

namespace {

class MidiImportTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
  }
  // A MIDI file of eight eighth notes C D E F G A B C on member A and a
  // whole note on member C, as our own export writes it.
  std::string MakeMidiFile(const std::string& name) {
    COrviDTMDoc doc;
    doc.OnNewDocument();
    COrviFinger& a = doc.m_Members[0].m_Fingers[0];
    for (int i = 0; i < 8; ++i) a.InsertNote(-1, static_cast<uint8_t>(29 + i), length::kEighth, 0);
    doc.m_Members[2].m_Fingers[0].InsertNote(-1, 30, length::kWhole, 0);
    const std::string path = dir / name;
    WriteText(path, partiva::perform::WriteStandardMidiFile(doc, {}));
    return path;
  }
  size_t OpenScores() const {
    size_t n = 0;
    for (const auto& h : Docs()->GetDocuments()) n += !h->IsClosed();
    return n;
  }
};

TEST_F(MidiImportTest, TheMenuCommandImportsWithTheDialogsChoicesIntoANewUnsavedScore) {
  const std::string path = MakeMidiFile("tune.mid");
  chooser.answers.push_back(path);
  QString preview;
  dialogs.On("MidiImport", [&](QDialog& d) {
    // A grid of quarters, member C's channel left out.
    d.findChild<QComboBox*>("1")->setCurrentIndex(1);
    QListWidget* channels = d.findChild<QListWidget*>("6");
    EXPECT_EQ(channels->count(), 2);
    channels->item(1)->setCheckState(Qt::Unchecked);
    preview = d.findChild<QPlainTextEdit*>("7")->toPlainText();
    return QDialog::Accepted;
  });
  const size_t before = OpenScores();
  ASSERT_TRUE(Frame()->ExecuteCommand(midi_import_text::kCommand));
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::OpenFile);
  EXPECT_NE(chooser.requests[0].filter.find("*.mid"), std::string::npos);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"MidiImport"}));
  EXPECT_NE(preview.indexOf("メンバー A フィンガー 0: 8 音"), -1) << preview.toStdString();
  EXPECT_EQ(preview.indexOf("メンバー C"), -1) << preview.toStdString();
  ASSERT_EQ(OpenScores(), before + 1);
  DocumentHost* host = Docs()->GetDocuments().back().get();
  EXPECT_EQ(host->GetTitle(), "tune");
  EXPECT_TRUE(host->GetPathName().empty());
  EXPECT_TRUE(host->GetDocument()->IsModified());
  // On a grid of quarters no note is shorter than a quarter; nothing on member C.
  const COrviFinger& a = host->GetDocument()->m_Members[0].m_Fingers[0];
  int notes = 0;
  for (int i = 1; i < a.GetCount(); ++i) {
    const CMusicDataObject* o = a.GetObjectAt(i);
    if (o->m_nKind != kind::kNote) continue;
    ++notes;
    EXPECT_LE(o->m_nLength, length::kQuarter);
  }
  EXPECT_GE(notes, 4);
  EXPECT_EQ(host->GetDocument()->m_Members[2].m_Fingers[0].GetCount(), 1);
}

TEST_F(MidiImportTest, CancellingTheDialogOpensNothing) {
  chooser.answers.push_back(MakeMidiFile("tune.mid"));
  const size_t before = OpenScores();
  ASSERT_TRUE(Frame()->ExecuteCommand(midi_import_text::kCommand));
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(OpenScores(), before);
}

TEST_F(MidiImportTest, AMidiFileOpenedLikeAScoreIsImportedWithTheDefaults) {
  const std::string path = MakeMidiFile("Song.MIDI");
  DocumentHost* host = app->OpenDocumentFile(path);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(host->GetTitle(), "Song");
  EXPECT_TRUE(host->GetPathName().empty());
  EXPECT_EQ(host->GetDocument()->m_Members[0].m_Fingers[0].GetCount(), 1 + 8 + 1);  // eight notes and the bar
  EXPECT_EQ(host->GetDocument()->m_Members[2].m_Fingers[0].GetCount(), 1 + 2);
}

TEST_F(MidiImportTest, AFileThatIsNotMidiIsRefusedWithAMessage) {
  const std::string path = dir / "fake.mid";
  WriteText(path, "not music");
  const size_t before = OpenScores();
  EXPECT_EQ(app->OpenDocumentFile(path), nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].rfind("MIDI ファイルを読み込めませんでした。\n" + path + "\n", 0), 0u) << log.messages[0];
  EXPECT_NE(log.messages[0].find("not a Standard MIDI File"), std::string::npos);
  chooser.answers.push_back(path);
  ASSERT_TRUE(Frame()->ExecuteCommand(midi_import_text::kCommand));
  EXPECT_EQ(log.messages.size(), 2u);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(OpenScores(), before);
}

}  // namespace
