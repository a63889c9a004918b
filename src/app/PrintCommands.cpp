/*
 * Draws a score on paper, in a preview or into a PDF file, with one set of options shared by the
 * commands. Printing and PDF export show a page of these options and write the choices back once
 * the dialog is accepted; direct printing and the preview use them as they stand. Print, direct
 * print and preview all go through PrintScoreOnto, which takes the page size from the printer,
 * while PDF export hands the options to WriteScorePdf. A callback to PageProgress carries the page
 * count out and the user's stop back in.
 */
#include "app/PrintCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "StringTable.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"
#include "render/QtPagePainter.h"

using partiva::print::PageOptions;
using partiva::print::PaperSize;

namespace {

QString Text(unsigned id) { return QString::fromStdString(partiva::LoadResourceString(id)); }

// Staff heights offered, in millimetres.
constexpr double kStaffSizes[] = {5.0, 6.0, 7.0, 8.0, 9.0};

// The score's own choices: members, staff size, labels; and, for the PDF,
// the paper and orientation. Controls are named for tests.
class ScoreOptionsPage : public QWidget {
 public:
  // Without bPaper the paper and orientation boxes are not made and their pointers stay null,
  // which Apply reads as "leave these options alone". Printing passes false, as its pages follow
  // the paper set on the printer.
  ScoreOptionsPage(const PageOptions& options, bool bPaper, QWidget* parent = nullptr) : QWidget(parent) {
    setWindowTitle(Text(print_text::kScoreTab));
    auto* form = new QFormLayout(this);
    if (bPaper) {
      m_pPaper = new QComboBox(this);
      m_pPaper->setObjectName("paper");
      // The order of these names must match the values of PaperSize: the index is cast from it
      // here and back to it in Apply.
      for (const char* name : {"A4", "Letter", "B4", "A3"}) m_pPaper->addItem(QString::fromLatin1(name));
      m_pPaper->setCurrentIndex(static_cast<int>(options.paper));
      form->addRow(Text(print_text::kPaper), m_pPaper);
      m_pOrientation = new QComboBox(this);
      m_pOrientation->setObjectName("orientation");
      m_pOrientation->addItem(Text(print_text::kPortrait));
      m_pOrientation->addItem(Text(print_text::kLandscape));
      m_pOrientation->setCurrentIndex(options.landscape ? 1 : 0);
      form->addRow(Text(print_text::kOrientation), m_pOrientation);
    }
    m_pMembers = new QComboBox(this);
    m_pMembers->setObjectName("members");
    m_pMembers->addItem(Text(print_text::kAllMembers));
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
      m_pMembers->addItem(QString::fromStdString(partiva::FormatMessage1(
          partiva::LoadResourceString(print_text::kMemberItem), std::string(1, COrviDTMDoc::GetMemberLetter(m)))));
    // Entry 0 means all members and is stored as -1, so the list runs one ahead of the member
    // numbers: member 3 is entry 4, and Apply takes the 1 off again.
    m_pMembers->setCurrentIndex(options.member + 1);
    form->addRow(Text(print_text::kMembers), m_pMembers);
    m_pStaff = new QComboBox(this);
    m_pStaff->setObjectName("staffSize");
    // Index 2, the 7 mm staff, is shown when the stored height matches no size on offer; Apply
    // then stores 7.0 in its place.
    int current = 2;
    for (int i = 0; i < static_cast<int>(std::size(kStaffSizes)); ++i) {
      m_pStaff->addItem(QString::number(kStaffSizes[i]) + " mm");
      if (std::abs(kStaffSizes[i] - options.staffHeightMm) < 0.01) current = i;
    }
    m_pStaff->setCurrentIndex(current);
    form->addRow(Text(print_text::kStaffSize), m_pStaff);
    m_pLabels = new QCheckBox(Text(print_text::kLabels), this);
    m_pLabels->setObjectName("labels");
    m_pLabels->setChecked(options.showLabels);
    form->addRow(m_pLabels);
  }

