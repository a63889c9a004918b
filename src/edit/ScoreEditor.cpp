/*
 * Carries out the editing of a score at a cursor made of member, finger, list index, tuplet index
 * and chord index. An edit typically opens a Batch, then a CScoreStep for the affected objects,
 * changes the finger's list, notes the touched range with Changed and ends in SetCursorIndex,
 * which also refreshes the status text. The notes gather in m_Pending until the outermost Batch
 * closes and hands them to the listener in one call. List index 0 holds a sentinel, so cursor
 * positions run from 1 to GetCount(), the last being the end position behind the final object.
 */
#include "edit/ScoreEditor.h"

#include <algorithm>

#include "edit/EditRules.h"
#include "edit/MidiSpelling.h"
#include "model/OrviDTMDoc.h"
#include "perform/NoteReading.h"
#include "platform/Message.h"
#include "StringIds.h"
#include "StringTable.h"

namespace partiva {

namespace {

constexpr char kCannotMove[] = "エラー : これ以上カーソルを移動できません";
constexpr char kNoNoteHere[] = "エラー : ここには音符はありません";
constexpr char kNothingToDelete[] = "エラー : ここには音符／休符はありません、削除できません";
constexpr char kCannotInsertHere[] = "エラー : ここには音符を挿入できません";

// Whether moving the cursor between these two objects changes the picture:
// the end position and the chord-note mark are drawn into it.
bool CursorMoveNeedsRedraw(const CMusicDataObject* from, const CMusicDataObject* to) {
  if (!from || !to) return true;
  return from->GetChordCount() > 1 || to->GetChordCount() > 1;
}

constexpr uint16_t kAllFingers = (1u << COrviMember::kFingerCount) - 1;

// Ticks an object takes in its measure, as the performance reads it.
uint64_t ObjectTicks(const CMusicDataObject& o) {
  // A tuplet counts once, with the length of its first object, whatever the number of notes
  // chained to it. Bars and other kinds take no time.
  if (o.m_nKind == kind::kNote || o.m_nKind == kind::kRest || o.m_nKind == kind::kRenfu)
    return partiva::perform::LengthTicks(o.m_nLength, o.m_bDot == 1);
  return 0;
}

uint8_t Clamp7(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127)); }

}  // namespace

// Nested batches only count down; the outermost one reports. Since locals are destroyed in reverse
// order, a CScoreStep declared after the Batch has ended before the listener is called, so that
// order of declarations matters.
ScoreEditor::Batch::~Batch() {
  if (--m_Editor.m_nBatchDepth > 0) return;
  EditorChange change = m_Editor.m_Pending;
  // Emptied before the listener runs, so that changes made from within the callback gather in a
  // fresh record.
  m_Editor.m_Pending = EditorChange{};
  change.bCursorMoved = m_Editor.GetEditCursor() != m_Editor.m_BatchStart;
  if (change.bCursorMoved) change.bCursorPlaced = true;
  if ((change.Any() || change.bCursorMoved) && m_Editor.m_pListener) m_Editor.m_pListener->OnEditorChange(change);
}

// Registers a callback that captures this at the document, which the destructor takes back. The
// document has to outlive the editor for that.
ScoreEditor::ScoreEditor(COrviDTMDoc* pDoc, EditorServices services)
    : m_pDocument(pDoc), m_Services(std::move(services)) {
  MapCommands();
  // Every history step keeps the cursor from before and after it.
  if (m_pDocument) m_pDocument->SetCursorSource([this] { return GetEditCursor(); });
}

ScoreEditor::~ScoreEditor() {
  if (m_pDocument) m_pDocument->SetCursorSource(nullptr);
}

// Sets the state directly, without a Batch, so the listener hears nothing of it. The cursor starts
// at 1, behind the sentinel, and 0 in both selection ends means no selection.
void ScoreEditor::Start() {
  m_nCursorIndex = 1;
  m_nChordIndex = 0;
  m_nRenfuIndex = 0;
  m_nMember = 0;
  m_nFinger = 0;
  m_SelectPos_Start = 0;
  m_SelectPos_End = 0;
  m_pFinger = m_pDocument ? m_pDocument->GetMusicData(0, 0) : nullptr;
}

// nCount is how many existing objects from nFirst on the edit may alter: 1 for a change in place,
// 0 for a pure insertion. Needs a document; callers make sure of it by testing m_pFinger, which is
// taken from one.
CScoreStep ScoreEditor::ObjectStep(int32_t nFirst, int32_t nCount) {
  return CScoreStep(*m_pDocument, m_nMember, m_nFinger, nFirst, nCount);
}

void ScoreEditor::ResetChordAndRenfuIndex() {
  m_nChordIndex = 0;
  m_nRenfuIndex = 0;
}

// Merges the edits of a batch into a finger mask and the lowest index touched. Changed(0, 5)
// followed by Changed(0, 3) leaves bit 0 set and nFromIndex 3. Needs an open Batch, as the record
// is sent when one closes.
void ScoreEditor::Changed(int nFinger, int32_t nFrom) {
  if (nFinger < 0 || nFinger >= COrviMember::kFingerCount) return;
  nFrom = std::max<int32_t>(nFrom, 1);
  if (m_Pending.nFingers == 0 || m_Pending.nMember != m_nMember) {
    m_Pending.nFromIndex = nFrom;
  } else {
    m_Pending.nFromIndex = std::min(m_Pending.nFromIndex, nFrom);
  }
  m_Pending.nMember = m_nMember;
  m_Pending.nFingers = static_cast<uint16_t>(m_Pending.nFingers | (1u << nFinger));
  m_Pending.bRedraw = true;
}

