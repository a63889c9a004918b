#pragma once
// Options page "演奏": which player F7, F8 and F9 use (the built-in one or
// Orvi) and the SoundFont of the built-in player ("" = the first General
// MIDI SoundFont found in the standard folders).
#include <string>

#include "app/SetupSheet.h"

class QLabel;
class QRadioButton;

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

 private:
  void ShowSoundFont();
  QRadioButton* m_pBuiltin;
  QRadioButton* m_pOrvi;
  QLineEdit* m_pSoundFont;
  QLabel* m_pFound;
};
