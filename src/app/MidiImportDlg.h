#pragma once
// The MIDI import dialog: grid (1/4 .. 1/64 or from the file), triplets (on,
// off or from the file), which tracks and channels to read, and a preview of
// the members and fingers the choices make, with their notes.
#include <QDialog>

#include <string>

#include "import/MidiImport.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;

class CMidiImportDlg : public QDialog {
 public:
  // `bytes`: the file, already read.
  CMidiImportDlg(std::string bytes, QWidget* parent);
  const partiva::import::MidiImportOptions& Options() const { return m_options; }

  // The preview text for the current choices (also what the dialog shows).
  QString PreviewText() const;

 private:
  void Rebuild();
  void ReadChoices();

  std::string m_bytes;
  partiva::import::MidiImportOptions m_options;
  partiva::import::MidiFileInfo m_info;
  QComboBox* m_pGrid = nullptr;
  QComboBox* m_pTriplets = nullptr;
  QListWidget* m_pTracks = nullptr;
  QListWidget* m_pChannels = nullptr;
  QPlainTextEdit* m_pPreview = nullptr;
  QString m_preview;
};
