/*
 * Turns MusicXML text into the plain structs the tests compare, reduces a part to sorted note
 * starts, and runs the text past a schema checker. Reader walks the document once, front to back,
 * and every helper works on the same stream cursor and fills the same score. The part list has to
 * come before the parts, because each part's music is attached to an entry the list created.
 * Onsets then works on the finished part alone, while ValidateAgainstSchema is independent of the
 * reader and hands the raw text to xmllint in a child process.
 */
#include "MusicXmlReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test {
namespace {

std::string Str(QStringView s) { return s.toString().toStdString(); }

// One-pass reader built around a shared cursor: a helper is entered with the cursor on its
// element's start tag and leaves it on the matching end tag. Each branch must therefore consume
// its child completely, by Text, skipCurrentElement or a nested loop, or the caller's loop would
// take an inner end tag for its own and stop early.
class Reader {
 public:
  explicit Reader(const std::string& utf8) : m_data(QByteArray::fromStdString(utf8)), m_xml(m_data) {}

  XScore Read() {
    if (m_xml.readNextStartElement()) {
      if (m_xml.name() == u"score-partwise") {
        m_score.version = Str(m_xml.attributes().value("version"));
        ReadScore();
      } else {
        m_xml.raiseError("not a partwise score");
      }
    }
    // Only white space may follow the root element.
    while (!m_xml.atEnd() && !m_xml.hasError()) {
      // Reading on to the end also brings out syntax errors behind the root element. Comments and
      // processing instructions pass; a further element or visible text does not.
      const auto t = m_xml.readNext();
      if (t == QXmlStreamReader::StartElement || (t == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
        m_xml.raiseError("content after the root element");
    }
    // The score keeps whatever was read before the error, so callers check error before relying on
    // the rest.
    if (m_xml.hasError())
      m_score.error = m_xml.errorString().toStdString() + " (line " + std::to_string(m_xml.lineNumber()) + ")";
    return m_score;
  }

 private:
  // Gathers the text of nested elements too instead of raising an error on them. It moves the
  // cursor to the end tag, so attributes of the element must be fetched before calling it.
  std::string Text() { return m_xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString(); }

  void ReadScore() {
    while (m_xml.readNextStartElement()) {
      // The name is a view into the reader's own storage, so it is tested before a branch moves
      // the cursor on.
      const auto n = m_xml.name();
      if (n == u"work") {
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"work-title") m_score.workTitle = Text();
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"identification") {
        ReadIdentification();
      } else if (n == u"part-list") {
        ReadPartList();
      } else if (n == u"part") {
        ReadPart();
      } else {
        m_xml.skipCurrentElement();
      }
    }
  }

  void ReadIdentification() {
    while (m_xml.readNextStartElement()) {
      const auto n = m_xml.name();
      if (n == u"creator") {
        std::string type = Str(m_xml.attributes().value("type"));
        // A multimap keeps several creators of the same type, for example two composers.
        m_score.creators.emplace(type, Text());
      } else if (n == u"encoding") {
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"encoder") m_score.encoder = Text();
          else if (m_xml.name() == u"software") m_score.software = Text();
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"miscellaneous") {
        while (m_xml.readNextStartElement()) {
          std::string name = Str(m_xml.attributes().value("name"));
          // When a name occurs twice, the later text replaces the earlier one.
          m_score.misc[name] = Text();
        }
      } else {
        m_xml.skipCurrentElement();
      }
    }
  }

