#pragma once
// The score on paper and in PDF: "ファイル ▸ 印刷..." (the system's print
// dialog with a page of the score's own options), "印刷プレビュー", and
// "PDF書き出し..." (paper, orientation, members, staff size, labels). All
// draw the pages of the print layout; a long score is written page by page
// under a progress window that can stop it.
#include <string>

#include "render/PageLayout.h"

class COrviDTMDoc;
class QPrinter;
class QWidget;

namespace print_text {
constexpr unsigned kExportPdf = 34120;        // command
constexpr unsigned kOptionsTitle = 62400;     // "印刷の設定"
constexpr unsigned kPaper = 62401;
constexpr unsigned kOrientation = 62402;
constexpr unsigned kPortrait = 62403;
constexpr unsigned kLandscape = 62404;
constexpr unsigned kMembers = 62405;
constexpr unsigned kAllMembers = 62406;
constexpr unsigned kMemberItem = 62407;       // %1 = the letter
constexpr unsigned kStaffSize = 62408;
constexpr unsigned kLabels = 62409;
constexpr unsigned kPdfChooserTitle = 62410;
constexpr unsigned kPdfFilter = 62411;
constexpr unsigned kPdfFailed = 62412;        // %1 = the file and the reason
constexpr unsigned kWritingPages = 62413;
constexpr unsigned kStop = 62414;
constexpr unsigned kPrintFailed = 62415;
constexpr unsigned kPrintingPages = 62416;
constexpr unsigned kScoreTab = 62417;
}  // namespace print_text

// The choices of the last print or export of this run (A4 portrait, every
// member with content, a 7 mm staff, labels shown at first).
partiva::print::PageOptions& GetPrintOptions();

// Draws the score's pages onto `printer` (its paper and orientation), with a
// progress window over `parent` that can stop it. False when stopped or the
// printer could not be drawn on (after saying so).
bool PrintScoreOnto(const COrviDTMDoc& doc, const partiva::print::PageOptions& options, QPrinter& printer,
                    QWidget* parent, bool bProgress = true);

// 57607: the system print dialog, then the pages on the chosen printer.
void RunPrintCommand(const COrviDTMDoc& doc, QWidget* parent);
// 57608: the pages on the default printer, no dialog.
void RunPrintDirectCommand(const COrviDTMDoc& doc, QWidget* parent);
// 57609: the print preview.
void RunPrintPreviewCommand(const COrviDTMDoc& doc, QWidget* parent);
// 34120: the options, then where to write, then the PDF file. Returns the
// path written, or empty when cancelled, stopped or failed.
std::string RunPdfExportCommand(const COrviDTMDoc& doc, const std::string& strDocPath, const std::string& strDocTitle,
                                QWidget* parent);
