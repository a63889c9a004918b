/*
 * Reads MML text in Shift-JIS line by line into a score document and collects counts, skipped
 * lines and the error. Run sends each line, by how it begins, to the header, tempo or finger
 * reader; for a finger line, ReadMeasure first lexes a whole object into an ObjectText and only
 * then applies it to the document. What a finger must remember between objects and lines (octave,
 * accidentals, attributes that wait for an object) is in its FingerState. The first error ends the
 * reading by throwing Stop, but Finish still runs and settles clef and octave of the fingers seen.
 * The functions at the end put the result into words.
 */
#include "import/MmlReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "mml/PlayerFileText.h"
#include "model/Arena.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace partiva::import {
namespace {

constexpr std::string_view kSeparator = "\x84\xAB";  // "┃"
// Used by the lexer and again by Finish, so that notes moved to another staff can still be written
// with this many shifts.
constexpr int kMaxShift = 5;
constexpr int kReferenceOctave = 4;  // of step 30, where a finger's first shift is measured from
constexpr size_t kMaxChain = CMusicDataObject::kMaxChainLength;
constexpr int kStaffBottom = 31;  // E4, the treble staff's bottom line (and G2 in bass)

// The first byte of a two-byte Shift-JIS character. Its second byte can equal an ASCII letter or
// backslash, so scans must step over both bytes together.
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Characters (a two-byte Shift-JIS character counts once) before `nBytes`.
size_t CharColumn(std::string_view line, size_t nBytes) {
  // Columns start at 1: with one two-byte character before the place, nBytes is 2 and the column
  // is 2.
  size_t col = 1;
  for (size_t i = 0; i < nBytes && i < line.size(); ++col) i += IsLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
  return col;
}

// The place of a letter within its octave, 0 to 6. A staff step is 7 * octave + this + 1, so 'd'
// in octave 4 is step 29 and 'm' is step 31.
int LetterIndex(char c) {
  switch (c) {
    case 'd': return 0;
    case 'r': return 1;
    case 'm': return 2;
    case 'f': return 3;
    case 's': return 4;
    case 'l': return 5;
    case 'c': return 6;
    default: return -1;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length codes by their texts: 0 "0", 1 "1", 2 "2", 3 "4" ... 7 "64".
int LengthCodeOf(uint32_t n) {
  switch (n) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    case 16: return 5;
    case 32: return 6;
    case 64: return 7;
    default: return -1;
  }
}

struct Stop {};  // thrown at the first error; the result holds it

// One item of an "@" group: a command or a free text (bytes [begin, end) of the line).
struct Item {
  bool bFree = false;
  // Offsets into the current line, so an item must be made into an attribute before the next line
  // is read.
  size_t begin = 0, end = 0;
  uint8_t id = 0;
  uint32_t v1 = 0, v2 = 0;
};

// One pitch as lexed, still relative: shift counts octaves from the note before it, up for "<" and
// down for ">". pos is kept for error columns when the pitch is applied later.
struct Pitch {
  size_t pos = 0;
  int shift = 0;
  int letter = -1;  // -1: no letter (staff step 0)
  uint8_t accidental = 0;
};

// A note, chord or tuplet note as written.
struct NoteText {
  size_t pos = 0;
  bool bGroup = false;      // an "@" before it (tuplet notes)
  std::vector<Item> group;  // tuplet notes: the items of that group
  std::vector<Pitch> pitches;
  bool bChord = false;
  uint8_t length = 0;
  bool bDot = false;
  // Grade 1 to 9, or 0 for no mark.
  uint32_t staccato = 0;
  // Kept apart from the shift, because an arpeggio may have the shift 0.
  bool bArpeggio = false;
  // Shift code: 0 none, 1 to 7 the plain lengths, 8 to 14 the dotted ones, 15 a dot alone.
  uint32_t arpeggio = 0;
  bool bTie = false;
};

// An object fully lexed but not yet applied. For a tuplet, note holds the length and dot after the
// ")", which all its notes share.
struct ObjectText {
  enum Kind { kNote, kRest, kTuplet } kind = kNote;
  size_t pos = 0;
  NoteText note;                // note: the note; rest: length and dot
  std::vector<NoteText> notes;  // tuplet
};

// Lives for the whole reading, since a finger's measures may be spread over many lines with other
// fingers in between.
struct FingerState {
  bool bSeen = false;
  // Set by the first line of measures; from then on no line of this finger is tried as set-up.
  bool bMeasures = false;
  size_t measures = 0;
  uint32_t textClef = attr::finger::kClefTreble;
  uint32_t textOctave = 4;
  int prevOctave = 4;  // octave index of the last note written (reference step 30)
  // For each staff step the accidental in force in the current measure, 0 for none; emptied at
  // each bar.
  std::array<uint8_t, 256> memory{};
  std::vector<std::unique_ptr<CMusicAttribute>> pending;  // for the next object
  // An "@" was read for the next object, even if nothing stood after it.
  bool bPendingGroup = false;
  // A free text made of unknown text between objects that may still grow.
  bool bFreeOpen = false;
  // Where the open free text starts in the current line; it means something only while bFreeOpen
  // is set.
  size_t freeBegin = 0;
  size_t objects = 0, notes = 0;
};

// Good for one Run: the line position, finger states and object count are not reset. The text and
// document are only referred to and must outlive it.
class Reader {
 public:
  Reader(std::string_view text, COrviDTMDoc& doc, MmlImportResult& r) : m_text(text), m_doc(doc), m_r(r) {}

  void Run() {
    try {
      // Lines are taken one at a time: a text of many short lines costs
      // nothing per line.
      for (m_nLine = 0, m_nNext = 0; m_nNext < m_text.size(); ++m_nLine) {
        // m_nNext goes in by value as the start and comes back by reference as the next start.
        // ReadHeaderB may move it and m_nLine further when a text covers several lines.
        m_line = LineAt(m_nNext, m_nNext);
        ReadLine();
      }
      // Attributes that wait for an object at the end of the text get a bar to hold them. This is
      // inside the try because that bar can go over the object limit.
      for (int i = 0; i < 160; ++i) FlushTrailing(i);
    } catch (const Stop&) {
    }
    // Outside the try, so that after an error the notes read so far still get their staff.
    Finish();
  }

 private:
  // ------------------------------------------------------------ lines

  // The line that starts at `pos` (without its CR LF or LF); `next` is set
  // to where the line after it starts (the text's size after the last).
  std::string_view LineAt(size_t pos, size_t& next) const {
    const size_t nl = m_text.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? m_text.size() : nl;
    std::string_view line = m_text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    next = nl == std::string_view::npos ? m_text.size() : nl + 1;
    return line;
  }

  // `pos` is a byte offset in the current line; it is turned into a column in characters, and the
  // line number is made to start at 1. Does not return, so callers need no clean-up path.
  [[noreturn]] void Fail(MmlError e, size_t pos) {
    m_r.error = e;
    m_r.errorLine = m_nLine + 1;
    m_r.errorColumn = CharColumn(m_line, pos);
    throw Stop{};
  }

  void ReadLine() {
    if (m_line.size() > kMaxMmlLineBytes) Fail(MmlError::kLineTooLong, kMaxMmlLineBytes);
    if (m_line.empty()) return;
    // Tried before the other kinds because a block's key lines have a form of their own. Lines it
    // does not know, such as the closing rule, go on to the tests below.
    if (m_bInHeaderB && ReadHeaderB()) return;
    if (m_line[0] == ';') {
      ReadCommentLine();
      return;
    }
    if (m_line[0] == '#') {
      ReadFingerLine();
      return;
    }
    if (m_line[0] == '%') {
      ReadTempo();
      return;
    }
    if (m_line.starts_with("*HEAD")) {
      ReadHead();
      return;
    }
    if (m_line == "!") return;  // opens and closes header block B
    if (m_line == RuleB()) {
      // The same rule opens and closes the block, so the flag flips.
      m_bInHeaderB = !m_bInHeaderB;
      m_r.headerFormat = 1;
      return;
    }
    if (std::all_of(m_line.begin(), m_line.end(), [](char c) { return c == ' ' || c == '\t'; })) return;
    // Not an error: the line's number, from 1, is noted for the summary.
    m_r.skippedLines.push_back(m_nLine + 1);
  }

  static const std::string& RuleA() {
    static const std::string s = ";" + std::string(66, '-') + "+";
    return s;
  }
  static const std::string& RuleB() {
    static const std::string s = "=" + std::string(66, '-') + "=";
    return s;
  }

  // A ";" line is an ordinary comment and has no effect unless the block between two rules is
  // open.
  void ReadCommentLine() {
    if (m_line == RuleA()) {
      m_bInHeaderA = !m_bInHeaderA;
      m_r.headerFormat = 0;
      return;
    }
    if (!m_bInHeaderA) return;
    static const std::string colon = partiva::Sjis("：");
    for (unsigned id = attr::doc::kFirstHeader; id <= attr::doc::kLastHeader; ++id) {
      const std::string& label = partiva::mml::GetHeaderLabelA(static_cast<uint8_t>(id));
      // The colon must follow the label directly, so a label that begins like a longer one does
      // not match in its place.
      if (m_line.size() >= label.size() + colon.size() && m_line.starts_with(label) &&
          m_line.substr(label.size(), colon.size()) == colon) {
        m_doc.SetHeaderString(static_cast<uint8_t>(id), std::string(m_line.substr(label.size() + colon.size())));
        return;
      }
    }
  }

  // Tells whether a line starts a new header text, which is what ends a comment of several lines.
  static bool IsHeaderBKeyLine(std::string_view line) {
    for (unsigned id = attr::doc::kFirstHeader; id <= attr::doc::kLastHeader; ++id) {
      const std::string& key = partiva::mml::GetHeaderKeyB(static_cast<uint8_t>(id));
      if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '"') return true;
    }
    return false;
  }

  // A key line of block B; its text may hold quotation marks, and the
  // comment's may go on over several lines (it keeps its line breaks): it
  // ends at the last one before the next key line or the block's closing
  // rule.
  bool ReadHeaderB() {
    for (unsigned id = attr::doc::kFirstHeader; id <= attr::doc::kLastHeader; ++id) {
      const std::string& key = partiva::mml::GetHeaderKeyB(static_cast<uint8_t>(id));
      if (!(m_line.size() > key.size() && m_line.starts_with(key) && m_line[key.size()] == '"')) continue;
      std::string value(m_line.substr(key.size() + 1));
      size_t lines = 0, next = m_nNext;
      // A comment may hold quotation marks at line ends. If the first line gives a" and the next
      // is b" followed by the closing rule, the first mark does not end the text, since what
      // follows is neither key line nor rule; the value becomes a", a line break and b, the last
      // mark being cut off.
      while (true) {
        const bool bLast = next >= m_text.size();
        size_t after = next;
        const std::string_view following = bLast ? std::string_view() : LineAt(next, after);
        const bool bEnds = !value.empty() && value.back() == '"';
        if (bEnds && (bLast || following == RuleB() || IsHeaderBKeyLine(following))) break;
        // Only the comment holds line breaks; every other text is one line.
        if (bEnds && id != attr::doc::kHeaderComment) break;
        // A text without its closing mark ends here: at once for the one-line texts, and for the
        // comment at the end of the text or when it has grown past the limit.
        if (bLast || id != attr::doc::kHeaderComment || value.size() > kMaxMmlLineBytes)
          Fail(MmlError::kHeaderB, m_line.size());
        value += "\r\n";
        value.append(following);
        next = after;
        ++lines;
      }
      value.pop_back();
      m_doc.SetHeaderString(static_cast<uint8_t>(id), value);
      // Counts the lines taken in, so that later errors name the right line. Run adds one more for
      // the key line itself.
      m_nLine += lines;
      m_nNext = next;
      return true;
    }
    return false;
  }

  void ReadHead() {
    static const std::string kPrefixes[3] = {partiva::Sjis("【テスト再生 - 全演奏】"),
                                             partiva::Sjis("【テスト再生 - 指定メンバー】"),
                                             partiva::Sjis("【テスト再生 - 指定フィンガー】")};
    std::string_view rest = m_line.substr(5);
    const bool bSpace = rest.starts_with(' ');
    if (bSpace) rest.remove_prefix(1);
    // The last quotation mark closes the title, so the title may hold such marks itself. 0 means
    // that the opening mark is the only one.
    const size_t close = rest.rfind('"');
    if (!rest.starts_with('"') || close == 0) {
      m_r.skippedLines.push_back(m_nLine + 1);
      return;
    }
    std::string_view title = rest.substr(1, close - 1);
    // A space after "*HEAD" is what tells test playback from a player file.
    m_r.form = bSpace ? MmlForm::kTestPlay : MmlForm::kPlayerFile;
    if (bSpace) {
      // The prefix names what was played; it is cut off the title and kept as the mode 0 to 2.
      // Without a known prefix the title stays whole.
      for (int mode = 0; mode < 3; ++mode) {
        if (title.starts_with(kPrefixes[mode])) {
          title.remove_prefix(kPrefixes[mode].size());
          m_r.testPlayMode = mode;
          break;
        }
      }
    }
    m_doc.SetScoreTitle(std::string(title));
    m_r.hasTitle = true;
  }

  void ReadTempo() {
    size_t p = 1;
    // At most four digits are taken, so v cannot overflow; a fifth digit is left over and makes
    // the check below fail.
    uint32_t v = 0;
    while (p < m_line.size() && IsDigit(m_line[p]) && p < 5) v = v * 10 + static_cast<uint32_t>(m_line[p++] - '0');
    size_t q = p;
    while (q < m_line.size() && (m_line[q] == ' ' || m_line[q] == '\t')) ++q;
    // Blanks may follow the number. The error points to the number when it is absent or out of
    // range, else to the first character after it.
    if (p == 1 || q != m_line.size() || v < 1 || v > 999) Fail(MmlError::kTempo, p == 1 || v < 1 || v > 999 ? 1 : p);
    m_doc.m_AttrList.SetDword(attr::doc::kTempo, 1, v);
    m_r.hasTempo = true;
  }

  // ------------------------------------------------------- finger lines

  static int MemberOfLetter(char c) {
    // A to O are 0 to 14 and Z is 15: 16 members of ten fingers, which gives the 160 finger
    // states.
    if (c >= 'A' && c <= 'O') return c - 'A';
    if (c == 'Z') return 15;
    return -1;
  }

  void ReadFingerLine() {
    // "#" and a capital letter with a digit is a finger label: one of a
    // member that does not exist is an error; any other "#" line is not MML.
    const bool bLabel = m_line.size() >= 3 && m_line[1] >= 'A' && m_line[1] <= 'Z' && IsDigit(m_line[2]) &&
                        (m_line.size() == 3 || m_line[3] == ' ' || m_line[3] == '\t');
    if (!bLabel) {
      m_r.skippedLines.push_back(m_nLine + 1);
      return;
    }
    const int m = MemberOfLetter(m_line[1]);
    if (m < 0) Fail(MmlError::kMemberLetter, 1);
    const int fi = m_line[2] - '0';
    // Member * 10 + finger: "#B3" is 13 and "#Z9" is 159. m_nIndex, m_pState and m_pFinger must be
    // set together, since the readers below use all three.
    m_nIndex = m * 10 + fi;
    FingerState& f = m_fingers[static_cast<size_t>(m_nIndex)];
    m_pState = &f;
    m_pFinger = &m_doc.m_Members[m].GetFinger(fi);
    // Set even when nothing follows the label, so that such a finger is still listed in the
    // result.
    f.bSeen = true;
    // The text starts after the label and one blank; a line of the label alone has three
    // characters, hence the minimum.
    const size_t start = std::min<size_t>(4, m_line.size());
    if (start >= m_line.size()) return;
    // ReadSetup returns false without a change when the line has another form, and the same line
    // is then read as measures.
    if (!f.bMeasures && ReadSetup(m, f, start)) return;
    f.bMeasures = true;
    size_t p = start;
    while (true) {
      // Called at the start of each line too, so a new line of a finger begins a new measure just
      // as a separator does.
      BeginMeasure(f);
      const size_t begin = p;
      p = ReadMeasure(f, p);
      // Exactly one space counts; two spaces or an object add nothing.
      if (f.measures == 1 && m_line.substr(begin, p - begin) == " ") {
        // The generator leaves out a first measure that is one space (the
        // empty measure of a leading bar): a first measure of one space
        // means that measure was there before it.
        AppendBar(f);
      }
      if (p >= m_line.size()) break;
      // ReadMeasure stops at the separator without taking it. After a separator at the very end of
      // the line, one more empty measure is begun.
      p += kSeparator.size();
    }
  }

  // The set-up commands: " \\+++ @ P41 V100 S-20 o4 ?0 v100". False (and
  // nothing changed) when the line is not a set-up line.
  bool ReadSetup(int m, FingerState& f, size_t start) {
    struct Token {
      size_t pos;
      std::string_view text;
    };
    std::vector<Token> tokens;
    for (size_t p = start; p < m_line.size();) {
      if (m_line[p] == ' ' || m_line[p] == '\t') {
        ++p;
        continue;
      }
      size_t q = p;
      while (q < m_line.size() && m_line[q] != ' ' && m_line[q] != '\t') ++q;
      tokens.push_back({p, m_line.substr(p, q - p)});
      // Bounds the list: a long line of music is given up as set-up after a few words.
      if (tokens.size() > 16) return false;
      p = q;
    }
    auto number = [](std::string_view s, bool bSigned, long& v) {
      size_t i = 0;
      bool neg = false;
      if (bSigned && i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
      // Six digits at most, so v cannot overflow a long; a sign without digits is no number.
      if (i == s.size() || s.size() - i > 6) return false;
      v = 0;
      for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
      }
      if (neg) v = -v;
      return true;
    };
    bool bFingerCommand = false;
    // The first pass looks at the form alone and changes nothing, so that false can still be
    // returned; the second pass sets the values.
    for (const Token& t : tokens) {
      long v = 0;
      const std::string_view s = t.text;
      if (s == "@") continue;
      if (s[0] == '\\') {
        // After the backslash there may be a run of one and the same sign, or nothing.
        if (s.size() > 1 && s.find_first_not_of(s[1], 1) != std::string_view::npos) return false;
        if (s.size() > 1 && s[1] != '+' && s[1] != '-') return false;
        continue;
      }
      if ((s[0] == 'P' || s[0] == 'V' || s[0] == 'o' || s[0] == '?' || s[0] == 'v') && number(s.substr(1), false, v)) {
        bFingerCommand |= s[0] == 'o' || s[0] == '?' || s[0] == 'v';
        continue;
      }
      if (s[0] == 'S' && number(s.substr(1), true, v)) continue;
      return false;
    }
    // A line without an "o", "?" or "v" command is left to be read as music.
    if (!bFingerCommand) return false;
    COrviMember& member = m_doc.m_Members[m];
    for (const Token& t : tokens) {
      long v = 0;
      const std::string_view s = t.text;
      if (s == "@") continue;
      if (s[0] == '\\') {
        const size_t run = s.size() - 1;
        // t.pos is the backslash, so 8 further on is the eighth sign, the first one too many.
        if (run > 7) Fail(MmlError::kKeyRun, t.pos + 8);
        // Sharps are 1 to 7, flats 8 to 14 and no sign 15: two flats give 2 + 7 = 9.
        member.SetAttrValue(attr::member::kKey, run == 0 ? 15 : static_cast<uint32_t>(s[1] == '+' ? run : run + 7));
        continue;
      }
      // The result need not be tested, since the first pass took the same text as a number.
      number(s.substr(1), s[0] == 'S', v);
      // By now the line is known to be set-up, so a value out of range is an error. Values before
      // it on the line have been set already.
      auto check = [&](long lo, long hi) {
        if (v < lo || v > hi) Fail(MmlError::kSetupValue, t.pos + 1);
      };
      switch (s[0]) {
        case 'P': check(1, 128); member.SetAttrValue(attr::member::kInstrument, static_cast<uint32_t>(v)); break;
        case 'V': check(0, 127); member.SetAttrValue(attr::member::kVolume, static_cast<uint32_t>(v)); break;
        case 'S': check(-64, 64); member.SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(v)); break;
        // Octave and clef stay in the state and are not set on the finger: the notes are read by
        // them, and Finish decides what the finger gets.
        case 'o': check(0, 8); f.textOctave = static_cast<uint32_t>(v); break;
        case '?': check(0, 255); f.textClef = static_cast<uint32_t>(v); break;
        case 'v': check(0, 127); m_pFinger->SetAttrValue(attr::finger::kDynamics, static_cast<uint32_t>(v)); break;
      }
    }
    return true;
  }

