/*
 * Lets the user choose grid, triplets, tracks and channels for a MIDI import and shows at once
 * what the choices would produce. The constructor reads the file's bytes once to fill the two
 * lists, then connects the controls. From then on a change in a control collects the choices into
 * the options and runs a complete trial import for the preview text. Accepting collects them once
 * more, and the caller then imports the same bytes with those options.
 */
#include "app/MidiImportDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "StringTable.h"
#include "app/MidiImportCommand.h"
#include "model/OrviDTMDoc.h"

namespace {

QString T(unsigned id) { return QString::fromStdString(partiva::LoadResourceString(id)); }

// The text of `id` with %1, %2, ... replaced by `args`.
std::string Fmt(unsigned id, std::initializer_list<std::string> args) {
  const std::string& text = partiva::LoadResourceString(id);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The digit after '%' becomes an index, so "%1" gives 0; 99 stands for no placeholder. A
    // character below '1' wraps round to a huge value and fails the test below, as does a number
    // beyond the arguments, so such text is copied as it stands. Only one digit is read. Inserted
    // text is not scanned again: a track name containing "%3" stays whole.
    const size_t k = i + 1 < text.size() && text[i] == '%' ? static_cast<size_t>(text[i + 1] - '1') : 99;
    if (k < args.size()) {
      out += *(args.begin() + k);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Indexed by the row of the grid box, so the order must match the items added in the constructor:
// row 0 (as in the file) gives 0, row 3 (1/16) gives 16.
constexpr int kGrids[] = {0, 4, 8, 16, 32, 64};

// What the reader left out, in the words of the dialog (the reader names
// them in English, as the tool prints them).
std::string DroppedText(const std::string& what) {
  static const std::pair<const char*, unsigned> kNames[] = {
      {"pitch bend", 62230},
      {"aftertouch", 62231},
      {"system exclusive messages", 62232},
      {"lyrics", 62233},
      {"markers", 62234},
      {"cue points", 62235},
      {"notes of no length", 62236},
      {"notes never ended (ended with their track)", 62237},
      {"later key signatures (the first one is the member's key)", 62238},
      {"time signatures the score cannot hold", 62239},
  };
  // The match is exact, so these names must stay the same as the reader's wording; a name that is
  // not found here is shown in English.
  for (const auto& [english, id] : kNames)
    if (what == english) return partiva::LoadResourceString(id);
  // The prefix is 11 characters long with its space, so "controller 7" leaves "7" for the
  // placeholder.
  if (what.rfind("controller ", 0) == 0) return Fmt(62240, {what.substr(11)});
  return what;
}

}  // namespace

CMidiImportDlg::CMidiImportDlg(std::string bytes, QWidget* parent) : QDialog(parent), m_bytes(std::move(bytes)) {
  using namespace midi_import_text;
  setObjectName("MidiImport");
  setWindowTitle(T(kDialogTitle));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_pGrid = new QComboBox(this);
  m_pGrid->setObjectName("1");
  m_pGrid->addItem(T(kGridFromFile));
  for (unsigned i = 0; i < 5; ++i) m_pGrid->addItem(T(kGridNames + i));
  form->addRow(T(kGrid), m_pGrid);
  m_pTriplets = new QComboBox(this);
  m_pTriplets->setObjectName("3");
  m_pTriplets->addItem(T(kGridFromFile));
  m_pTriplets->addItem(T(kTripletsOn));
  m_pTriplets->addItem(T(kTripletsOff));
  form->addRow(T(kTriplets), m_pTriplets);
  top->addLayout(form);

  // What the file holds: its tracks and channels, all chosen at first.
  partiva::import::ImportedScore score;
  std::string error;
  // Read with default choices, so that the lists offer all the file has. The result is not tested,
  // because the menu command has already refused bytes that fail this same read.
  partiva::import::ReadMidiFile(m_bytes, {}, score, m_info, error);
  auto* lists = new QGridLayout;
  auto* tracksLabel = new QLabel(T(kTracks), this);
  auto* channelsLabel = new QLabel(T(kChannels), this);
  lists->addWidget(tracksLabel, 0, 0);
  lists->addWidget(channelsLabel, 0, 1);
  m_pTracks = new QListWidget(this);
  tracksLabel->setBuddy(m_pTracks);
  m_pTracks->setObjectName("5");
  // Each track gets a row, even one without notes, so that a row number is also the track's index
  // in ReadChoices.
  for (size_t t = 0; t < m_info.tracks.size(); ++t) {
    const auto& info = m_info.tracks[t];
    const std::string text = Fmt(kTrackItem, {std::to_string(t + 1), info.name, std::to_string(info.notes)});
    auto* item = new QListWidgetItem(QString::fromStdString(text), m_pTracks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  lists->addWidget(m_pTracks, 1, 0);
  m_pChannels = new QListWidget(this);
  channelsLabel->setBuddy(m_pChannels);
  m_pChannels->setObjectName("6");
  for (int ch = 0; ch < 16; ++ch) {
    if (m_info.channelNotes[ch] == 0) continue;
    const std::string text = Fmt(kChannelItem, {std::to_string(ch + 1), std::to_string(m_info.channelNotes[ch])});
    auto* item = new QListWidgetItem(QString::fromStdString(text), m_pChannels);
    // Silent channels have no row, so the row number does not tell the channel; the item carries
    // it, counted from 0, while its text counts from 1.
    item->setData(Qt::UserRole, ch);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  lists->addWidget(m_pChannels, 1, 1);
  top->addLayout(lists);

  top->addWidget(new QLabel(T(kPreview), this));
  m_pPreview = new QPlainTextEdit(this);
  m_pPreview->setObjectName("7");
  m_pPreview->setReadOnly(true);
  m_pPreview->setMinimumSize(420, 180);
  top->addWidget(m_pPreview);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(T(kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName("IDOK");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(T(kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName("IDCANCEL");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    ReadChoices();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);

  // Connected only now, after the boxes and lists are filled: adding and ticking items would
  // otherwise run a trial import for each change, before the preview box exists. The call at the
  // end makes the first preview.
  connect(m_pGrid, &QComboBox::currentIndexChanged, this, [this] { Rebuild(); });
  connect(m_pTriplets, &QComboBox::currentIndexChanged, this, [this] { Rebuild(); });
  connect(m_pTracks, &QListWidget::itemChanged, this, [this] { Rebuild(); });
  connect(m_pChannels, &QListWidget::itemChanged, this, [this] { Rebuild(); });
  Rebuild();
}

void CMidiImportDlg::ReadChoices() {
  // Starts from fresh options because the channel bits below are only ever added; a channel ticked
  // again would otherwise stay skipped.
  m_options = {};
  // A box without a selection reports -1, which is taken as row 0.
  m_options.grid = kGrids[std::max(0, m_pGrid->currentIndex())];
  // Row 1 (on) gives 1, row 2 (off) gives 0, and row 0 (as in the file) gives -1.
  m_options.triplets = m_pTriplets->currentIndex() == 1 ? 1 : m_pTriplets->currentIndex() == 2 ? 0 : -1;
  m_options.choices.skipTrack.assign(static_cast<size_t>(m_pTracks->count()), false);
  for (int i = 0; i < m_pTracks->count(); ++i)
    m_options.choices.skipTrack[static_cast<size_t>(i)] = m_pTracks->item(i)->checkState() != Qt::Checked;
  // One bit per skipped channel: with notes on channels 0 and 9 only, unticking the second row
  // sets bit 9, 0x200.
  for (int i = 0; i < m_pChannels->count(); ++i)
    if (m_pChannels->item(i)->checkState() != Qt::Checked)
      m_options.choices.skipChannels |= static_cast<uint16_t>(1u << m_pChannels->item(i)->data(Qt::UserRole).toInt());
}

// Builds the score of the current choices into a document of its own (not
// shown) and lists its members and fingers.
void CMidiImportDlg::Rebuild() {
  using namespace midi_import_text;
  ReadChoices();
  // A scratch document, gone when the method returns; no open score is touched by a preview.
  COrviDTMDoc doc;
  doc.OnNewDocument();
  partiva::import::MidiImportResult result;
  QString text;
  // The preview has three outcomes: the importer's error, a note that nothing would be made, or
  // the list of fingers followed by the grid line and what was left out.
  if (!partiva::import::ImportMidi(m_bytes, m_options, doc, result)) {
    text = QString::fromStdString(result.error);
  } else if (result.report.fingers.empty()) {
    text = T(kPreviewNothing);
  } else {
    for (const auto& f : result.report.fingers) {
      text += QString::fromStdString(Fmt(kPreviewFinger, {std::string(1, COrviDTMDoc::GetMemberLetter(f.member)),
                                                          std::to_string(f.finger), std::to_string(f.notes)})) +
              "\n";
    }
    text += result.report.quantised
                ? QString::fromStdString(Fmt(kPreviewGrid, {std::to_string(result.report.grid)}))
                : T(kPreviewExact);
    text += "\n";
    // The count follows the translated name in brackets, so three lyrics end in "(3)".
    for (const auto& d : result.score.dropped)
      text += QString::fromStdString(Fmt(kPreviewDropped, {DroppedText(d.what) + " (" + std::to_string(d.count) + ")"})) +
              "\n";
  }
  m_preview = text;
  m_pPreview->setPlainText(text);
}

QString CMidiImportDlg::PreviewText() const { return m_preview; }
