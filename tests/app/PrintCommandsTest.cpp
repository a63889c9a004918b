// "ファイル ▸ 印刷...", "印刷プレビュー" and "PDF書き出し...": the dialogs they
// ask, the pages they make (the same through the PDF writer and through a
// printer), and a long score written page by page that can be stopped.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>

#include "AppFixture.h"
#include "CommandIds.h"
#include "app/PrintCommands.h"
#include "render/PageLayout.h"
#include "render/QtPagePainter.h"
#include "app/ChildFrame.h"
#include "view/OrviDTMView.h"

namespace {

namespace fs = std::filesystem;
using partiva::print::PageLayout;
using partiva::print::PageOptions;

// Looks in three fixed folders in order and leaves PATH aside, so a tool installed elsewhere
// counts as absent. An empty string means not found, which is what havePoppler tests.
std::string Which(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (fs::exists(p)) return p;
  }
  return {};
}

// Output of a program run through the shell-free runner of the tests.
std::string Capture(const std::string& command) {
  std::string out;
  // popen hands the command to a shell, so the callers quote their paths and may redirect stderr.
  // Standard output is collected in blocks; the exit status is dropped, and a failed start gives
  // an empty string.
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// Reads the count after "Pages:" in pdfinfo's output: the 6 skips that label and stoi skips the
// padding, so "Pages:   12" gives 12. Without the label, as when the file can't be read, the
// result is -1, which matches no real page count.
int PdfPages(const std::string& pdf) {
  const std::string info = Capture("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// At 72 dpi one pixel is one PDF point, so a 612 x 792 point page becomes a 612 x 792 image. Pages
// count from 1. With -singlefile the output is named exactly out + ".png", with no page number
// added. The conversion gives both sides of a comparison the same pixel format.
QImage PdfPage(const std::string& pdf, int page, const std::string& out) {
  Capture("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
          "' '" + out + "'");
  return QImage(QString::fromStdString(out + ".png")).convertToFormat(QImage::Format_RGB32);
}

class PrintCommandsTest : public AppTest {
 protected:
  DocumentHost* host = nullptr;
  // The tests that need these tools first check what they can without them, then skip the rest
  // when either is missing.
  bool havePoppler = !Which("pdfinfo").empty() && !Which("pdftoppm").empty();

  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
    host = app->OnFileNew();
    ASSERT_NE(host, nullptr);
    // The options are reached by reference and keep what a dialog chose, so they are reset here;
    // otherwise one test's paper or member would carry over into the next.
    GetPrintOptions() = PageOptions{};
    COrviDTMDoc& doc = *host->GetDocument();
    for (int m : {0, 2})
      for (int f : {0, 1, 3}) {
        COrviFinger& finger = doc.m_Members[m].m_Fingers[f];
        for (int i = 0; i < 160; ++i) {
          // The second argument runs through 26 to 42, since 5 and 17 share no factor, and the
          // third through 3, 4, 5. For i = 4 and f = 1 that is 26 + 21 % 17 = 30 and 3 + 1 = 4. A
          // bar follows every fourth note, giving 40 bars a finger.
          finger.InsertNote(-1, static_cast<uint8_t>(26 + (i * 5 + f) % 17), static_cast<uint8_t>(3 + i % 3), 0);
          if (i % 4 == 3) finger.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        }
      }
  }

  // Paginates the score afresh, without drawing, to get a count the written files can be compared
  // with. The check inside is an EXPECT because gtest's ASSERT macros can't be used in a function
  // that returns a value.
  int ExpectedPages(const PageOptions& options) {
    PageLayout layout(*host->GetDocument(), options);
    EXPECT_TRUE(layout.Paginate());
    return layout.PageCount();
  }
};

TEST_F(PrintCommandsTest, TheFileMenuOffersPrintingWithCtrlP) {
  QAction* print = Frame()->GetCommandAction(partiva::cmd::kFilePrint);
  ASSERT_NE(print, nullptr);
  EXPECT_TRUE(print->isEnabled());
  EXPECT_TRUE(print->shortcuts().contains(QKeySequence("Ctrl+P")));
  EXPECT_TRUE(print->text().startsWith("印刷(&P)..."));
  QAction* pdf = Frame()->GetCommandAction(print_text::kExportPdf);
  ASSERT_NE(pdf, nullptr);
  EXPECT_TRUE(pdf->text().startsWith("PDF書き出し"));
  EXPECT_TRUE(Frame()->GetCommandAction(partiva::cmd::kFilePrintPreview)->text().startsWith("印刷プレビュー"));
}

TEST_F(PrintCommandsTest, PdfExportWritesThePagesOfTheChosenOptions) {
  dialogs.On("pdfOptions", [](QDialog& d) {
    d.findChild<QComboBox*>("paper")->setCurrentIndex(1);        // Letter
    d.findChild<QComboBox*>("orientation")->setCurrentIndex(1);  // landscape
    // The member list has one entry ahead of the members, so the index is the member number plus
    // one: 3 gives member 2, as checked below.
    d.findChild<QComboBox*>("members")->setCurrentIndex(3);      // member C
    d.findChild<QComboBox*>("staffSize")->setCurrentIndex(4);    // 9 mm
    return static_cast<int>(QDialog::Accepted);
  });
  // The answer has no extension on purpose: the file is expected as song.pdf.
  chooser.answers.push_back(dir / "song");
  ASSERT_TRUE(Frame()->ExecuteCommand(print_text::kExportPdf));
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].initialPath, host->GetTitle() + ".pdf");
  EXPECT_EQ(chooser.requests[0].title, "PDF書き出し");
  EXPECT_TRUE(log.messages.empty());
  const std::string pdf = dir / "song.pdf";
  ASSERT_EQ(ReadText(pdf).rfind("%PDF-", 0), 0u);
  const PageOptions& chosen = GetPrintOptions();
  EXPECT_EQ(chosen.paper, partiva::print::PaperSize::kLetter);
  EXPECT_TRUE(chosen.landscape);
  EXPECT_EQ(chosen.member, 2);
  EXPECT_EQ(chosen.staffHeightMm, 9.0);
  if (!havePoppler) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are not installed";
  EXPECT_EQ(PdfPages(pdf), ExpectedPages(chosen));
  // Letter is 612 x 792 points, so landscape swaps the two.
  EXPECT_NE(Capture("pdfinfo '" + pdf + "'").find("792 x 612"), std::string::npos);
  EXPECT_FALSE(host->GetDocument()->IsModified());
}