  void ReadPartList() {
    // Index of the group that following score-parts join, or -1 for none. Groups do not nest here:
    // a new start takes over from the open one, and a part-group of any other type closes it.
    int open = -1;
    while (m_xml.readNextStartElement()) {
      const auto n = m_xml.name();
      if (n == u"part-group") {
        if (m_xml.attributes().value("type") == u"start") {
          XGroup g;
          while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"group-name") g.name = Text();
            else if (m_xml.name() == u"group-symbol") g.symbol = Text();
            else m_xml.skipCurrentElement();
          }
          m_score.groups.push_back(g);
          open = static_cast<int>(m_score.groups.size()) - 1;
        } else {
          open = -1;
          m_xml.skipCurrentElement();
        }
      } else if (n == u"score-part") {
        XPart p;
        p.id = Str(m_xml.attributes().value("id"));
        p.group = open;
        // The link is stored both ways: the part holds the group's index, the group holds the
        // part's id.
        if (open >= 0) m_score.groups[open].parts.push_back(p.id);
        while (m_xml.readNextStartElement()) {
          const auto c = m_xml.name();
          if (c == u"part-name") {
            p.name = Text();
          } else if (c == u"score-instrument") {
            while (m_xml.readNextStartElement()) {
              if (m_xml.name() == u"instrument-name") p.instrumentName = Text();
              else m_xml.skipCurrentElement();
            }
          } else if (c == u"midi-instrument") {
            while (m_xml.readNextStartElement()) {
              const auto e = m_xml.name();
              // std::stoi, std::stoll and std::stod throw on text that holds no number; such an
              // exception leaves ReadMusicXml instead of ending up in the score's error.
              if (e == u"midi-channel") p.channel = std::stoi(Text());
              else if (e == u"midi-program") p.program = std::stoi(Text());
              else if (e == u"volume") p.volume = std::stod(Text());
              else if (e == u"pan") p.pan = std::stod(Text());
              else m_xml.skipCurrentElement();
            }
          } else {
            m_xml.skipCurrentElement();
          }
        }
        m_score.parts.push_back(p);
      } else {
        m_xml.skipCurrentElement();
      }
    }
  }

  // The pointer refers into m_score.parts and holds only until another part is appended. ReadPart
  // may keep it while reading, since only ReadPartList appends. With duplicate ids the first entry
  // wins.
  XPart* FindPart(const std::string& id) {
    for (XPart& p : m_score.parts)
      if (p.id == id) return &p;
    return nullptr;
  }

  // Stores the sound at the given position in divisions. Values the element does not give keep the
  // defaults of XSound, so a test can tell an absent tempo (-1) from a written one.
  void ReadSound(XPart& part, int64_t at) {
    XSound s;
    s.at = at;
    const auto a = m_xml.attributes();
    if (a.hasAttribute("tempo")) s.tempo = a.value("tempo").toDouble();
    if (a.hasAttribute("dynamics")) s.dynamics = a.value("dynamics").toDouble();
    while (m_xml.readNextStartElement()) {
      const auto n = m_xml.name();
      if (n == u"offset") {
        s.offset = std::stoll(Text());
      } else if (n == u"midi-instrument") {
        while (m_xml.readNextStartElement()) {
          const auto e = m_xml.name();
          if (e == u"midi-program") s.program = std::stoi(Text());
          else if (e == u"midi-bank") s.bank = std::stoi(Text());
          else if (e == u"volume") s.volume = std::stod(Text());
          else if (e == u"pan") s.pan = std::stod(Text());
          else m_xml.skipCurrentElement();
        }
      } else {
        m_xml.skipCurrentElement();
      }
    }
    part.sounds.push_back(s);
  }

  // Writes to the part, not to the measure: a later attributes element overwrites earlier values,
  // and after reading the part holds the last ones.
  void ReadAttributes(XPart& part) {
    while (m_xml.readNextStartElement()) {
      const auto n = m_xml.name();
      if (n == u"divisions") {
        part.divisions = std::stoll(Text());
      } else if (n == u"key") {
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"fifths") part.fifths = std::stoi(Text());
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"time") {
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"beats") part.beats = std::stoi(Text());
          else if (m_xml.name() == u"beat-type") part.beatType = std::stoi(Text());
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"clef") {
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"sign") part.clefSign = Text()[0];
          else if (m_xml.name() == u"line") part.clefLine = std::stoi(Text());
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"transpose") {
        // Set by the element itself, so a transpose without an octave-change still shows.
        part.hasTranspose = true;
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"octave-change") part.octaveChange = std::stoi(Text());
          else m_xml.skipCurrentElement();
        }
      } else {
        m_xml.skipCurrentElement();
      }
    }
  }

  XNote ReadNote() {
    XNote note;
    while (m_xml.readNextStartElement()) {
      const auto n = m_xml.name();
      if (n == u"chord") {
        note.chord = true;
        m_xml.skipCurrentElement();
      } else if (n == u"rest") {
        note.rest = true;
        // Must be read before the skip below, which moves the cursor off the start tag.
        note.measureRest = m_xml.attributes().value("measure") == u"yes";
        m_xml.skipCurrentElement();
      } else if (n == u"pitch") {
        while (m_xml.readNextStartElement()) {
          const auto e = m_xml.name();
          if (e == u"step") note.step = Text()[0];
          else if (e == u"alter") note.alter = std::stoi(Text());
          else if (e == u"octave") note.octave = std::stoi(Text());
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"duration") {
        note.duration = std::stoll(Text());
      } else if (n == u"tie") {
        (m_xml.attributes().value("type") == u"start" ? note.tieStart : note.tieStop) = true;
        m_xml.skipCurrentElement();
      } else if (n == u"type") {
        note.type = Text();
      } else if (n == u"dot") {
        ++note.dots;
        m_xml.skipCurrentElement();
      } else if (n == u"accidental") {
        note.accidental = Text();
      } else if (n == u"time-modification") {
        while (m_xml.readNextStartElement()) {
          if (m_xml.name() == u"actual-notes") note.actual = std::stoi(Text());
          else if (m_xml.name() == u"normal-notes") note.normal = std::stoi(Text());
          else m_xml.skipCurrentElement();
        }
      } else if (n == u"notations") {
        while (m_xml.readNextStartElement()) {
          const auto e = m_xml.name();
          // Taken once for tied, slur and tuplet, while the cursor is still on the start tag. Any
          // type other than start counts as a stop.
          const bool start = m_xml.attributes().value("type") == u"start";
          if (e == u"tied") {
            (start ? note.tiedStart : note.tiedStop) = true;
            m_xml.skipCurrentElement();
          } else if (e == u"slur") {
            (start ? note.slurStart : note.slurStop) = true;
            m_xml.skipCurrentElement();
          } else if (e == u"tuplet") {
            (start ? note.tupletStart : note.tupletStop) = true;
            m_xml.skipCurrentElement();
          } else if (e == u"articulations") {
            while (m_xml.readNextStartElement()) {
              // An articulation is identified by its element name, so the name is recorded and the
              // content skipped.
              note.articulations.push_back(Str(m_xml.name()));
              m_xml.skipCurrentElement();
            }
          } else if (e == u"arpeggiate") {
            note.arpeggiate = true;
            m_xml.skipCurrentElement();
          } else {
            m_xml.skipCurrentElement();
          }
        }
      } else {
        m_xml.skipCurrentElement();
      }
    }
    return note;
  }

  // Gives notes their positions by adding up durations. With 480 divisions, a quarter, a chord
  // note and another quarter get onsets 0, 0 and 480, and the measure's duration is 960.
  void ReadPart() {
    XPart* part = FindPart(Str(m_xml.attributes().value("id")));
    if (!part) {
      // After a raised error readNextStartElement returns false, so all enclosing loops end and
      // Read reports the message.
      m_xml.raiseError("part without score-part");
      return;
    }
    int64_t pos = 0;  // start of the current measure
    while (m_xml.readNextStartElement()) {
      if (m_xml.name() != u"measure") {
        m_xml.skipCurrentElement();
        continue;
      }
      XMeasure meas;
      meas.number = Str(m_xml.attributes().value("number"));
      int64_t at = pos;
      int64_t lastOnset = pos;
      while (m_xml.readNextStartElement()) {
        const auto n = m_xml.name();
        if (n == u"attributes") {
          ReadAttributes(*part);
        } else if (n == u"note") {
          XNote note = ReadNote();
          if (note.chord) {
            // A chord note starts with the note before it and does not advance the position,
            // whatever its own duration.
            note.onset = lastOnset;
          } else {
            note.onset = at;
            lastOnset = at;
            at += note.duration;
            meas.duration += note.duration;
          }
          meas.notes.push_back(note);
        } else if (n == u"sound") {
          ReadSound(*part, at);
        } else if (n == u"direction") {
          // A direction's offset moves its sounds that have none of their own.
          const size_t firstSound = part->sounds.size();
          int64_t directionOffset = 0;
          while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"direction-type") {
              while (m_xml.readNextStartElement()) {
                if (m_xml.name() == u"words") {
                  meas.words.push_back(Text());
                } else if (m_xml.name() == u"metronome") {
                  while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"per-minute") part->metronome = std::stoi(Text());
                    else m_xml.skipCurrentElement();
                  }
                } else {
                  m_xml.skipCurrentElement();
                }
              }
            } else if (m_xml.name() == u"sound") {
              ReadSound(*part, at);
            } else if (m_xml.name() == u"offset") {
              directionOffset = std::stoll(Text());
            } else {
              m_xml.skipCurrentElement();
            }
          }
          // Done after the whole direction is read, so offset and sound may come in either order.
          // With a direction offset of 240, sounds with offsets 0 and 120 end up with 240 and 120.
          for (size_t k = firstSound; k < part->sounds.size(); ++k)
            if (part->sounds[k].offset == 0) part->sounds[k].offset = directionOffset;
        } else if (n == u"backup" || n == u"forward") {
          // The position only ever runs forward through one line of notes, so elements that move
          // it are refused rather than misread.
          m_xml.raiseError("backup and forward are not expected");
        } else {
          m_xml.skipCurrentElement();
        }
      }
      // The next measure starts where the notes of this one ended, not where the time signature
      // would put it.
      pos = at;
      part->measures.push_back(meas);
    }
  }

  // Declared before m_xml because members are initialised in this order and the constructor passes
  // it to m_xml.
  QByteArray m_data;
  QXmlStreamReader m_xml;
  XScore m_score;
};

}  // namespace