void ScoreEditor::ShowStatusError(const std::string& text) {
  if (m_Services.showStatusError) m_Services.showStatusError(text);
}

void ScoreEditor::ShowMessage(const std::string& text) {
  if (m_Services.showMessage)
    m_Services.showMessage(text);
  else
    partiva::ShowMessage(text);
}

void ScoreEditor::SelectionCleared() {
  if (m_SelectPos_Start != 0 || m_SelectPos_End != 0) m_Pending.bSelection = true;
  m_SelectPos_Start = m_SelectPos_End = 0;
  m_Pending.bSelectionCleared = true;
}

// ------------------------------------------------------------------ cursor

bool ScoreEditor::SetCursorIndex(int nIndex) {
  // -1 stands for the present index: it places the cursor again and renews the status text,
  // keeping the chord and tuplet indexes, which a real move sets to 0. Otherwise 1 to GetCount()
  // inclusive is valid; an index outside shows a message and leaves the cursor where it was.
  if (!m_pFinger) return false;
  Batch batch(*this);
  if (nIndex == -1) nIndex = m_nCursorIndex;
  if (nIndex <= 0) {
    ShowMessage("内部エラー : [ SetCursorIndex ] Indexが最低値を下回りました");
    return false;
  }
  if (nIndex > m_pFinger->GetCount()) {
    ShowMessage("内部エラー : [ SetCursorIndex ] Indexが最高値を上回りました");
    return false;
  }
  if (nIndex != m_nCursorIndex) {
    m_nChordIndex = 0;
    m_nRenfuIndex = 0;
    if (CursorMoveNeedsRedraw(m_pFinger->GetObjectAt(m_nCursorIndex), m_pFinger->GetObjectAt(nIndex))) Redraw();
  }
  m_nCursorIndex = nIndex;
  m_Pending.bCursorPlaced = true;
  UpdateStatusText();
  return true;
}

CMusicDataObject* ScoreEditor::GetCurrentNote() const {
  if (!m_pFinger) return nullptr;
  return edit::GetCurrentNote(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex);
}

void ScoreEditor::UpdateStatusText() {
  if (!m_pFinger) return;
  const std::string text = edit::StatusText(COrviDTMDoc::GetMemberLetter(m_nMember), m_nFinger, *m_pFinger,
                                            m_nCursorIndex, m_nRenfuIndex, m_nChordIndex);
  if (m_Services.setCursorText) m_Services.setCursorText(text);
}

// Takes the list from m_nMember, so that must be set first. The cursor goes to 1 even if the
// finger is the same, and nothing is reported from here.
void ScoreEditor::SwitchFinger(int nFinger) {
  if (nFinger < 0 || nFinger >= COrviMember::kFingerCount || !m_pDocument) return;
  m_nFinger = static_cast<uint8_t>(nFinger);
  m_nCursorIndex = 1;
  m_nChordIndex = 0;
  m_nRenfuIndex = 0;
  m_pFinger = m_pDocument->GetMusicData(m_nMember, nFinger);
}

// Keeps the finger when the row does not exist, and limits the index to 1 through GetCount(), so
// an index past the last object lands on the end position.
void ScoreEditor::PlaceCursor(int nRow, int nIndex) {
  if (!m_pDocument) return;
  Batch batch(*this);
  int index = nIndex <= 0 ? 1 : nIndex;
  if (nRow != m_nFinger && nRow >= 0 && nRow < COrviMember::kFingerCount) {
    SwitchFinger(nRow);
  } else if (nRow != m_nFinger) {
    // No row there: the cursor stays in its finger, at its start.
    index = 1;
  }
  if (!m_pFinger) return;
  // The index belongs to the row given; in the current finger it is always
  // within 1..count.
  if (index > m_pFinger->GetCount()) index = m_pFinger->GetCount();
  SetCursorIndex(index);
}

void ScoreEditor::CursorLeft() {
  if (!m_pFinger) return;
  Batch batch(*this);
  SelectionCleared();
  const CMusicDataObject* o = m_pFinger->GetObjectAt(m_nCursorIndex);
  // Inside a tuplet the cursor walks its notes first; the list index moves only from the first
  // note.
  if (o && o->m_nKind == kind::kRenfu && m_nRenfuIndex > 0) {
    --m_nRenfuIndex;
    m_nChordIndex = 0;
    SetCursorIndex(-1);
    return;
  }
  if (m_nCursorIndex <= 1) {
    ShowStatusError(kCannotMove);
    return;
  }
  --m_nCursorIndex;
  ResetChordAndRenfuIndex();
  // The index is changed directly and SetCursorIndex(-1) follows, because passing the new index
  // would set the tuplet index back to 0. For a triplet that index becomes 3 - 1 = 2.
  const CMusicDataObject* now = m_pFinger->GetObjectAt(m_nCursorIndex);
  // Entering a tuplet group from the right lands on its last note.
  if (now && now->m_nKind == kind::kRenfu) m_nRenfuIndex = static_cast<uint8_t>(now->GetRenfuCount() - 1);
  m_Pending.bRevealCursor = true;
  // SetCursorIndex(-1) sees no move and asks for no redraw, so it is requested here.
  Redraw();
  SetCursorIndex(-1);
}