TEST_F(PrintCommandsTest, CancellingTheOptionsOrTheFileWritesNothing) {
  ASSERT_TRUE(Frame()->ExecuteCommand(print_text::kExportPdf));  // the options are cancelled
  EXPECT_TRUE(chooser.requests.empty());
  dialogs.On("pdfOptions", [](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  ASSERT_TRUE(Frame()->ExecuteCommand(print_text::kExportPdf));  // the chooser is cancelled
  // One request after two runs: the first ended at the options and did not reach the chooser.
  EXPECT_EQ(chooser.requests.size(), 1u);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(QDir(QString::fromStdString(dir.path())).entryList({"*.pdf"}).isEmpty());
}

TEST_F(PrintCommandsTest, PrintingThroughThePrintDialogToAPdfPrinterGivesTheSamePages) {
  const std::string printed = dir / "printed.pdf";
  bool sawScoreTab = false;
  dialogs.On("QPrintDialog", [&](QDialog& d) {
    auto& pd = static_cast<QPrintDialog&>(d);
    // Sends the dialog's own printer to a PDF file, so the printing path runs without a real
    // printer and leaves something to compare.
    pd.printer()->setOutputFormat(QPrinter::PdfFormat);
    pd.printer()->setOutputFileName(QString::fromStdString(printed));
    if (auto* members = d.findChild<QComboBox*>("members")) {
      sawScoreTab = true;
      members->setCurrentIndex(1);  // member A
    }
    return static_cast<int>(QDialog::Accepted);
  });
  ASSERT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kFilePrint));
  EXPECT_TRUE(sawScoreTab);
  EXPECT_TRUE(log.messages.empty());
  ASSERT_TRUE(fs::exists(printed));
  EXPECT_EQ(GetPrintOptions().member, 0);

  // The same options through the PDF writer.
  const std::string written = dir / "written.pdf";
  std::string error;
  ASSERT_TRUE(partiva::print::WriteScorePdf(*host->GetDocument(), GetPrintOptions(), written, {}, error)) << error;
  if (!havePoppler) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are not installed";
  const int pages = ExpectedPages(GetPrintOptions());
  ASSERT_GT(pages, 1);
  EXPECT_EQ(PdfPages(printed), pages);
  EXPECT_EQ(PdfPages(written), pages);
  // The first and the last page are compared; a difference in page breaking that builds up over
  // the score would show on the last.
  for (int p : {1, pages}) {
    const QImage a = PdfPage(printed, p, dir / "a"), b = PdfPage(written, p, dir / "b");
    ASSERT_EQ(a.size(), b.size());
    int differ = 0, ink = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        // A grey difference of up to 64 is accepted, which leaves room for small differences in
        // edge smoothing.
        differ += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
        ink += qGray(a.pixel(x, y)) < 128;
      }
    // Two blank pages would also match, so the page must hold a fair amount of dark pixels. The
    // limit below is one pixel in a thousand: a 595 x 842 page must have fewer than 500 that
    // differ.
    EXPECT_GT(ink, 1000) << "page " << p;
    EXPECT_LT(differ, a.width() * a.height() / 1000) << "page " << p;
  }
}