  void Apply(PageOptions& options) const {
    if (m_pPaper) options.paper = static_cast<PaperSize>(m_pPaper->currentIndex());
    if (m_pOrientation) options.landscape = m_pOrientation->currentIndex() == 1;
    options.member = m_pMembers->currentIndex() - 1;
    options.staffHeightMm = kStaffSizes[m_pStaff->currentIndex()];
    options.showLabels = m_pLabels->isChecked();
  }

 private:
  QComboBox* m_pPaper = nullptr;
  QComboBox* m_pOrientation = nullptr;
  QComboBox* m_pMembers = nullptr;
  QComboBox* m_pStaff = nullptr;
  QCheckBox* m_pLabels = nullptr;
};

// A progress window that tells the pages written and can stop the run.
class PageProgress {
 public:
  // With bShow false no window is made and each call answers "go on", as the preview needs.
  PageProgress(unsigned textId, QWidget* parent, bool bShow) {
    if (!bShow) return;
    m_pDialog = std::make_unique<QProgressDialog>(Text(textId), Text(print_text::kStop), 0, 1, parent);
    m_pDialog->setObjectName("printProgress");
    m_pDialog->setWindowModality(Qt::WindowModal);
    m_pDialog->setMinimumDuration(400);
    // Reaching the maximum would otherwise reset and hide the window; now it stays until this
    // object is destroyed.
    m_pDialog->setAutoClose(false);
    m_pDialog->setAutoReset(false);
  }
  bool operator()(int done, int count) {
    if (!m_pDialog) return true;
    // A range of 0 to 0 would turn the bar into a busy indicator, so a count of 0 becomes 1.
    m_pDialog->setMaximum(std::max(1, count));
    m_pDialog->setValue(done);
    // Lets a click on the stop button arrive while drawing keeps this thread busy.
    QApplication::processEvents();
    return !m_pDialog->wasCanceled();
  }

 private:
  std::unique_ptr<QProgressDialog> m_pDialog;
};

// Sets only the starting paper: a dialog may change it afterwards, and PrintScoreOnto reads the
// final one back from the printer.
void PreparePrinter(QPrinter& printer, const PageOptions& options) {
  printer.setFullPage(true);
  printer.setPageLayout(partiva::print::ToQPageLayout(options));
}

}  // namespace

// The single object is handed out by reference, so a member chosen for a PDF is also the one the
// next direct print uses.
PageOptions& GetPrintOptions() {
  static PageOptions options;
  return options;
}

bool PrintScoreOnto(const COrviDTMDoc& doc, const PageOptions& chosen, QPrinter& printer, QWidget* parent,
                    bool bProgress) {
  // The page size below is that of the whole sheet, so the drawing origin has to be the sheet's
  // corner, not that of the printable area.
  printer.setFullPage(true);
  // The printer's size goes into a copy, so the shared options do not keep the paper of one print
  // run.
  PageOptions options = chosen;
  // The pages take the printer's paper as it is set now (from its size in
  // millimetres: Qt's points are rounded to whole ones).
  const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
  // For A4, 210 mm give about 595.28 points, where Qt's whole points say 595.
  options.pageWidthPt = paper.width() * partiva::print::kPointsPerMm;
  options.pageHeightPt = paper.height() * partiva::print::kPointsPerMm;
  partiva::print::PageLayout layout(doc, options);
  layout.Paginate();
  // The layout counts in points, 72 to the inch: at 1200 dpi one point is 1200 / 72, about 16.7
  // device dots.
  partiva::print::QtPagePainter painter(&printer, printer.resolution() / 72.0);
  PageProgress progress(print_text::kPrintingPages, parent, bProgress);
  // The pages the dialog asked for (numbered from 1 there).
  int first = 0, last = layout.PageCount() - 1;
  // Pages 2 to 4 in the dialog become 1 to 3 here. A fromPage of 0 means that no range was set,
  // and an end before the start prints the start page alone.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = printer.fromPage() - 1;
    last = std::max(first, printer.toPage() - 1);
  }
  const bool ok = layout.DrawPages(first, last, painter, [&](int done, int count) { return progress(done, count); });
  // Must be read before Finish. A failed run with an active painter counts as stopped and gives no
  // message; an inactive one means the printer could not be drawn on.
  const bool drew = painter.IsActive();
  // Comes before Finish, because once painting has ended there is no run left to abort.
  if (!ok && drew) printer.abort();
  painter.Finish();
  if (!ok && !drew) {
    partiva::ShowMessage(partiva::LoadResourceString(print_text::kPrintFailed));
    return false;
  }
  return ok;
}

