#pragma once
// "Orviファイル作成" (dialog 266): the target file, line wrapping, tempo line,
// header block and what to do afterwards; "作成" generates the whole score
// behind the progress dialog and writes the player file.
#include <QDialog>

#include <string>

#include "mml/OrviCommandLine.h"

class COrviDTMDoc;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace partiva::mml {

class CCreateFileDlg : public QDialog {
  Q_OBJECT

 public:
  // `settings` gives "OrviPath" and the option switches, `editorPath` the
  // "EditorPath" setting, `wineCommand` how a Windows player is started.
  CCreateFileDlg(COrviDTMDoc* pDoc, const OrviSettings& settings, std::string editorPath,
                 std::string wineCommand, QWidget* parent = nullptr);

  int DoModal();

  // "指定(&F)...": the save-file chooser; its path goes into edit box 1255.
  void OnChooseFile();
  // "作成": validates, generates, writes, then the after-actions.
  void OnCreate();

  // The designed command lines of the last after-actions (for checking).
  const std::string& GetLastEditorCommandLine() const { return m_strEditorCommandLine; }
  const std::string& GetLastPlayerCommandLine() const { return m_strPlayerCommandLine; }

  // Message shown when the measures per line are not a number from 1 to 20.
  static const char* RangeMessage();

 private:
  void StepMeasures(int delta);

  COrviDTMDoc* m_pDoc;
  const OrviSettings& m_Settings;
  std::string m_strEditorPath;
  std::string m_strWineCommand;
  std::string m_strEditorCommandLine, m_strPlayerCommandLine;

  QLineEdit* m_pTarget = nullptr;    // 1255
  QLineEdit* m_pMeasures = nullptr;  // 1261
  QCheckBox* m_pOmitTempo = nullptr; // 1257
  QButtonGroup* m_pHeader = nullptr; // 1304-1306
  QCheckBox* m_pOpenPlayer = nullptr;  // 1258
  QCheckBox* m_pOpenEditor = nullptr;  // 1259
};

}  // namespace partiva::mml