void ScoreEditor::CursorRight() {
  if (!m_pFinger) return;
  Batch batch(*this);
  SelectionCleared();
  const CMusicDataObject* o = m_pFinger->GetObjectAt(m_nCursorIndex);
  // In a triplet, indexes 0 and 1 step on within the group; at 2 the test 3 < 3 fails and the
  // cursor leaves for the next object. Entered from the left, a group starts on its first note.
  if (o && o->m_nKind == kind::kRenfu && m_nRenfuIndex + 1 < o->GetRenfuCount()) {
    ++m_nRenfuIndex;
    m_nChordIndex = 0;
    SetCursorIndex(-1);
    return;
  }
  if (m_nCursorIndex >= m_pFinger->GetCount()) {
    ShowStatusError(kCannotMove);
    return;
  }
  ++m_nCursorIndex;
  ResetChordAndRenfuIndex();
  m_Pending.bRevealCursor = true;
  Redraw();
  SetCursorIndex(-1);
}

void ScoreEditor::CursorHome() {
  if (!m_pFinger) return;
  Batch batch(*this);
  SetCursorIndex(edit::HomeTarget(*m_pFinger, m_nCursorIndex));
  m_Pending.bRevealCursor = true;
  Redraw();
  SetCursorIndex(-1);
}

void ScoreEditor::CursorEnd() {
  if (!m_pFinger) return;
  Batch batch(*this);
  SetCursorIndex(edit::EndTarget(*m_pFinger, m_nCursorIndex));
  m_Pending.bRevealCursor = true;
  Redraw();
  SetCursorIndex(-1);
}

void ScoreEditor::ChangeMember(int nMember) {
  if (nMember < 0 || nMember >= COrviDTMDoc::kMemberCount || !m_pDocument) {
    ShowMessage("内部エラー : [ ChangeMember ] nMember が異常値");
    return;
  }
  Batch batch(*this);
  // Has to precede SwitchFinger, which fetches the list of the member set here.
  m_nMember = static_cast<uint8_t>(nMember);
  m_Pending.bMemberShown = true;
  m_Pending.bScrollToStart = true;
  SwitchFinger(0);
  Redraw();
  SetCursorIndex(-1);
}

// ------------------------------------------------------- editing at the cursor

void ScoreEditor::StepPitch(bool bUp) {
  if (!m_pFinger) return;
  Batch batch(*this);
  // The step is opened before the pitch changes so that it holds the old state. The error cases
  // leave without Changed, while a blocked move still runs through Changed and SetCursorIndex,
  // only without sound.
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  switch (edit::StepPitch(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex, bUp)) {
    case edit::PitchResult::kNoNote:
      ShowStatusError(kNoNoteHere);
      return;
    case edit::PitchResult::kMissingRenfu:
      ShowMessage("内部エラー : 連符オブジェクト取得失敗");
      return;
    case edit::PitchResult::kMissingChordNote:
      ShowMessage("内部エラー : [ OnKeyDown ] 和音オブジェクトの取得に失敗しました");
      return;
    case edit::PitchResult::kBadChordIndex:
      ShowMessage("内部エラー : [ OnKeyDown ] ChordIndex の値が異常です");
      return;
    case edit::PitchResult::kMoved:
      SoundCurrentNote();
      break;
    case edit::PitchResult::kBlocked:
      break;
  }
  Changed(m_nFinger, m_nCursorIndex);
  SetCursorIndex(-1);
}

void ScoreEditor::Backspace() {
  if (!m_pFinger) return;
  Batch batch(*this);
  if (m_nCursorIndex == 1) {
    ShowStatusError(kNothingToDelete);
    return;
  }
  // The object before the cursor goes, and the cursor index drops by one to stay on the same
  // object: with the cursor at 5, object 4 is deleted and the former 5 becomes 4.
  CScoreStep step = ObjectStep(m_nCursorIndex - 1, 1);
  m_pFinger->DeleteObject(m_nCursorIndex - 1);
  Changed(m_nFinger, m_nCursorIndex - 1);
  SetCursorIndex(m_nCursorIndex - 1);
}

void ScoreEditor::DeleteAtCursor() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  m_pFinger->DeleteObject(m_nCursorIndex);
  Changed(m_nFinger, m_nCursorIndex);
  ResetChordAndRenfuIndex();
  SetCursorIndex(-1);
}

const EditorSettings& ScoreEditor::Settings() const {
  static const EditorSettings kDefaults;
  return m_Services.settings ? *m_Services.settings : kDefaults;
}

// A time signature of 0 beats counts as 4, and a unit code outside 1 to 7 as 3, the quarter. No
// attribute gives 4/4; three beats of code 3 give three quarters' worth of ticks.
uint64_t ScoreEditor::MeasureTicks() const {
  uint32_t beats = 4, unit = 3;
  if (m_pDocument) {
    if (const CMusicAttribute* a = m_pDocument->m_AttrList.Find(attr::doc::kTimeSignature)) {
      beats = a->m_dwValue1 ? a->m_dwValue1 : 4;
      unit = a->m_dwValue2 >= 1 && a->m_dwValue2 <= 7 ? a->m_dwValue2 : 3;
    }
  }
  return uint64_t{beats} * partiva::perform::LengthTicks(static_cast<uint8_t>(unit), false);
}

// Adds up the objects before nIndex back to the previous bar or the start of the list. With a bar
// at 4 and nIndex 7, objects 6 and 5 count and the object at nIndex itself does not.
uint64_t ScoreEditor::MeasureTicksBefore(int32_t nIndex) const {
  uint64_t ticks = 0;
  for (int32_t i = std::min(nIndex, m_pFinger->GetCount()) - 1; i >= 1; --i) {
    const CMusicDataObject* o = m_pFinger->GetObjectAt(i);
    if (!o || o->m_nKind == kind::kBar) break;
    ticks += ObjectTicks(*o);
  }
  return ticks;
}

bool ScoreEditor::BarNeededBefore(int32_t nIndex) const {
  if (!Settings().autoBars || nIndex <= 1) return false;
  const CMusicDataObject* before = m_pFinger->GetObjectAt(nIndex - 1);
  if (!before || before->m_nKind == kind::kBar) return false;
  const uint64_t measure = MeasureTicks();
  return measure > 0 && MeasureTicksBefore(nIndex) >= measure;
}