  // ------------------------------------------------------------ objects

  bool AtMeasureEnd(size_t p) const { return p >= m_line.size() || m_line.substr(p, 2) == kSeparator; }
  // Gives 0 past the end, so the lexers can look ahead without testing the length.
  char At(size_t p) const { return p < m_line.size() ? m_line[p] : '\0'; }
  bool IsSpace(size_t p) const { return p < m_line.size() && (m_line[p] == ' ' || m_line[p] == '\t'); }
  // Where a word ends: the next space, measure separator or the line's end,
  // stepping over two-byte characters.
  size_t WordEnd(size_t p, bool bTabs) const {
    while (p < m_line.size()) {
      const char c = m_line[p];
      if (c == ' ' || (bTabs && c == '\t')) break;
      if (IsLeadByte(static_cast<unsigned char>(c))) {
        if (m_line.substr(p, 2) == kSeparator) break;
        p += 2;
      } else {
        ++p;
      }
    }
    // A lead byte at the very end of the line steps one too far; this brings the end back.
    return std::min(p, m_line.size());
  }

  // Also called for each further note of a chord or tuplet, so the limit bounds all objects and
  // not just the ones in the finger's list.
  void CountObject() {
    if (++m_nObjects > kMaxMmlObjects) Fail(MmlError::kTooManyObjects, m_nPos);
  }