XScore ReadMusicXml(const std::string& utf8) { return Reader(utf8).Read(); }

// Needs a nonzero divisions value in a part that has sounding notes. Equal starts are all kept, so
// doubled notes stay visible to a comparison.
std::vector<XOnset> Onsets(const XPart& part) {
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  std::vector<XOnset> v;
  for (const XMeasure& m : part.measures)
    for (const XNote& n : m.notes) {
      // Rests must go before the table lookup, as they have no step letter to index with. A note
      // tied on both sides is a continuation too.
      if (n.rest || n.tieStop) continue;
      // C in octave 4 gives 12 * 5 + 0 = 60; B sharp in octave 3 gives 12 * 4 + 11 + 1 = 60 as
      // well.
      const int midi = 12 * (n.octave + 1 + part.octaveChange) + kSemitone[n.step - 'A'] + n.alter;
      // Multiplying first keeps the precision: with 7 divisions, onset 1 becomes 480 / 7 = 68,
      // where dividing first would give 0.
      v.push_back({n.onset * 480 / part.divisions, midi});
    }
  std::sort(v.begin(), v.end());
  return v;
}

std::string SchemaPath() {
  // PARTIVA_MUSICXML_SCHEMA names another copy; a clone's ../shared comes
  // next, then the folder above it (a worktree kept one level deeper).
  std::vector<std::filesystem::path> candidates;
  // An empty variable counts as unset. A path that is not a regular file is passed over in favour
  // of the next candidate.
  if (const char* env = std::getenv("PARTIVA_MUSICXML_SCHEMA"); env && *env) candidates.emplace_back(env);
  const std::filesystem::path source(PARTIVA_SOURCE_DIR);
  candidates.push_back(source / ".." / "shared" / "musicxml-4.0" / "musicxml.xsd");
  candidates.push_back(source / ".." / ".." / "shared" / "musicxml-4.0" / "musicxml.xsd");
  for (const auto& p : candidates) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path a plain false instead of an
    // exception.
    if (std::filesystem::is_regular_file(p, ec)) return std::filesystem::weakly_canonical(p, ec).string();
  }
  return {};
}