// Where the next object goes. Without advanceCursor that is the cursor's own index, in front of
// its object; with it, the place behind: cursor 3 gives 4, or 5 when autoBars is on, a bar stands
// at 4 and the measure before it is full. Changes nothing, so it can be asked ahead of EnterObject
// and gives the same answer.
int32_t ScoreEditor::EntryIndex() const {
  int32_t p = m_nCursorIndex;
  if (!Settings().advanceCursor) return p;
  const int32_t count = m_pFinger->GetCount();
  if (p < count) ++p;  // after the cursor's object; at the end position, the end
  // A full measure takes nothing more: the object goes after its bar.
  const CMusicDataObject* at = p < count ? m_pFinger->GetObjectAt(p) : nullptr;
  if (Settings().autoBars && at && at->m_nKind == kind::kBar) {
    const uint64_t measure = MeasureTicks();
    if (measure > 0 && MeasureTicksBefore(p) >= measure) ++p;
  }
  return p;
}

// Common path for notes, rests and MIDI chords. make is called once, immediately, with the final
// index and must insert exactly one object there, as the bar logic and the cursor count on it.
// Returns that index.
int ScoreEditor::EnterObject(const std::function<void(int32_t)>& make) {
  int32_t p = EntryIndex();
  CScoreStep step = ObjectStep(p, 0);
  // Kept from before a leading bar shifts p, so the range given to Changed covers that bar too.
  const int32_t first = p;
  if (BarNeededBefore(p)) {
    m_pFinger->InsertObject(p, kind::kBar, 0, 0, 0, nullptr, nullptr);
    ++p;
  }
  make(p);
  if (Settings().autoBars && Settings().advanceCursor) {
    // Closes the measure just filled. In 4/4 with quarters at 1 to 3 and the cursor on 3, the
    // fourth goes to 4, MeasureTicksBefore(5) reaches the full measure and a bar is put at 5,
    // unless one stands there already.
    const uint64_t measure = MeasureTicks();
    const CMusicDataObject* next = p + 1 < m_pFinger->GetCount() ? m_pFinger->GetObjectAt(p + 1) : nullptr;
    if (measure > 0 && (!next || next->m_nKind != kind::kBar) && MeasureTicksBefore(p + 1) >= measure)
      m_pFinger->InsertObject(p + 1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  }
  // The cursor designates the new object, on its top note.
  ResetChordAndRenfuIndex();
  Changed(m_nFinger, first);
  m_Pending.bLengths = true;
  m_Pending.bRevealCursor = m_Pending.bRevealCursor || p != m_nCursorIndex;
  SetCursorIndex(p);
  return p;
}

// nIndex is where the note will stand, before it is inserted. A letter typed earlier through
// SetLetterPitch shifts the suggested step to the nearest one of that letter and is used up by it.
uint8_t ScoreEditor::NewNoteStep(int32_t nIndex) {
  uint8_t step = Settings().advanceCursor ? edit::PreviousNoteStep(*m_pFinger, nIndex)
                                          : edit::InferStaffStep(*m_pFinger, nIndex);
  if (m_nPendingLetter >= 0) {
    step = edit::NearestLetterStep(step, m_nPendingLetter, m_pFinger->GetAttrValue(attr::finger::kClef));
    m_nPendingLetter = -1;
  }
  return step;
}

void ScoreEditor::SoundNote(int32_t nIndex, uint16_t nTuplet, uint8_t nChord) {
  if (!m_pListener || !m_pFinger || !m_pDocument) return;
  COrviMember* member = m_pDocument->GetMember(m_nMember);
  if (!member) return;
  const std::optional<int> midi = partiva::perform::SoundingPitchAt(
      *m_pFinger, member->GetAttrValue(attr::member::kKey), nIndex, nTuplet, nChord);
  if (!midi || *midi < 0 || *midi > 127) return;
  SoundedNote note;
  note.member = m_nMember;
  note.finger = m_nFinger;
  note.key = static_cast<uint8_t>(*midi);
  note.velocity = Clamp7(m_pFinger->GetAttrValue(attr::finger::kDynamics));
  // Instruments count from 1, MIDI programs from 0, so instrument 1 becomes program 0. The
  // widening to 64 bits makes 0 - 1 equal -1, which Clamp7 turns into 0, rather than wrapping to a
  // huge unsigned number.
  note.program = Clamp7(int64_t{member->GetAttrValue(attr::member::kInstrument)} - 1);
  note.bank = 0;
  if (note.velocity == 0) return;  // a finger of dynamics 0 plays nothing
  m_pListener->OnNoteSounded(note);
}

// Remembers the last length typed for a note or rest; InsertMidiChord, which gets no length of its
// own, enters with it.
void ScoreEditor::SetEntryLength(uint8_t nLength, bool bDotted) {
  m_nEntryLength = nLength;
  m_bEntryDot = bDotted;
}

void ScoreEditor::InsertNoteAtCursor(uint8_t nLength, bool bDotted) {
  if (!m_pFinger) return;
  Batch batch(*this);
  SetEntryLength(nLength, bDotted);
  // NewNoteStep runs inside the callback so that it works from the final index, after a leading
  // bar has gone in. The p returned is that index, and the one to sound.
  const int32_t p = EnterObject([&](int32_t at) { m_pFinger->InsertNote(at, NewNoteStep(at), nLength, bDotted); });
  SoundNote(p, 0, 0);
}

void ScoreEditor::InsertRestAtCursor(uint8_t nLength, bool bDotted) {
  if (!m_pFinger) return;
  Batch batch(*this);
  SetEntryLength(nLength, bDotted);
  EnterObject([&](int32_t at) { m_pFinger->InsertRest(at, nLength, bDotted); });
}

// Returns true only when a chord was entered. One key that cannot be written makes the whole chord
// fail before a step is opened, so the score and the history stay as they were.
bool ScoreEditor::InsertMidiChord(const std::vector<uint8_t>& keys) {
  if (!m_pFinger || !m_pDocument || keys.empty()) return false;
  Batch batch(*this);
  // Spelled against what the measure wrote before the place of entry (a
  // bar that goes in first starts a measure of its own).
  const int32_t p = EntryIndex();
  edit::SpellingContext context;
  if (COrviMember* member = m_pDocument->GetMember(m_nMember)) context.key = member->GetAttrValue(attr::member::kKey);
  context.clef = m_pFinger->GetAttrValue(attr::finger::kClef);
  context.octave = m_pFinger->GetAttrValue(attr::finger::kOctave);
  // Left at all zeros, meaning no remembered accidental, when a bar will go in first.
  if (!BarNeededBefore(p)) context.remembered = partiva::perform::RememberedAccidentals(*m_pFinger, p);
  const std::optional<std::vector<edit::SpelledNote>> notes = edit::SpellChord(keys, context);
  if (!notes || notes->empty()) {
    ShowStatusError(LoadResourceString(str::kPitchBeyondStaff));
    return false;
  }
  // The keys fix the pitch, so a waiting letter is dropped and does not reach a later note.
  m_nPendingLetter = -1;
  const uint8_t length = m_nEntryLength;
  const bool dot = m_bEntryDot;
  EnterObject([&](int32_t at) {
    CMusicDataObject* top = m_pFinger->InsertNote(at, (*notes)[0].step, length, dot);
    top->m_nSemitone = (*notes)[0].accidental;
    // SpellChord returns the top note first, so the chain descends: keys 60, 64 and 67 in C put G
    // in the list, E on its m_pChord and C on E's. The chain ends at kMaxChainLength notes; lower
    // ones beyond it are left out.
    CMusicDataObject* last = top;
    for (size_t i = 1; i < notes->size() && i < CMusicDataObject::kMaxChainLength; ++i) {
      auto* n = new CMusicDataObject;
      n->m_nKind = kind::kNote;
      n->m_nScale = (*notes)[i].step;
      n->m_nSemitone = (*notes)[i].accidental;
      n->m_nLength = length;
      n->m_bDot = dot;
      last->m_pChord = n;
      last = n;
    }
  });
  return true;
}

// nLetter runs from 0 for C to 6 for B. With no note at the cursor the letter waits in
// m_nPendingLetter until NewNoteStep uses it.
void ScoreEditor::SetLetterPitch(int nLetter) {
  if (!m_pFinger || nLetter < 0 || nLetter > 6) return;
  Batch batch(*this);
  CMusicDataObject* n = GetCurrentNote();
  if (!n) {
    m_nPendingLetter = nLetter;
    return;
  }
  const uint8_t step = edit::NearestLetterStep(n->m_nScale, nLetter, m_pFinger->GetAttrValue(attr::finger::kClef));
  // A chord note stays between its neighbours (the chain keeps descending steps).
  CMusicDataObject* o = m_pFinger->GetObjectAt(m_nCursorIndex);
  CMusicDataObject* t = o ? o->GetRenfuObject(m_nRenfuIndex) : nullptr;
  // For a middle note between steps 12 and 5, steps 6 to 11 are accepted; 12 or 5 itself is
  // refused, as equal steps would break the strict descent. Refusals return before the step is
  // opened, so no history entry arises.
  if (t && m_nChordIndex > 0) {
    const CMusicDataObject* above = t->GetChordObject(static_cast<uint8_t>(m_nChordIndex - 1));
    if (above && above->m_nScale <= step) return;
  }
  if (n->m_pChord && n->m_pChord->m_nScale >= step) return;
  CScoreStep record = ObjectStep(m_nCursorIndex, 1);
  n->m_nScale = step;
  n->m_nSemitone = semitone::kNone;
  SoundCurrentNote();
  Changed(m_nFinger, m_nCursorIndex);
  SetCursorIndex(-1);
}

void ScoreEditor::InsertBarAtCursor() {
  if (!m_pFinger) return;
  Batch batch(*this);
  if (Settings().advanceCursor) {
    // After the cursor's object, and the cursor onto it, as a typed note.
    const int32_t p = m_nCursorIndex < m_pFinger->GetCount() ? m_nCursorIndex + 1 : m_nCursorIndex;
    CScoreStep step = ObjectStep(p, 0);
    m_pFinger->InsertObject(p, kind::kBar, 0, 0, 0, nullptr, nullptr);
    ResetChordAndRenfuIndex();
    Changed(m_nFinger, p);
    m_Pending.bLengths = true;
    m_Pending.bRevealCursor = true;
    SetCursorIndex(p);
    return;
  }
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  m_pFinger->InsertObject(m_nCursorIndex, kind::kBar, 0, 0, 0, nullptr, nullptr);
  Changed(m_nFinger, m_nCursorIndex);
  m_Pending.bLengths = true;
  SetCursorIndex(m_nCursorIndex + 1);
}

void ScoreEditor::InsertRenfu(int nCount, uint8_t nLength) {
  if (!m_pFinger || nCount < 1) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  // Just the first note goes into the list; the others hang on it through m_pRenfu, so the group
  // takes one index. For nCount 3 the loop runs twice. The group does not pass through
  // EnterObject, so no automatic bar is added and the cursor stays at the same index, on the first
  // note.
  CMusicDataObject* last = m_pFinger->InsertObject(m_nCursorIndex, kind::kRenfu, 30, nLength, 0, nullptr, nullptr);
  for (int i = 1; i < nCount; ++i) {
    auto* next = new CMusicDataObject;
    next->m_nKind = kind::kRenfu;
    next->m_nScale = 30;
    next->m_nLength = nLength;
    last->m_pRenfu = next;
    last = next;
  }
  ResetChordAndRenfuIndex();
  Changed(m_nFinger, m_nCursorIndex);
  SetCursorIndex(-1);
}

void ScoreEditor::MakeChord() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  const int k = edit::MakeChord(*m_pFinger, m_nCursorIndex);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  SoundNote(m_nCursorIndex, 0, m_nChordIndex);
  Changed(m_nFinger, m_nCursorIndex);
}