  std::unique_ptr<CMusicDataObject> NewObject(uint8_t nKind) {
    CountObject();
    auto o = std::make_unique<CMusicDataObject>();
    o->m_nKind = nKind;
    return o;
  }

  // Moves the waiting attributes to the object. The open free text must be closed with it, since
  // it was the last entry of the list now emptied. bPendingGroup is left for the caller, which
  // still needs it for KeepGroupMark.
  void TakePending(FingerState& f, CMusicDataObject& o) {
    for (auto& a : f.pending) o.m_AttrList.AppendAttribute(std::move(a));
    f.pending.clear();
    f.bFreeOpen = false;
  }

  // An "@" with nothing after it stands for attributes that write nothing;
  // grade 0 of attribute 30 is such an attribute.
  static void KeepGroupMark(bool bGroup, CMusicDataObject& o) {
    // Looks at whether the object has attributes at all, so it must run after the others have been
    // added.
    if (bGroup && o.m_AttrList.GetCount() == 0) o.m_AttrList.AddDword(attr::object::kStaccato, 0, 0, 0);
  }

  void AppendBar(FingerState& f) {
    auto bar = NewObject(kind::kBar);
    TakePending(f, *bar);
    KeepGroupMark(f.bPendingGroup, *bar);
    // f.measures still has the number of the measure that this bar closes, because BeginMeasure
    // counts up afterwards.
    RecordFreeTexts(*bar, 0, f);
    f.bPendingGroup = false;
    m_pFinger->AppendObject(std::move(bar));
    ++f.objects;
    ++m_r.bars;
  }

  // The first measure has no bar before it. A later one appends the bar that ends the measure
  // before, and an accidental does not last beyond that bar.
  void BeginMeasure(FingerState& f) {
    if (f.measures > 0) {
      AppendBar(f);
      f.memory.fill(0);
    }
    ++f.measures;
  }

  void FlushTrailing(int i) {
    FingerState& f = m_fingers[static_cast<size_t>(i)];
    if (f.pending.empty() && !f.bPendingGroup) return;
    // AppendBar works on the current finger, which at the end of the text is just the last one
    // read; index and finger are set to match i.
    m_nIndex = i;
    m_pFinger = &m_doc.m_Members[i / 10].GetFinger(i % 10);
    AppendBar(f);
  }

  // Copies the bytes of the line, so the attribute no longer depends on the text once it is made.
  std::unique_ptr<CMusicAttribute> FreeText(size_t begin, size_t end) {
    auto a = std::make_unique<CMusicAttribute>();
    a->m_nID = attr::object::kFreeMml;
    a->SetText(std::string(m_line.substr(begin, end - begin)));
    return a;
  }