TEST_F(PrintCommandsTest, ThePreviewShowsEveryPage) {
  auto* view = qobject_cast<COrviDTMView*>(host->GetFrame()->GetView());
  ASSERT_NE(view, nullptr);
  const QImage before = view->GetBackBuffer()->Image();
  int shownPages = -1;
  bool viewKept = false;
  dialogs.On("printPreview", [&](QDialog& d) {
    auto* widget = d.findChild<QPrintPreviewWidget*>();
    if (widget) {
      // Makes the preview generate its pages now, so that pageCount has a result to report. If no
      // preview widget is found, shownPages stays -1 and the comparison fails.
      widget->updatePreview();
      shownPages = widget->pageCount();
    }
    // The window behind the preview keeps showing the score.
    viewKept = view->GetBackBuffer()->Image() == before;
    return static_cast<int>(QDialog::Rejected);
  });
  ASSERT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kFilePrintPreview));
  EXPECT_EQ(shownPages, ExpectedPages(GetPrintOptions()));
  EXPECT_GT(shownPages, 1);
  EXPECT_TRUE(viewKept);
  EXPECT_EQ(view->GetBackBuffer()->Image().pixel(200, 100), qRgb(128, 128, 128));
}

// A score of more than 200 pages: written as it is drawn (the file grows
// while the pages are made), and a stop leaves no file at all.
TEST_F(PrintCommandsTest, ALongScoreIsWrittenPageByPageAndAStopLeavesNoFile) {
  COrviDTMDoc& doc = *host->GetDocument();
  COrviFinger& f = doc.m_Members[5].m_Fingers[0];
  // SetUp left member 5 empty, so its pages come from these 27000 notes alone, each followed by a
  // bar. The page count is asserted below because the stop at page 120 relies on it.
  for (int i = 0; i < 27000; ++i) {
    f.InsertNote(-1, static_cast<uint8_t>(22 + i % 25), length::kWhole, 0);
    f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  }
  PageOptions options;
  options.member = 5;
  const int pages = ExpectedPages(options);
  ASSERT_GE(pages, 200);
  // A folder of its own, so that the byte count and the emptiness check see nothing but the
  // export's files.
  const fs::path folder = dir / "out";
  fs::create_directory(folder);
  const std::string path = (folder / "long.pdf").string();
  // The bytes of the files open in this process under `folder` (the file
  // being written may have no name there until it is complete).
  auto folderBytes = [&] {
    uintmax_t n = 0;
    // Each entry here is a link to an open file. The link's target tells whether it lies under the
    // folder, even for a file without a name, and stat through the entry gives its current size.
    // Reading a link may fail, so the error code form is used and such entries are passed over.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(e.path(), ec).string();
      struct stat st {};
      if (!ec && target.rfind(folder.string(), 0) == 0 && stat(e.path().c_str(), &st) == 0) n += st.st_size;
    }
    return n;
  };
  uintmax_t atHalf = 0;
  std::string error;
  ASSERT_TRUE(partiva::print::WriteScorePdf(doc, options, path, [&](int done, int count) {
    // Sampled from inside the progress callback, while the file is still open: with 201 pages,
    // when done is 100. Returning true lets the export go on.
    if (done == count / 2) atHalf = folderBytes();
    return true;
  }, error)) << error;
  const uintmax_t whole = fs::file_size(path);
  // A quarter rather than a half leaves room for data still buffered. If the pages were held back
  // until the end, atHalf would be near zero.
  EXPECT_GT(atHalf, whole / 4) << "half the pages are in the file before the rest are drawn";
  if (havePoppler) EXPECT_EQ(PdfPages(path), pages);

  fs::remove(path);
  // Returning false stops the export. This happens when done reaches 120, well into a score of at
  // least 200 pages, so there is partial output to clean up.
  EXPECT_FALSE(partiva::print::WriteScorePdf(doc, options, path, [](int done, int) { return done < 120; }, error));
  EXPECT_TRUE(fs::is_empty(folder)) << "neither the file nor a temporary one is left";
  // An older file of that name stays as it was.
  WriteText(path, "old");
  EXPECT_FALSE(partiva::print::WriteScorePdf(doc, options, path, [](int done, int) { return done < 3; }, error));
  EXPECT_EQ(ReadText(path), "old");
}