void ScoreEditor::NextChordNote() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  bool added = false;
  const int k = edit::NextChordNote(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex, added);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  // added tells a new note from a mere step to an existing one; only a new one is heard.
  if (added) SoundCurrentNote();
  // Walking within the chord moves its mark; adding a note changes it.
  Changed(m_nFinger, m_nCursorIndex);
  SetCursorIndex(-1);
}

void ScoreEditor::PreviousChordNote() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  bool added = false;
  const int k = edit::PreviousChordNote(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex, added);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  if (added) SoundCurrentNote();
  Changed(m_nFinger, m_nCursorIndex);
  SetCursorIndex(-1);
}

void ScoreEditor::DeleteChordNote() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  const int k = edit::DeleteChordNote(*m_pFinger, m_nCursorIndex, m_nChordIndex);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  Changed(m_nFinger, m_nCursorIndex);
  // The cursor keeps its position; the caret and status line follow what
  // is there now.
  SetCursorIndex(-1);
}

void ScoreEditor::SetAccidental(uint8_t nCode) {
  CMusicDataObject* n = GetCurrentNote();
  if (!n) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  // Giving a note the accidental it already has takes it off: sharp on a sharp leaves none, flat
  // on a sharp leaves flat.
  n->m_nSemitone = (nCode == semitone::kNone || n->m_nSemitone == nCode) ? semitone::kNone : nCode;
  SoundCurrentNote();
  Changed(m_nFinger, m_nCursorIndex);
}