  std::unique_ptr<CMusicAttribute> MakeAttribute(const Item& item) {
    if (item.bFree) return FreeText(item.begin, item.end);
    auto a = std::make_unique<CMusicAttribute>();
    a->m_nID = item.id;
    a->m_dwValue1 = item.v1;
    a->m_dwValue2 = item.v2;
    return a;
  }

  // Reads one measure from `p` to its end; returns where it ends.
  size_t ReadMeasure(FingerState& f, size_t p) {
    while (true) {
      while (IsSpace(p)) ++p;
      if (AtMeasureEnd(p)) return p;
      // Kept for the error column of CountObject, which has no position of its own.
      m_nPos = p;
      const char c = m_line[p];
      if (c == '@') {
        f.bFreeOpen = false;
        f.bPendingGroup = true;
        std::vector<Item> items;
        p = ReadGroup(p + 1, false, items);
        // Added to what already waits: several groups or free texts before an object all go to
        // that object.
        for (const Item& it : items) f.pending.push_back(MakeAttribute(it));
        if (AtMeasureEnd(p)) return p;  // the group of the bar that closes the measure
        continue;                       // an object follows
      }
      if (IsGrammarStart(c)) {
        ObjectText o;
        size_t end = 0;
        // Lexing leaves the document alone, so an object with an error in it is not applied even
        // in part.
        if (!LexObject(p, o, end)) Fail(m_lexError, m_lexPos);
        ApplyObject(f, o);
        p = end;
        continue;
      }
      // Text the grammar does not know: a free MML text for the next object.
      const size_t end = WordEnd(p, true);
      // Neighbouring unknown words become one text, cut anew from the start of the first so that
      // the blanks between them stay. freeBegin belongs to this line, because each later line
      // begins with a bar and that bar takes the waiting texts.
      if (f.bFreeOpen && !f.pending.empty()) {
        f.pending.back()->SetText(std::string(m_line.substr(f.freeBegin, end - f.freeBegin)));
      } else {
        f.pending.push_back(FreeText(p, end));
        f.bFreeOpen = true;
        f.freeBegin = p;
      }
      p = end;
    }
  }

  // Also lists characters that cannot begin an object, such as "&" or ")": they are then reported
  // as errors by LexObject and not kept as free text.
  static bool IsGrammarStart(char c) {
    return LetterIndex(c) >= 0 || c == '<' || c == '>' || c == '[' || c == '(' || c == '_' || c == '&' || c == ')' ||
           c == ']' || c == '+' || c == '-' || c == '=' || c == '/' || c == ':' || c == '.' || IsDigit(c);
  }

  // Items of an "@" group from `p` (after the "@"), each ending in one
  // space, until the object they belong to (or the measure's end); returns
  // where that is. Consecutive free texts become one, byte for byte.
  size_t ReadGroup(size_t p, bool bInTuplet, std::vector<Item>& items) {
    bool bLastFree = false;
    while (true) {
      if (AtMeasureEnd(p)) return p;
      // The lexer is run just to see whether an object begins here. The octave is put back
      // afterwards, and the old probe flag is restored instead of cleared, because this method can
      // itself be running within a probe of a tuplet.
      const int octave = m_lexOctave;
      const bool bOuterProbe = m_bProbe;
      m_bProbe = true;
      ObjectText o;
      size_t objectEnd = 0;
      const bool bObject = bInTuplet ? ProbeTupletRun(p) : LexObject(p, o, objectEnd);
      m_bProbe = bOuterProbe;
      m_lexOctave = octave;
      if (bObject) return p;
      const size_t end = WordEnd(p, false);
      Item item;
      // Comes after the object test, so a word that reads as an object ends the group before it
      // can be taken as a command.
      if (LexCommand(m_line.substr(p, end - p), item)) {
        bLastFree = false;
        items.push_back(item);
      } else if (bLastFree) {
        // Moving the end takes in the space between the words as well.
        items.back().end = end;
      } else {
        item.bFree = true;
        item.begin = p;
        item.end = end;
        items.push_back(item);
        bLastFree = true;
      }
      // Each round passes a word or a space, so the loop reaches the object or the measure's end.
      p = end;
      if (At(p) == ' ') ++p;
    }
  }