// The editor's PDF export of a long score shows a progress window; its
// 中止 stops the export and leaves no file, and says nothing more.
TEST_F(PrintCommandsTest, StoppingTheExportInItsProgressWindowLeavesNoFile) {
  COrviDTMDoc& doc = *host->GetDocument();
  COrviFinger& f = doc.m_Members[5].m_Fingers[0];
  for (int i = 0; i < 27000; ++i) {
    f.InsertNote(-1, static_cast<uint8_t>(22 + i % 25), length::kWhole, 0);
    f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  }
  dialogs.On("pdfOptions", [](QDialog& d) {
    d.findChild<QComboBox*>("members")->setCurrentIndex(6);  // member F
    return static_cast<int>(QDialog::Accepted);
  });
  chooser.answers.push_back(dir / "long.pdf");
  bool sawProgress = false;
  QTimer poll;
  poll.setInterval(20);
  // ExecuteCommand returns after the export has ended, so the window must be cancelled from
  // within. The timer fires while the export processes events, and looks through the top-level
  // widgets because the test has no pointer to the window.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
        sawProgress = true;
        EXPECT_EQ(progress->labelText().toStdString(), "ページを書き出しています...");
        progress->cancel();
      }
  });
  poll.start();
  // A stopped export still counts as a handled command, so this is true as it is after a finished
  // one.
  ASSERT_TRUE(Frame()->ExecuteCommand(print_text::kExportPdf));
  poll.stop();
  EXPECT_TRUE(sawProgress);
  EXPECT_FALSE(fs::exists(dir / "long.pdf"));
  EXPECT_TRUE(log.messages.empty());
}

}  // namespace
