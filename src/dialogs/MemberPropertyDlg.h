#pragma once
// The member and finger property dialog (dialog 247): key signature,
// instrument, volume and stereo position of one member, and clef, octave and
// dynamics of a finger chosen inside the dialog. Every change is written to
// the document at once; changes that affect the drawing call the redraw
// callback. With a document set, each change the user finishes (a choice in
// a list, a slider's whole drag, a key on a slider) is one undo step of it.
// Its one button "閉じる" closes it.
#include <QDialog>

#include <functional>

#include "model/EditHistory.h"

class COrviDTMDoc;
class COrviFinger;
class COrviMember;
class QComboBox;
class QLabel;
class QSlider;

class CMemberPropertyDlg : public QDialog {
  Q_OBJECT

 public:
  // `nMember` is the member's index in its document (0-15), for the caption.
  CMemberPropertyDlg(COrviMember* pMember, int nMember, std::function<void()> redraw, QWidget* parent = nullptr);

  COrviFinger* GetCurrentFinger() const { return m_pFinger; }
  // The document whose history records the changes (none: not recorded).
  void SetDocument(COrviDTMDoc* pDoc) { m_pDoc = pDoc; }

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  void RefreshFingerControls();
  void Redraw();
  void OnSelchangeKey(int nIndex);
  void OnSelchangeInstrument(int nIndex);
  void OnSelchangeFingerSelect(int nIndex);
  void OnSelchangeClef(int nIndex);
  void OnSelchangeOctave(int nIndex);
  // A slider was drawn: its label and attribute follow its position.
  void OnDrawVolume();
  void OnDrawStereo();
  void OnDrawDynamics();
  // Runs `change` on the member's or the current finger's attributes as one
  // step, or inside the step of the slider being dragged.
  void Change(EditLevel level, const std::function<void()>& change);
  void BeginDrag(EditLevel level);
  void EndDrag();
  int CurrentFingerIndex() const;

  COrviMember* m_pMember;
  COrviFinger* m_pFinger = nullptr;
  int m_nMember;
  std::function<void()> m_Redraw;
  bool m_bDrawn = false;
  COrviDTMDoc* m_pDoc = nullptr;
  bool m_bDragStep = false;

  QComboBox* m_pKey;
  QComboBox* m_pInstrument;
  QSlider* m_pVolume;
  QLabel* m_pVolumeLabel;
  QSlider* m_pStereo;
  QLabel* m_pStereoLabel;
  QComboBox* m_pFingerSelect;
  QComboBox* m_pClef;
  QComboBox* m_pOctave;
  QSlider* m_pDynamics;
  QLabel* m_pDynamicsLabel;
};