  static bool LexInt(std::string_view s, size_t& i, bool bSign, uint32_t& v) {
    bool neg = false;
    if (bSign && i < s.size() && s[i] == '-') {
      neg = true;
      ++i;
    }
    const size_t start = i;
    // At most 11 digits are added up, which a 64-bit number holds; the range of a signed 32-bit
    // number is tested after that.
    uint64_t n = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < 11) n = n * 10 + static_cast<uint64_t>(s[i++] - '0');
    if (i == start || (i < s.size() && IsDigit(s[i]))) return false;
    if (neg ? n > 0x80000000ULL : n > 0x7FFFFFFFULL) return false;
    // A negative value is stored in two's complement: -20 becomes FFFFFFEC (hex).
    v = static_cast<uint32_t>(neg ? static_cast<uint32_t>(0) - static_cast<uint32_t>(n) : static_cast<uint32_t>(n));
    return true;
  }

  // ":" and a length with an optional dot (codes 1-14), or ":." (15).
  static bool LexDelay(std::string_view s, size_t& i, uint32_t& code) {
    // i moves only on success. ":16" gives code 5 and ":2." gives 2 + 7 = 9; ":0" is refused,
    // since its code 0 means no shift.
    if (i >= s.size() || s[i] != ':') return false;
    size_t j = i + 1;
    if (j < s.size() && s[j] == '.') {
      code = 15;
      i = j + 1;
      return true;
    }
    uint32_t n = 0;
    const size_t start = j;
    while (j < s.size() && IsDigit(s[j]) && j - start < 3) n = n * 10 + static_cast<uint32_t>(s[j++] - '0');
    const int len = j == start || (j < s.size() && IsDigit(s[j])) ? -1 : LengthCodeOf(n);
    if (len < 1) return false;
    code = static_cast<uint32_t>(len);
    if (j < s.size() && s[j] == '.') {
      code += 7;
      ++j;
    }
    i = j;
    return true;
  }

  // One command of a group: P41, P41/3, V100:16, S-20, S+15:2., R40, W5, Q0, v90.
  static bool LexCommand(std::string_view s, Item& item) {
    // A word is a command only if it is used up to its last character; otherwise it returns false
    // and ReadGroup keeps the word as free text. "P41x" is such a word.
    if (s.size() < 2) return false;
    size_t i = 1;
    item = Item{};
    switch (s[0]) {
      case 'P':
        item.id = attr::object::kInstrument;
        if (!LexInt(s, i, true, item.v1)) return false;
        if (i < s.size() && s[i] == '/') {
          ++i;
          if (!LexInt(s, i, true, item.v2)) return false;
        }
        return i == s.size();
      case 'S':
        item.id = attr::object::kStereo;
        break;
      case 'V': item.id = attr::object::kVolume; break;
      case 'R': item.id = attr::object::kReverb; break;
      case 'W': item.id = attr::object::kFluctuation; break;
      case 'Q': item.id = attr::object::kChorus; break;
      case 'v': item.id = attr::object::kDynamics; break;
      default: return false;
    }
    // "S+15": a positive stereo position carries its sign.
    const bool bPlus = s[0] == 'S' && s[1] == '+';
    // After the plus no second sign is allowed, so "S+-5" is not a command.
    if (bPlus) ++i;
    if (!LexInt(s, i, !bPlus, item.v1)) return false;
    if (i < s.size() && !LexDelay(s, i, item.v2)) return false;
    return i == s.size();
  }

  // Notes the error and returns false; it does not throw, because a probe may fail without the
  // text being wrong. ReadMeasure turns the noted error into a real one.
  bool LexFail(MmlError e, size_t pos) {
    m_lexError = e;
    m_lexPos = pos;
    return false;
  }

  bool LexPitch(size_t& p, Pitch& out) {
    out = Pitch{};
    out.pos = p;
    int up = 0, down = 0;
    while (At(p) == '<' || At(p) == '>') {
      (At(p) == '<' ? up : down) += 1;
      // Stops a long run of marks early; the limit that counts is the one on the sum below.
      if (up + down > 64) return LexFail(MmlError::kOctaveShift, p);
      ++p;
    }
    // Only the sum matters: six "<" and one ">" make 5 and pass.
    out.shift = up - down;
    if (out.shift > kMaxShift || out.shift < -kMaxShift) return LexFail(MmlError::kOctaveShift, out.pos);
    out.letter = LetterIndex(At(p));
    // Whether a word is an object must not hang on the octave it would
    // start from (the text of a score moved to another staff keeps its free
    // texts as they were): probes leave the octave's range alone.
    const int oct = m_lexOctave + out.shift;
    if (out.letter >= 0) {
      // Step 255 is the letter 'm' of octave 36 (7 * 36 + 2 + 1), the highest that fits the byte a
      // note keeps it in.
      const int s = 7 * oct + out.letter + 1;
      if (!m_bProbe && (oct < 0 || s > 255)) return LexFail(MmlError::kNoteRange, out.pos);
      // Makes a difference in probes alone, where the octave may have left the range; 36 is the
      // octave of step 255.
      m_lexOctave = std::clamp(oct, 0, 36);
      ++p;
    } else {
      // A note without a letter lies in octave 0, so from octave 4 it is written with four ">" and
      // then its length: ">>>>4".
      if (!m_bProbe && oct != 0) return LexFail(MmlError::kNoteLetter, p);
      m_lexOctave = 0;
      // Only staff step 0 has no letter; an accidental or a length follows.
      const char c = At(p);
      if (!(c == '+' || c == '-' || c == '=' || IsDigit(c) || c == ']' || c == ')'))
        return LexFail(MmlError::kNoteLetter, p);
      // Without a shift, a letter or an accidental there is no pitch at all, just the end of the
      // chord or tuplet.
      if ((c == ']' || c == ')') && up + down == 0 && p == out.pos) return LexFail(MmlError::kNoteLetter, p);
    }
    if (At(p) == '+') {
      ++p;
      out.accidental = semitone::kSharp;
      if (At(p) == '+') ++p, out.accidental = semitone::kDoubleSharp;
    } else if (At(p) == '-') {
      ++p;
      out.accidental = semitone::kFlat;
      if (At(p) == '-') ++p, out.accidental = semitone::kDoubleFlat;
    } else if (At(p) == '=') {
      ++p;
      out.accidental = semitone::kNatural;
    }
    return true;
  }

  bool LexLength(size_t& p, NoteText& n) {
    const size_t start = p;
    // Three digits at most; a fourth makes the length an error instead of the start of something
    // else.
    uint32_t v = 0;
    while (IsDigit(At(p)) && p - start < 3) v = v * 10 + static_cast<uint32_t>(At(p++) - '0');
    const int code = p == start || IsDigit(At(p)) ? -1 : LengthCodeOf(v);
    if (code < 0) return LexFail(MmlError::kLength, start);
    n.length = static_cast<uint8_t>(code);
    if (At(p) == '.') {
      n.bDot = true;
      ++p;
    }
    return true;
  }

  bool LexStaccato(size_t& p, NoteText& n) {
    // The mark is optional, so its absence is a success.
    if (At(p) != '/') return true;
    const size_t start = p;
    // The two loops take one more than is allowed, so that a mark that is too long is seen as such
    // and gets grade 0.
    int slashes = 0, dots = 0;
    while (At(p) == '/' && slashes < 5) ++slashes, ++p;
    while (At(p) == '.' && dots < 4) ++dots, ++p;
    // By slashes, then dots; 0 is no mark. "/..." is 1, "/" is 4, "//." is 5, "//" is 6 and "////"
    // is 9.
    static constexpr int kGrade[5][4] = {{0, 0, 0, 0}, {4, 3, 2, 1}, {6, 5, 0, 0}, {8, 7, 0, 0}, {9, 0, 0, 0}};
    const int g = slashes <= 4 && dots <= 3 ? kGrade[slashes][dots] : 0;
    if (g == 0 || At(p) == '/' || At(p) == '.') return LexFail(MmlError::kStaccato, start);
    n.staccato = static_cast<uint32_t>(g);
    return true;
  }

  // The pitches of a note or chord.
  bool LexPitches(size_t& p, NoteText& n, bool bInTuplet) {
    if (At(p) == '[') {
      if (bInTuplet) return LexFail(MmlError::kTupletChord, p);
      n.bChord = true;
      ++p;
      while (At(p) != ']') {
        if (AtMeasureEnd(p) || At(p) == ' ') return LexFail(MmlError::kChordEnd, p);
        if (At(p) == '[') return LexFail(MmlError::kNoteLetter, p);
        // These belong after the bracket, so the error asks for the "]" and not for a note letter.
        if (IsDigit(At(p)) || At(p) == '.' || At(p) == '/') return LexFail(MmlError::kChordEnd, p);
        if (n.pitches.size() >= kMaxChain) return LexFail(MmlError::kChordSize, p);
        Pitch pitch;
        if (!LexPitch(p, pitch)) return false;
        n.pitches.push_back(pitch);
      }
      if (n.pitches.empty()) return LexFail(MmlError::kNoteLetter, p);
      ++p;
      return true;
    }
    Pitch pitch;
    if (!LexPitch(p, pitch)) return false;
    n.pitches.push_back(pitch);
    return true;
  }

  // After a chord: the arpeggio, ":16 " or (shift 0) a second space.
  bool LexArpeggio(size_t& p, NoteText& n, bool bInTuplet) {
    if (!n.bChord) return true;
    if (At(p) == ':') {
      const size_t start = p;
      std::string_view rest = m_line.substr(p);
      size_t i = 0;
      if (!LexDelay(rest, i, n.arpeggio)) return LexFail(MmlError::kDelay, start);
      p += i;
      n.bArpeggio = true;
      // The space after the shift belongs to the arpeggio, so the object needs a further space or
      // the measure's end after it.
      if (At(p) == ' ') ++p;
    } else if (At(p) == ' ' && (bInTuplet || (At(p + 1) == ' ' && !IsSpace(p + 2)))) {
      // "[dm]4  r4" has two spaces: the first is the arpeggio, and the second, left in place, ends
      // the object. Three spaces are plain spacing.
      n.bArpeggio = true;
      n.arpeggio = 0;
      ++p;
    }
    return true;
  }

  // Whether the text from `p` reads as the notes that end a tuplet group's
  // "@" items: tuplet notes up to the next note's "@" or the closing ")"
  // with its length.
  bool ProbeTupletRun(size_t p) {
    while (true) {
      // A new one each time round, so the pitches of a long run do not pile up.
      NoteText n;
      if (!LexPitches(p, n, true) || !LexStaccato(p, n)) return false;
      const char c = At(p);
      if (c == '@') return true;
      if (c == ')') {
        ++p;
        return LexLength(p, n) && (AtMeasureEnd(p) || IsSpace(p));
      }
      if (!(c == '<' || c == '>' || LetterIndex(c) >= 0)) return false;
    }
  }

  // The same for a word of a free text on its own.
  bool ReadsAsTupletNotes(std::string_view word) {
    // The lexers read through m_line, so the word takes its place for the call. Line and octave
    // must be put back before anything else reads. The probe flag can simply be cleared, because
    // ApplyObject calls this outside of any probe.
    const std::string_view line = m_line;
    const int octave = m_lexOctave;
    m_line = word;
    m_bProbe = true;
    const bool b = ProbeTupletRun(0);
    m_bProbe = false;
    m_line = line;
    m_lexOctave = octave;
    return b;
  }

  bool LexTupletNote(size_t p, NoteText& n, size_t& end) {
    n = NoteText{};
    n.pos = p;
    if (!LexPitches(p, n, true) || !LexStaccato(p, n)) return false;
    const char c = At(p);
    // What may follow a note of a tuplet. An opening bracket is let through here so that the loop
    // in LexObject reports it with its own error.
    if (!(c == ')' || c == '@' || c == ' ' || c == '<' || c == '>' || LetterIndex(c) >= 0 || c == '[' || c == '('))
      return LexFail(MmlError::kTupletEnd, p);
    end = p;
    return true;
  }

  // A whole object from `p`: note, chord, rest or tuplet, with what follows
  // it up to (not including) the space that ends it.
  bool LexObject(size_t p, ObjectText& o, size_t& end) {
    o = ObjectText{};
    o.pos = p;
    // Starts where the finger's last applied note left off. StepOf starts from the same octave
    // when the object is applied, so both come to the same steps.
    m_lexOctave = m_pState->prevOctave;
    const char c = At(p);
    if (c == '&') return LexFail(MmlError::kTie, p);
    if (c == ')' || c == ']' || c == '/' || c == ':' || c == '.') return LexFail(MmlError::kUnexpected, p);
    if (c == '_') {
      o.kind = ObjectText::kRest;
      ++p;
      if (!LexLength(p, o.note)) return false;
    } else if (c == '(') {
      o.kind = ObjectText::kTuplet;
      ++p;
      while (At(p) != ')') {
        if (AtMeasureEnd(p)) return LexFail(MmlError::kTupletEnd, p);
        if (At(p) == ' ') {
          ++p;
          continue;
        }
        if (At(p) == '(') return LexFail(MmlError::kTupletNested, p);
        if (o.notes.size() >= kMaxChain) return LexFail(MmlError::kTupletSize, p);
        NoteText n;
        bool bGroup = false;
        std::vector<Item> items;
        if (At(p) == '@') {
          bGroup = true;
          // The group ends where the next tuplet notes begin, so a note must come after it.
          p = ReadGroup(p + 1, true, items);
          if (AtMeasureEnd(p)) return LexFail(MmlError::kTupletEnd, p);
        }
        size_t e = 0;
        if (!LexTupletNote(p, n, e)) return false;
        n.bGroup = bGroup;
        n.group = std::move(items);
        p = e;
        o.notes.push_back(std::move(n));
      }
      if (o.notes.empty()) return LexFail(MmlError::kNoteLetter, p);
      ++p;
      // The length after the ")" is the one length of the whole tuplet.
      if (!LexLength(p, o.note)) return false;
    } else {
      o.kind = ObjectText::kNote;
      NoteText& n = o.note;
      n.pos = p;
      if (!LexPitches(p, n, false) || !LexLength(p, n) || !LexStaccato(p, n) || !LexArpeggio(p, n, false))
        return false;
      // " &" ties the note only if a space or the measure's end follows; otherwise the "&" is left
      // and starts a word of its own.
      if (At(p) == ' ' && At(p + 1) == '&' && (AtMeasureEnd(p + 2) || IsSpace(p + 2))) {
        n.bTie = true;
        p += 2;
      }
    }
    // "d4r4" fails here at the 'r': objects must be parted by a space.
    if (!AtMeasureEnd(p) && !IsSpace(p)) return LexFail(MmlError::kSpace, p);
    end = p;
    return true;
  }

  // ---------------------------------------------------- applying objects

  uint8_t StepOf(FingerState& f, const Pitch& pitch) {
    const int oct = f.prevOctave + pitch.shift;
    int s = 0;
    if (pitch.letter >= 0) {
      s = 7 * oct + pitch.letter + 1;
      if (oct < 0 || s > 255) Fail(MmlError::kNoteRange, pitch.pos);
    } else if (oct != 0) {
      Fail(MmlError::kNoteLetter, pitch.pos + static_cast<size_t>(std::abs(pitch.shift)));
    }
    // Turns the step back into its octave: 29 to 35 give 4 and 36 gives 5. Step 0 counts as octave
    // 0.
    f.prevOctave = s == 0 ? 0 : (s - 1) / 7;
    return static_cast<uint8_t>(s);
  }

  // The accidental a note carries so that the encoder's memory writes what
  // the text has: its own mark only where the text changes the memory.
  uint8_t SemitoneOf(FingerState& f, uint8_t s, uint8_t written, int member) {
    // The memory follows the text. Of "f+4 f+4" the first note gets the sharp and the second gets
    // 0, because the mark is already in force.
    const uint8_t remembered = f.memory[s];
    if (written != 0) {
      f.memory[s] = written;
      return written == remembered ? 0 : written;
    }
    if (remembered == 0) return 0;
    // A plain letter where the measure remembers a mark: it sounds as the
    // key has it, which takes a mark of its own here.
    const uint32_t key = m_doc.m_Members[member].GetAttrValue(attr::member::kKey);
    // The letter as it sounds: in the bass clef step 31 is 31 - 12 - 1 = 18, and 18 modulo 7 is 4,
    // the letter 's'. The extra + 7 keeps the rest positive for low bass steps.
    const int d = (f.textClef == attr::finger::kClefBass ? s - 12 : s) - 1;
    const int letter = ((d % 7) + 7) % 7;
    // Letter indexes in the order in which the signs join a key: with two sharps the first two
    // entries count, 'f' and 'd'.
    static constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
    static constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
    uint8_t a = semitone::kNatural;
    if (key >= 1 && key <= 7) {
      for (uint32_t i = 0; i < key; ++i)
        if (kSharpOrder[i] == letter) a = semitone::kSharp;
    } else if (key >= 8 && key <= 14) {
      for (uint32_t i = 0; i < key - 7; ++i)
        if (kFlatOrder[i] == letter) a = semitone::kFlat;
    }
    // With two sharps, "f=4 f4" leaves a natural in the memory; the plain f then sounds sharp as
    // the key has it, so it gets a sharp of its own and the memory changes to sharp.
    f.memory[s] = a;
    return a == remembered ? 0 : a;
  }

  void AddMarks(const NoteText& n, CMusicDataObject& o) {
    if (n.staccato != 0) o.m_AttrList.AddDword(attr::object::kStaccato, n.staccato, 0, 0);
    if (n.bArpeggio) o.m_AttrList.AddDword(attr::object::kArpeggio, 0, n.arpeggio, 0);
  }

  // The note (with its chord) in `o`, whose kind is set.
  void FillNote(FingerState& f, const NoteText& n, CMusicDataObject& o, uint8_t length, bool bDot) {
    const int member = m_nIndex / 10;
    CMusicDataObject* last = &o;
    // The first pitch is the object itself and the others are chained behind it through m_pChord,
    // in the order of the text.
    for (size_t k = 0; k < n.pitches.size(); ++k) {
      CMusicDataObject* target = &o;
      if (k > 0) {
        CountObject();
        target = new CMusicDataObject;
        target->m_nKind = kind::kNote;
        last->m_pChord = target;
        last = target;
      }
      // The pitches must go through in order: each shift counts from the pitch before it, and
      // SemitoneOf needs the step just found.
      target->m_nScale = StepOf(f, n.pitches[k]);
      target->m_nSemitone = SemitoneOf(f, target->m_nScale, n.pitches[k].accidental, member);
      target->m_nLength = length;
      target->m_bDot = bDot ? 1 : 0;
      ++f.notes;
      ++m_r.notes;
    }
    if (n.bChord) ++m_r.chords;
  }

  // Lists the free texts from attribute `before` on for the summary, with the finger and measure
  // they stand in.
  void RecordFreeTexts(const CMusicDataObject& o, size_t before, FingerState& f) {
    for (size_t i = before; i < o.m_AttrList.GetCount(); ++i) {
      const CMusicAttribute* a = o.m_AttrList.GetAt(i);
      if (a->m_nID == attr::object::kFreeMml)
        m_r.freeTexts.push_back({m_nIndex / 10, m_nIndex % 10, f.measures, a->GetText()});
    }
  }

  void ApplyObject(FingerState& f, const ObjectText& t) {
    // From here on, errors about the object limit point to the start of this object.
    m_nPos = t.pos;
    std::unique_ptr<CMusicDataObject> o;
    switch (t.kind) {
      case ObjectText::kRest:
        o = NewObject(kind::kRest);
        o->m_nLength = t.note.length;
        o->m_bDot = t.note.bDot ? 1 : 0;
        TakePending(f, *o);
        ++m_r.rests;
        break;
      case ObjectText::kNote:
        o = NewObject(kind::kNote);
        // Can fail on range. The object joins the finger only at the very end, so a failure here
        // leaves no half-made note in it.
        FillNote(f, t.note, *o, t.note.length, t.note.bDot);
        o->m_bTie = t.note.bTie ? 1 : 0;
        TakePending(f, *o);
        AddMarks(t.note, *o);
        break;
      case ObjectText::kTuplet: {
        o = NewObject(kind::kRenfu);
        CMusicDataObject* last = nullptr;
        for (size_t k = 0; k < t.notes.size(); ++k) {
          const NoteText& n = t.notes[k];
          CMusicDataObject* target = o.get();
          if (k > 0) {
            CountObject();
            target = new CMusicDataObject;
            target->m_nKind = kind::kRenfu;
            last->m_pRenfu = target;
          } else {
            // The first note's attributes are written inside the tuplet,
            // where a free text must not read as its notes.
            for (const auto& a : f.pending) {
              if (a->m_nID != attr::object::kFreeMml) continue;
              const std::string& text = a->GetText();
              // Tests each word by itself, since ReadGroup also decides word by word where a group
              // ends.
              for (size_t b = 0; b < text.size();) {
                size_t e = text.find(' ', b);
                if (e == std::string::npos) e = text.size();
                if (e > b && ReadsAsTupletNotes(std::string_view(text).substr(b, e - b)))
                  Fail(MmlError::kTupletFreeText, t.pos);
                b = e + 1;
              }
            }
            // What waited before the tuplet goes to its first note; the later notes have just the
            // groups written inside.
            TakePending(f, *target);
          }
          last = target;
          FillNote(f, n, *target, t.note.length, t.note.bDot);
          // Order matters: the group's items, then the marks of the note, and KeepGroupMark last.
          for (const Item& it : n.group) target->m_AttrList.AppendAttribute(MakeAttribute(it));
          AddMarks(n, *target);
          KeepGroupMark(n.bGroup || (k == 0 && f.bPendingGroup), *target);
          RecordFreeTexts(*target, 0, f);
        }
        ++m_r.tuplets;
        break;
      }
    }
    // The notes of a tuplet have had both steps in the loop above.
    if (t.kind != ObjectText::kTuplet) {
      KeepGroupMark(f.bPendingGroup, *o);
      RecordFreeTexts(*o, 0, f);
    }
    f.bPendingGroup = false;
    m_pFinger->AppendObject(std::move(o));
    ++f.objects;
  }

  // ------------------------------------------------------------ the end

  // The staff each finger is shown on: chosen from the notes' sounding
  // pitches, and the notes moved onto it without changing what they sound.
  void Finish() {
    for (int i = 0; i < 160; ++i) {
      const FingerState& f = m_fingers[static_cast<size_t>(i)];
      if (!f.bSeen) continue;
      COrviFinger& finger = m_doc.m_Members[i / 10].GetFinger(i % 10);
      MmlFingerInfo info;
      info.member = i / 10;
      info.finger = i % 10;
      info.textClef = f.textClef;
      info.textOctave = f.textOctave;
      info.objects = f.objects;
      info.notes = f.notes;
      info.measures = f.measures;
      const int textBass = f.textClef == attr::finger::kClefBass ? 12 : 0;
      std::vector<int> sounding;
      bool bStepZero = false;
      auto eachNote = [&finger](auto fn) {
        for (size_t k = 1; k < finger.m_ObjList.size(); ++k) {
          CMusicDataObject* o = finger.m_ObjList[k].get();
          if (!o->HasChains()) continue;
          // Follows the notes of a tuplet one by one, and the chord behind each; for any other
          // object it goes round once.
          for (CMusicDataObject* t = o; t; t = o->m_nKind == kind::kRenfu ? t->m_pRenfu : nullptr)
            for (CMusicDataObject* n = t; n; n = n->m_pChord) fn(*n);
        }
      };
      eachNote([&](CMusicDataObject& n) {
        bStepZero |= n.m_nScale == 0;
        // Measured as steps in the treble clef at octave 4: step 31 in the treble at octave 3
        // counts as 24.
        sounding.push_back(n.m_nScale - textBass + 7 * (static_cast<int>(f.textOctave) - 4));
      });
      StaffChoice choice{f.textClef, f.textOctave};
      info.kept = true;
      // A note on step 0 has no letter and cannot be moved by a number of steps, so such a finger
      // stays as the text set it up, as does one without notes.
      if (!sounding.empty() && !bStepZero) {
        const StaffChoice c = ChooseStaff(sounding);
        // Makes up for the change of clef and octave: from treble to bass at the same octave the
        // notes move up 12 steps, and from octave 3 to 4 in one clef they move down 7.
        const int delta = 7 * (static_cast<int>(f.textOctave) - static_cast<int>(c.octave)) - textBass +
                          (c.clef == attr::finger::kClefBass ? 12 : 0);
        // The notes must stay within the staff steps, and every note within
        // the five octaves the encoder can shift from the one before it (the
        // first from its reference): a move by a clef is not whole octaves.
        bool bFits = true;
        int previous = kReferenceOctave;
        eachNote([&](CMusicDataObject& n) {
          const int s = n.m_nScale + delta;
          if (!bFits || s < 1 || s > 255) {
            bFits = false;
            return;
          }
          const int octave = (s - 1) / 7;
          bFits = std::abs(octave - previous) <= kMaxShift;
          previous = octave;
        });
        if (bFits) {
          // A second walk, after all notes have been tested: either all are moved or none is.
          eachNote([&](CMusicDataObject& n) { n.m_nScale = static_cast<uint8_t>(n.m_nScale + delta); });
          choice = c;
          info.kept = false;
        }
      }
      // Set whether or not the notes were moved, so clef and octave match the steps that the notes
      // now have.
      finger.SetAttrValue(attr::finger::kClef, choice.clef);
      finger.SetAttrValue(attr::finger::kOctave, choice.octave);
      info.chosen = choice;
      m_r.fingers.push_back(info);
    }
  }

  std::string_view m_text;
  COrviDTMDoc& m_doc;
  MmlImportResult& m_r;
  size_t m_nLine = 0;  // 0-based number of the line read
  size_t m_nNext = 0;  // where the line after it starts
  std::string_view m_line;
  bool m_bInHeaderA = false;
  bool m_bInHeaderB = false;
  // Indexed by member * 10 + finger.
  std::array<FingerState, 160> m_fingers;
  int m_nIndex = 0;
  COrviFinger* m_pFinger = nullptr;
  size_t m_nObjects = 0;
  // Byte offset in the line that CountObject reports.
  size_t m_nPos = 0;
  FingerState* m_pState = nullptr;
  int m_lexOctave = 4;  // octave index of the last pitch lexed
  bool m_bProbe = false;  // lexing only to see whether an object is there
  // Set by LexFail, together with m_lexPos; of use only right after a lexer has returned false, as
  // probes write to it too.
  MmlError m_lexError = MmlError::kNone;
  size_t m_lexPos = 0;
};

}  // namespace