void RunPrintCommand(const COrviDTMDoc& doc, QWidget* parent) {
  PageOptions& options = GetPrintOptions();
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer, options);
  QPrintDialog dialog(&printer, parent);
  auto* page = new ScoreOptionsPage(options, false);
  dialog.setOptionTabs({page});
  // Cancelling returns before Apply, so the shared options stay as they were. Paper picked in the
  // system dialog holds for this printer object only.
  if (partiva::RunModalDialog(dialog) != QDialog::Accepted) return;
  page->Apply(options);
  PrintScoreOnto(doc, options, printer, parent);
}

// A fresh printer has no page range set, so the whole score is printed.
void RunPrintDirectCommand(const COrviDTMDoc& doc, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer, GetPrintOptions());
  PrintScoreOnto(doc, GetPrintOptions(), printer, parent);
}

// The slot captures by reference, which holds because the modal dialog ends before this function
// returns. Each request lays the score out anew, without a progress window.
void RunPrintPreviewCommand(const COrviDTMDoc& doc, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer, GetPrintOptions());
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setObjectName("printPreview");
  // The preview asks for the pages again whenever its paper changes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&](QPrinter* p) { PrintScoreOnto(doc, GetPrintOptions(), *p, &dialog, false); });
  partiva::RunModalDialog(dialog);
}

std::string RunPdfExportCommand(const COrviDTMDoc& doc, const std::string& strDocPath, const std::string& strDocTitle,
                                QWidget* parent) {
  PageOptions& options = GetPrintOptions();
  {
    QDialog dialog(parent);
    dialog.setObjectName("pdfOptions");
    dialog.setWindowTitle(Text(print_text::kOptionsTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new ScoreOptionsPage(options, true, &dialog);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (partiva::RunModalDialog(dialog) != QDialog::Accepted) return {};
    // Stored before the file is chosen, so the options are remembered even if the file chooser is
    // then cancelled. The page belongs to the dialog and must be read inside this block.
    page->Apply(options);
  }
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::SaveFile;
  req.parent = parent;
  req.title = partiva::LoadResourceString(print_text::kPdfChooserTitle);
  req.filter = partiva::LoadResourceString(print_text::kPdfFilter);
  req.defaultSuffix = "pdf";
  if (strDocPath.empty()) {
    req.initialPath = strDocTitle + ".pdf";
  } else {
    const QFileInfo info(QString::fromStdString(strDocPath));
    // Only the last suffix is replaced: "/a/song.v2.txt" suggests "/a/song.v2.pdf".
    req.initialPath = (info.dir().filePath(info.completeBaseName()) + ".pdf").toStdString();
  }
  std::string path = partiva::ChooseFile(req);
  if (path.empty()) return {};
  // Only a name without a suffix is extended: "song" becomes "song.pdf", "song.txt" stays.
  if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".pdf";

  PageProgress progress(print_text::kWritingPages, parent, true);
  std::string error;
  // WriteScorePdf returns false for a stop as well as for an error; this flag tells them apart, so
  // that a user's stop brings no error message.
  bool stopped = false;
  const bool ok = partiva::print::WriteScorePdf(
      doc, options, path,
      [&](int done, int count) {
        const bool go = progress(done, count);
        stopped = stopped || !go;
        return go;
      },
      error);
  if (!ok) {
    if (!stopped)
      partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(print_text::kPdfFailed), path + "\n" + error));
    return {};
  }
  return path;
}