// A missing schema sets skipped and still returns a message, so callers look at skipped before
// treating text as a failure.
std::string ValidateAgainstSchema(const std::string& utf8, bool& skipped) {
  skipped = false;
  const std::string schema = SchemaPath();
  if (schema.empty()) {
    skipped = true;
    return "the MusicXML schema is not at ../shared/musicxml-4.0 beside the source tree";
  }
  // Holds the input and the captured messages, and is removed with them when the function returns.
  QTemporaryDir dir;
  const QString file = dir.filePath("score.musicxml");
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromStdString(utf8)) != static_cast<qint64>(utf8.size()))
    return "cannot write the file to validate";
  // Flushes the data to disk before the child opens the file.
  f.close();
  // Started by fork and exec, not QProcess: QProcess starts a program in a
  // child that shares the parent's memory until it executes (vfork), which
  // the thread sanitizer's bookkeeping does not survive.
  const std::string path = file.toStdString(), errors = dir.filePath("xmllint.err").toStdString();
  // The strings the child needs are built before the fork, leaving it only system calls up to the
  // exec.
  const pid_t pid = fork();
  if (pid < 0) return "cannot start xmllint";
  if (pid == 0) {
    // Messages go to a file rather than a pipe, so the parent can simply wait without having to
    // drain output.
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, 2);
    execlp("xmllint", "xmllint", "--noout", "--nonet", "--schema", schema.c_str(), path.c_str(), nullptr);
    // Reached only when the exec failed. _exit skips destructors and exit handlers, so the child
    // does not delete the parent's temporary folder.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait; only then is it repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    return "xmllint did not start: install libxml2-utils (scripts/ensure-deps.sh)";
  // The exit status decides, not the captured text, since xmllint also writes a line to stderr for
  // a valid file.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::ifstream in(errors, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test