// Takes its own copy of the steps, because nth_element puts them in another order. The steps are
// those of the treble clef at octave 4.
StaffChoice ChooseStaff(std::vector<int> steps) {
  StaffChoice c;
  if (steps.empty()) return c;
  const size_t mid = steps.size() / 2;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(mid), steps.end());
  // The median, the upper one of an even number, so a few notes far out do not pull the staff
  // after them.
  const int m = steps[mid];
  if (m < kStaffBottom) c.clef = attr::finger::kClefBass;
  const int s4 = m + (c.clef == attr::finger::kClefBass ? 12 : 0);
  // The staff's lines are steps 31 to 39, and two ledger lines add 4 steps on either side.
  if (s4 >= 27 && s4 <= 43) return c;  // within two ledger lines of the staff
  const int d = s4 - 32;
  // Division rounded down, so that the median is written on steps 32 to 38 unless the octave is
  // held at its bounds: 45 gives 13 / 7 = 1, octave 5 and step 38; 10 goes to the bass as 22,
  // gives -2, octave 2 and step 36.
  const int k = d >= 0 ? d / 7 : -((-d + 6) / 7);
  c.octave = static_cast<uint32_t>(std::clamp(4 + k, 0, 8));
  return c;
}

MmlImportResult ReadMml(std::string_view text, COrviDTMDoc& doc) {
  MmlImportResult r;
  // Stands before the Reader is made, so it is in force for all objects that Run creates.
  ArenaScope scope(doc.GetArena());
  Reader(text, doc, r).Run();
  return r;
}

