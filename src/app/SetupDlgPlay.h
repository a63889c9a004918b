#pragma once
// Options page "演奏": which player F7, F8 and F9 use (the built-in one or
// Orvi) and the SoundFont of the built-in player ("" = the first General
// MIDI SoundFont found in the standard folders).
#include <string>

#include "app/SetupSheet.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace partiva::audio {
struct MidiInputDevice;
}

class CSetupDlg_Play : public CSetupPage {
  Q_OBJECT

 public:
  explicit CSetupDlg_Play(QWidget* parent = nullptr);
  void UpdateData(bool bSaveAndValidate) override;
  // Button 1402: choose a SoundFont file; 1403: back to the standard folders.
  void OnBrowseSoundFont();
  void OnDefaultSoundFont();

  bool m_bBuiltinPlayer = true;
  std::string m_strSoundFont;
  // "" the usual outputs, a driver name, "null", or "file:PATH" (kept as it is).
  std::string m_strAudioDriver;
  bool m_bAudition = true;
  bool m_bMetronome = false;
  bool m_bCountIn = false;
  std::string m_strMidiInput;  // "" every hardware input, "none", or a device id
  // The MIDI devices to offer (the input's list when the page opens).
  std::vector<std::pair<std::string, std::string>> m_MidiDevices;  // id, name

 private:
  void ShowSoundFont();
  void FillOutputs();
  void FillMidiDevices();
  QComboBox* m_pOutput;
  QCheckBox* m_pAudition;
  QCheckBox* m_pMetronome;
  QCheckBox* m_pCountIn;
  QComboBox* m_pMidi;
  QRadioButton* m_pBuiltin;
  QRadioButton* m_pOrvi;
  QLineEdit* m_pSoundFont;
  QLabel* m_pFound;
};