void ScoreEditor::ToggleTie() {
  CMusicDataObject* o = m_pFinger ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
  if (!o || m_nCursorIndex < 1 || o->m_nKind != kind::kNote) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  o->m_bTie = o->m_bTie ? 0 : 1;
  Changed(m_nFinger, m_nCursorIndex);
}

void ScoreEditor::ToggleDot() {
  CMusicDataObject* o = m_pFinger ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
  if (!o || m_nCursorIndex < 1 || (o->m_nKind != kind::kNote && o->m_nKind != kind::kRest)) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  o->m_bDot = o->m_bDot ? 0 : 1;
  Changed(m_nFinger, m_nCursorIndex);
}

// ------------------------------------------------------------ mouse tools

void ScoreEditor::ToggleClef(int nRow) {
  if (!m_pDocument || nRow < 0 || nRow >= COrviMember::kFingerCount) return;
  Batch batch(*this);
  CScoreStep step(*m_pDocument, EditLevel::kFingerAttrs, m_nMember, nRow);
  SwitchFinger(nRow);
  if (!m_pFinger) return;
  const uint32_t clef = m_pFinger->GetAttrValue(attr::finger::kClef);
  m_pFinger->SetAttrValue(attr::finger::kClef, clef == 0 ? attr::finger::kClefBass : attr::finger::kClefTreble);
  m_Pending.bAttributes = true;
  // A clef governs the whole staff, so the range starts at the first object.
  Changed(nRow, 1);
}

void ScoreEditor::EraseAt(int nRow, int nIndex) {
  if (!m_pDocument || !m_pFinger) return;
  Batch batch(*this);
  if (nIndex <= 0) {
    // Nothing lies there: nothing is erased and the cursor is only placed
    // again where it is.
    SetCursorIndex(-1);
    return;
  }
  CScoreStep step(*m_pDocument, m_nMember, nRow, nIndex, 1);
  if (nRow != m_nFinger) SwitchFinger(nRow);
  m_pFinger->DeleteObject(nIndex);
  // Whatever the cursor stands on now, it stands on its top note.
  ResetChordAndRenfuIndex();
  Changed(m_nFinger, nIndex);
  m_Pending.bLengths = true;
  SetCursorIndex(std::min(nIndex, m_pFinger->GetCount()));
}