// Each text names what was expected, because FormatMmlSummary puts "expected " before it.
const char* MmlErrorText(MmlError e) {
  switch (e) {
    case MmlError::kNone: return "";
    case MmlError::kLineTooLong: return "a line of at most 8 MiB";
    case MmlError::kTooManyObjects: return "at most 8388608 notes, rests and bars in all";
    case MmlError::kMemberLetter: return "a member letter A to O or Z and a finger digit 0 to 9 after \"#\"";
    case MmlError::kTempo: return "a tempo from 1 to 999 after \"%\"";
    case MmlError::kSetupValue:
      return "a set-up value in range (P 1-128, V 0-127, S -64 to 64, o 0-8, ? 0-255, v 0-127)";
    case MmlError::kKeyRun: return "at most seven \"+\" or \"-\" in the key signature";
    case MmlError::kLength: return "a length: 1, 2, 4, 8, 16, 32, 64 or 0, with an optional \".\"";
    case MmlError::kNoteLetter: return "a note letter (d r m f s l c)";
    case MmlError::kOctaveShift: return "at most five octave shifts (\"<\" or \">\") before a note";
    case MmlError::kNoteRange: return "a note within staff steps 1 to 255 (fewer octave shifts)";
    case MmlError::kStaccato: return "a staccato mark (/... /.. /. / //. // ///. /// ////)";
    case MmlError::kDelay: return "an arpeggio shift (:1 :2 :4 :8 :16 :32 :64, dotted or not)";
    case MmlError::kSpace: return "a space after the note, rest or tuplet";
    case MmlError::kChordEnd: return "\"]\" to close the chord";
    case MmlError::kChordSize: return "at most 255 notes in a chord";
    case MmlError::kTupletEnd: return "\")\" and the length to close the tuplet";
    case MmlError::kTupletSize: return "at most 255 notes in a tuplet";
    case MmlError::kTupletNested: return "a note (tuplets do not nest)";
    case MmlError::kTupletChord: return "a single note (a tuplet holds no chords)";
    case MmlError::kTie: return "\"&\" (tie) only after a note";
    case MmlError::kUnexpected: return "a note, rest, tuplet or \"@\" group";
    case MmlError::kHeaderB: return "a closing quotation mark for the header text";
    case MmlError::kTupletFreeText: return "no free text before a tuplet that reads as tuplet notes";
  }
  // Reached only by a value outside the cases; the switch has no default so that compilers can
  // warn of a missing one.
  return "";
}

// Unlike the English texts these are full statements, to stand alone after the line and column.
const char* MmlErrorTextJa(MmlError e) {
  switch (e) {
    case MmlError::kNone: return "";
    case MmlError::kLineTooLong: return "1 行は 8 MiB までです";
    case MmlError::kTooManyObjects: return "音符・休符・小節線は全部で 8388608 個までです";
    case MmlError::kMemberLetter: return "\"#\" の後にはメンバー (A〜O, Z) とフィンガー (0〜9) が必要です";
    case MmlError::kTempo: return "\"%\" の後にはテンポ 1〜999 が必要です";
    case MmlError::kSetupValue:
      return "設定値が範囲外です (P 1〜128, V 0〜127, S -64〜64, o 0〜8, ? 0〜255, v 0〜127)";
    case MmlError::kKeyRun: return "調号の \"+\" や \"-\" は 7 個までです";
    case MmlError::kLength: return "音長 (1, 2, 4, 8, 16, 32, 64, 0 と付点 \".\") が必要です";
    case MmlError::kNoteLetter: return "音名 (d r m f s l c) が必要です";
    case MmlError::kOctaveShift: return "オクターブ記号 (\"<\" \">\") は音符 1 つにつき 5 個までです";
    case MmlError::kNoteRange: return "音が音域 (スケール 1〜255) を超えています";
    case MmlError::kStaccato: return "スタッカート記号 (/... /.. /. / //. // ///. /// ////) が必要です";
    case MmlError::kDelay: return "アルペジオのずらし (:1 :2 :4 :8 :16 :32 :64 と付点) が必要です";
    case MmlError::kSpace: return "音符・休符・連符の後には空白が必要です";
    case MmlError::kChordEnd: return "和音を閉じる \"]\" が必要です";
    case MmlError::kChordSize: return "和音は 255 音までです";
    case MmlError::kTupletEnd: return "連符を閉じる \")\" と音長が必要です";
    case MmlError::kTupletSize: return "連符は 255 音までです";
    case MmlError::kTupletNested: return "連符の中に連符は書けません";
    case MmlError::kTupletChord: return "連符の中に和音は書けません";
    case MmlError::kTie: return "\"&\" (タイ) は音符の後にだけ書けます";
    case MmlError::kUnexpected: return "音符・休符・連符か \"@\" が必要です";
    case MmlError::kHeaderB: return "ヘッダの文字列を閉じる引用符が必要です";
    case MmlError::kTupletFreeText: return "連符の前の任意テキストが連符の音符として読めてしまいます";
  }
  return "";
}

namespace {

std::string Label(int member, int finger) {
  return std::string(1, COrviDTMDoc::GetMemberLetter(member)) + std::to_string(finger);
}

std::string ClefName(uint32_t clef) { return clef == attr::finger::kClefBass ? "bass" : "treble"; }

}  // namespace

std::string FormatMmlSummary(const MmlImportResult& r, const std::string& name) {
  // The first line tells the form and the totals; fingers, free texts, skipped lines and the error
  // follow, the last three only if there are any.
  std::string s = "imported " + name + " (";
  switch (r.form) {
    case MmlForm::kBare: s += "MML body"; break;
    case MmlForm::kPlayerFile: s += "player file"; break;
    case MmlForm::kTestPlay:
      s += r.testPlayMode == 1 ? "test playback, one member"
           : r.testPlayMode == 2 ? "test playback, one finger"
                                 : "test playback";
      break;
  }
  // Any other value means that no header block was seen, and nothing is written.
  if (r.headerFormat == 0) s += ", header block A";
  if (r.headerFormat == 1) s += ", header block B";
  s += "): " + std::to_string(r.fingers.size()) + " fingers, " + std::to_string(r.notes) + " notes, " +
       std::to_string(r.chords) + " chords, " + std::to_string(r.tuplets) + " tuplets, " + std::to_string(r.rests) +
       " rests, " + std::to_string(r.bars) + " bars\n";
  for (const MmlFingerInfo& f : r.fingers) {
    s += "  " + Label(f.member, f.finger) + ": " + std::to_string(f.measures) + " measures, " +
         std::to_string(f.notes) + " notes; " + ClefName(f.chosen.clef) + " clef, octave " +
         std::to_string(f.chosen.octave);
    if (f.kept)
      s += " (as the text set it up)";
    else if (f.chosen.clef != f.textClef || f.chosen.octave != f.textOctave)
      s += " (the text had ?" + std::to_string(f.textClef) + " o" + std::to_string(f.textOctave) +
           "; the notes sound the same)";
    s += "\n";
  }
  if (!r.freeTexts.empty()) {
    s += "  text the reader does not know was kept byte for byte as free MML text on " +
         std::to_string(r.freeTexts.size()) + " object(s):\n";
    // Shows 20 at most and then says how many are left, so a text full of unknown words still
    // gives a short summary.
    const size_t shown = std::min<size_t>(r.freeTexts.size(), 20);
    for (size_t i = 0; i < shown; ++i) {
      const MmlFreeText& t = r.freeTexts[i];
      s += "    " + Label(t.member, t.finger) + " measure " + std::to_string(t.measure) + ": \"" +
           partiva::SjisToUtf8(t.text.size() > 60 ? t.text.substr(0, 60) + "..." : t.text) + "\"\n";
    }
    if (shown < r.freeTexts.size()) s += "    ... and " + std::to_string(r.freeTexts.size() - shown) + " more\n";
  }
  if (!r.skippedLines.empty()) {
    s += "  lines that are neither header, MML nor comment were left out:";
    const size_t shown = std::min<size_t>(r.skippedLines.size(), 20);
    for (size_t i = 0; i < shown; ++i) s += " " + std::to_string(r.skippedLines[i]);
    if (shown < r.skippedLines.size()) s += " ... (" + std::to_string(r.skippedLines.size()) + " in all)";
    s += "\n";
  }
  // The position was set by Fail; the fingers listed above hold what came before it.
  if (!r.ok())
    s += "  error at line " + std::to_string(r.errorLine) + ", column " + std::to_string(r.errorColumn) +
         ": expected " + MmlErrorText(r.error) + "; what was read before it is kept\n";
  return s;
}

std::string FormatMmlErrorJa(const MmlImportResult& r) {
  // Empty when there was no error, so a caller can show the result as it is.
  if (r.ok()) return {};
  return std::to_string(r.errorLine) + " 行 " + std::to_string(r.errorColumn) + " 文字目 : " +
         MmlErrorTextJa(r.error);
}

}  // namespace partiva::import