void ScoreEditor::InsertAtHit(int nRow, int nIndex, int nStep, int nRemainder, uint8_t nLength, bool bDotted,
                              bool bNote) {
  if (!m_pDocument || !m_pFinger) return;
  Batch batch(*this);
  // The object hit may get a chord note, or objects inserted before it.
  CScoreStep record(*m_pDocument, m_nMember, nRow, nIndex, 1);
  SwitchFinger(nRow);
  int i = nIndex;
  if (i <= 0) {
    // The finger switch stays; the cursor is placed where it now is.
    SetCursorIndex(-1);
    ShowStatusError(kCannotInsertHere);
    return;
  }
  // Limited before narrowing: 260 becomes 255, where a bare cast would wrap to 4.
  const uint8_t step = static_cast<uint8_t>(std::clamp(nStep, 0, 255));
  int chordIndex = 0;
  CMusicDataObject* target = m_pFinger->GetObjectAt(i);
  // A note dropped on a note with a remainder of at most 10 joins its chord, negative remainders
  // included. In the other cases a negative remainder asks for a bar first, and ++i then puts the
  // object behind that bar.
  if (nRemainder <= 10 && bNote && target && target->m_nKind == kind::kNote) {
    chordIndex = edit::AddChordNote(*m_pFinger, i, step);
    if (chordIndex < 0) {
      // The chord already has that note: nothing changes.
      SetCursorIndex(-1);
      return;
    }
  } else {
    if (nRemainder < 0) {
      m_pFinger->InsertObject(i, kind::kBar, 0, 0, 0, nullptr, nullptr);
      ++i;
    }
    if (bNote)
      m_pFinger->InsertNote(i, step, nLength, bDotted);
    else
      m_pFinger->InsertRest(i, nLength, bDotted);
  }
  // Uses nIndex, not i, so that a bar inserted in front lies within the range.
  Changed(m_nFinger, nIndex);
  m_Pending.bLengths = true;
  SetCursorIndex(i);
  // Set after SetCursorIndex, which zeroes the chord index on a move.
  m_nChordIndex = static_cast<uint8_t>(chordIndex);
  m_nRenfuIndex = 0;
  if (bNote) SoundNote(i, 0, m_nChordIndex);
}

// -------------------------------------------------------------- selection

void ScoreEditor::DragSelection(int nIndex) {
  Batch batch(*this);
  // The cursor is the fixed end. While dragging, the start may be larger than the end;
  // EndSelectionDrag puts them in order.
  m_SelectPos_Start = m_nCursorIndex;
  m_SelectPos_End = std::max(nIndex, 1);
  m_Pending.bSelection = true;
  m_Pending.bSelectionDragged = true;
}

void ScoreEditor::EndSelectionDrag() {
  Batch batch(*this);
  if (m_SelectPos_Start > m_SelectPos_End) {
    // The range includes its start and excludes its end: a drag from 6 back to 2 becomes 2 and 6,
    // which covers objects 2 to 5. Equal ends cover nothing and are set to 0.
    std::swap(m_SelectPos_Start, m_SelectPos_End);
  } else if (m_SelectPos_Start == m_SelectPos_End) {
    SelectionCleared();
  }
  m_Pending.bSelection = true;
}

void ScoreEditor::ClearSelection() {
  Batch batch(*this);
  SelectionCleared();
}

void ScoreEditor::Copy() {
  if (!m_pFinger) return;
  // An empty range is refused as well, since 5 - 1 < 5; the buffer then keeps its earlier content.
  if (m_SelectPos_End - 1 < m_SelectPos_Start) {
    ShowMessage(
        "内部エラー : [ COrviDTMView::OnEditCopy ] m_SelectPos_Start > m_SelectPos_End です。処理できませんでした。");
    return;
  }
  CopyBuffer& buffer = GetCopyBuffer();
  // The copy buffer outlives every score: its copies are the shared arena's.
  ArenaScope scope(Arena::Shared());
  buffer.clear();
  for (int i = m_SelectPos_Start; i < m_SelectPos_End && i < m_pFinger->GetCount(); ++i) {
    if (i < 1) continue;  // the sentinel is never copied
    auto copy = std::make_unique<CMusicDataObject>();
    copy->CopyFrom(*m_pFinger->GetObjectAt(i));
    buffer.push_back(std::move(copy));
  }
}

void ScoreEditor::Cut() {
  Batch batch(*this);
  // Copy has to run first, as Clear deletes the objects and resets the range. The outer Batch
  // joins it all into one report.
  Copy();
  Clear();
}

void ScoreEditor::Paste() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  const CopyBuffer& buffer = GetCopyBuffer();
  // Each copy goes before the object at the cursor, so the block keeps its
  // order and ends just before that object.
  const int from = m_nCursorIndex;
  int at = m_nCursorIndex;
  for (const auto& o : buffer) {
    // The buffer's objects are copied again, so the same content can be pasted repeatedly. -1
    // appends at the end of the list. Two objects pasted at 3 stand at 3 and 4, the former object
    // 3 moves to 5, and the cursor goes to 5 with it.
    auto copy = std::make_unique<CMusicDataObject>();
    copy->CopyFrom(*o);
    m_pFinger->InsertExisting(at < m_pFinger->GetCount() ? at : -1, std::move(copy));
    ++at;
  }
  m_nCursorIndex = static_cast<int32_t>(m_nCursorIndex + buffer.size());
  ResetChordAndRenfuIndex();
  SetCursorIndex(-1);
  SelectionCleared();
  Changed(m_nFinger, from);
  m_Pending.bLengths = true;
}

void ScoreEditor::Clear() {
  if (!m_pFinger) return;
  Batch batch(*this);
  const int start = m_SelectPos_Start, end = m_SelectPos_End;
  // Both ends at 0 mean no selection; then the object at the cursor is deleted.
  const bool range = start != end || start != 0;
  CScoreStep step = range ? ObjectStep(start, end - start) : ObjectStep(m_nCursorIndex, 1);
  Changed(m_nFinger, range ? std::min(start, end) : m_nCursorIndex);
  if (range) {
    const int before = m_pFinger->GetCount();
    if (m_pFinger->DeleteRangeObject(start, end - 1)) {
      // The cursor stays on the object it was on: after the block it moves
      // back with it; inside the block it goes to the object that followed.
      const int removed = before - m_pFinger->GetCount();
      // With 2 as start and 5 as end, objects 2 to 4 go: a cursor on 7 moves to 4, one on 3 moves
      // to 2, and one before the block stays.
      int cursor = m_nCursorIndex;
      if (cursor >= end)
        cursor -= removed;
      else if (cursor >= start)
        cursor = start;
      m_nCursorIndex = std::clamp(cursor, 1, m_pFinger->GetCount());
    }
  } else {
    m_pFinger->DeleteObject(m_nCursorIndex);
  }
  SelectionCleared();
  ResetChordAndRenfuIndex();
  m_Pending.bLengths = true;
  SetCursorIndex(-1);
}

// ----------------------------------------------------------- undo and redo

CEditCursor ScoreEditor::GetEditCursor() const {
  CEditCursor c;
  c.nMember = m_nMember;
  c.nFinger = m_nFinger;
  c.nIndex = static_cast<int32_t>(m_nCursorIndex);
  c.nChord = m_nChordIndex;
  c.nRenfu = m_nRenfuIndex;
  return c;
}

void ScoreEditor::Undo() {
  CEditCursor cursor;
  Batch batch(*this);
  if (m_pDocument && m_pDocument->Undo(&cursor)) RestoreEditCursor(cursor);
}

void ScoreEditor::Redo() {
  CEditCursor cursor;
  Batch batch(*this);
  if (m_pDocument && m_pDocument->Redo(&cursor)) RestoreEditCursor(cursor);
}

void ScoreEditor::RestoreEditCursor(const CEditCursor& c) {
  if (!m_pDocument) return;
  Batch batch(*this);
  // A member out of range leaves the current one shown; finger and index are limited to what
  // exists.
  if (c.nMember != m_nMember && c.nMember >= 0 && c.nMember < COrviDTMDoc::kMemberCount) {
    m_nMember = static_cast<uint8_t>(c.nMember);
    m_Pending.bMemberShown = true;
  }
  SwitchFinger(std::clamp(c.nFinger, 0, COrviMember::kFingerCount - 1));
  if (!m_pFinger) return;
  const int32_t index = std::clamp<int32_t>(c.nIndex, 1, m_pFinger->GetCount());
  m_nCursorIndex = index;
  // The tuplet and chord notes as they were: the score is as it was then.
  m_nRenfuIndex = static_cast<uint8_t>(std::clamp(c.nRenfu, 0, 255));
  m_nChordIndex = static_cast<uint8_t>(std::clamp(c.nChord, 0, 255));
  SelectionCleared();
  // Whatever the step held may differ now, in the shown member or its lists.
  m_Pending.nMember = m_nMember;
  m_Pending.nFingers = kAllFingers;
  m_Pending.nFromIndex = 1;
  m_Pending.bAttributes = true;
  m_Pending.bLengths = true;
  m_Pending.bRevealRow = true;
  m_Pending.bRevealCursor = true;
  Redraw();
  SetCursorIndex(-1);
}

// ------------------------------------------------------- property dialogs

void ScoreEditor::EditScoreProperties() {
  if (!m_pDocument) return;
  Batch batch(*this);
  // The sheet marks the document modified itself when it ends with OK.
  if (m_pListener && m_pListener->RunScoreProperties(*m_pDocument)) {
    m_Pending.bAttributes = true;
    Redraw();
  }
}

void ScoreEditor::EditMemberProperties() {
  if (!m_pDocument) return;
  Batch batch(*this);
  const uint64_t changes = m_pDocument->GetChangeCount();
  if (m_pListener) m_pListener->RunMemberProperties(*m_pDocument, m_nMember);
  // The dialog marks the score modified even when nothing changed: that
  // visit is then one (empty) step, so undo still leads back to the saved
  // state.
  if (m_pDocument->GetChangeCount() == changes) {
    CScoreStep step(*m_pDocument, EditLevel::kMemberAttrs, m_nMember);
    step.KeepUnchanged();
  } else {
    // The dialog redraws the picture itself while it changes the member.
    m_Pending.bAttributes = true;
  }
}

void ScoreEditor::EditNoteProperties() {
  if (!m_pFinger) return;
  Batch batch(*this);
  CMusicDataObject* o = m_nCursorIndex >= 1 ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
  if (!o) {
    ShowMessage(LoadResourceString(str::kNoObjectAtCursor));
    return;
  }
  if (o->m_nKind == kind::kRenfu) {
    o = o->GetRenfuObject(m_nRenfuIndex);
    if (!o) {
      ShowMessage("内部エラー : [ OnEditNoteproperty ] 連符オブジェクトの取得に失敗しました");
      return;
    }
  }
  CMusicDataObject* chord = nullptr;
  if (o->m_nKind == kind::kNote) {
    chord = o->GetChordObject(m_nChordIndex);
    if (!chord) {
      ShowMessage("内部エラー : [ OnEditNoteproperty ] 和音オブジェクトの取得に失敗しました");
      return;
    }
  }
  // The pages write into the entry while the sheet is open: the step holds
  // the entry as it was when the sheet opened. OK makes it one undo step
  // (changed or not, as OK marks the score modified); キャンセル puts the entry
  // back and records nothing.
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  const CMusicDataObject* pitched = chord ? chord : o;
  // Taken before the dialog, to sound the note afterwards only if its pitch changed.
  const uint8_t stepBefore = pitched->m_nScale, semitoneBefore = pitched->m_nSemitone;
  const bool accepted =
      m_pListener && m_pListener->RunNoteProperties(*o, chord, m_pFinger->GetAttrValue(attr::finger::kClef));
  if (accepted)
    step.KeepUnchanged();
  else
    step.Cancel();
  if (accepted && pitched->m_nKind != kind::kRest &&
      (pitched->m_nScale != stepBefore || pitched->m_nSemitone != semitoneBefore))
    SoundCurrentNote();
  // Runs after cancelling too, as the pages may have altered the entry while the sheet was open.
  Changed(m_nFinger, m_nCursorIndex);
  SetCursorIndex(-1);
}

}  // namespace partiva
