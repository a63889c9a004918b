/*
 * Converts a score to JSON and back. On the way out there are two routes that must agree on keys
 * and nesting: DocumentToJson builds a Json tree, while WriteScoreJson has JsonWriter format the
 * text directly and hand it to a sink in large pieces. On the way back ParseScoreJson checks the
 * nesting and parses the text, then JsonToDocument walks the tree with a Reader and fills the
 * document in place. The Reader accepts just the keys the writers produce, so a new field has to
 * be added to both writers and to the Reader. The first failure is kept together with its path,
 * such as members[3].fingers[0], and ends the conversion.
 */
#include "tool/ScoreJson.h"

#include <charconv>
#include <limits>

#include "model/OrviDTMDoc.h"
#include "platform/Archive.h"
#include "platform/TextEncoding.h"

namespace partiva::tool {
namespace {

// Brackets a score's JSON may nest: the document's own levels plus one per
// chained chord or tuplet note, which the file reader allows up to its limit.
constexpr int kMaxJsonDepth = Archive::kMaxObjectDepth * 2 + 16;

// ------------------------------------------------------------------ to JSON

Json AttributesToJson(const CAttributeList& list) {
  // Starting from an explicit array makes an empty list come out as [] rather than null, which the
  // Reader would refuse.
  Json out = Json::array();
  for (const CMusicAttribute* a : list) {
    Json j;
    j["id"] = a->m_nID;
    if (a->IsString())
      j["text"] = SjisToUtf8(a->GetText());
    else
      j["values"] = Json::array({a->m_dwValue1, a->m_dwValue2, a->m_dwValue3});
    out.push_back(std::move(j));
  }
  return out;
}

// Recurses along the chord and tuplet links, so a chain becomes objects nested in one another. The
// two link keys are left out when there is no link; the Reader treats them as optional.
Json ObjectToJson(const CMusicDataObject& o) {
  Json j;
  j["kind"] = o.m_nKind;
  j["scale"] = o.m_nScale;
  j["length"] = o.m_nLength;
  j["semitone"] = o.m_nSemitone;
  j["dot"] = o.m_bDot;
  j["tie"] = o.m_bTie;
  j["attributes"] = AttributesToJson(o.m_AttrList);
  if (o.m_pChord) j["chord"] = ObjectToJson(*o.m_pChord);
  if (o.m_pRenfu) j["renfu"] = ObjectToJson(*o.m_pRenfu);
  return j;
}

// ---------------------------------------------------------------- from JSON

// Collects the place being converted for error messages.
struct Reader {
  std::string error;

  // Keeps the first message, which names the innermost place, and ignores later ones. It returns
  // false so that a bool caller can fail in a single statement; Object, which returns a pointer,
  // calls it and then returns nullptr itself.
  bool Fail(const std::string& where, const std::string& what) {
    if (error.empty()) error = where + ": " + what;
    return false;
  }

  // Demands every required key and refuses any key in neither list, so a misspelt "chrod" is an
  // error instead of being silently dropped. Callers run it before indexing with j["key"], because
  // on a const Json that lookup requires the key to exist.
  bool CheckKeys(const Json& j, const std::string& where, std::initializer_list<const char*> required,
                 std::initializer_list<const char*> optional = {}) {
    if (!j.is_object()) return Fail(where, "expected an object");
    for (const char* k : required)
      if (!j.contains(k)) return Fail(where, std::string("missing \"") + k + "\"");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (const char* k : required) known = known || it.key() == k;
      for (const char* k : optional) known = known || it.key() == k;
      if (!known) return Fail(where, "unknown key \"" + it.key() + "\"");
    }
    return true;
  }

  // Accepts integers from 0 to hi inclusive: with hi 255, 255 passes while 256, -1 and 3.0 are
  // refused. The second half of the test admits non-negative values that are held as signed
  // integers. out is written only on success.
  bool Number(const Json& j, const std::string& where, uint64_t hi, uint64_t& out) {
    if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<int64_t>() >= 0))
      return Fail(where, "expected a whole number 0.." + std::to_string(hi));
    uint64_t v = j.get<uint64_t>();
    if (v > hi) return Fail(where, "expected a whole number 0.." + std::to_string(hi));
    out = v;
    return true;
  }

  // Replaces the contents of list. After a failure the entries converted so far remain in it, so
  // the caller must give up the whole document.
  bool Attributes(const Json& j, const std::string& where, CAttributeList& list) {
    if (!j.is_array()) return Fail(where, "expected an array");
    list.RemoveAll();
    for (size_t i = 0; i < j.size(); ++i) {
      const std::string at = where + "[" + std::to_string(i) + "]";
      const Json& a = j[i];
      // The id is needed before the full key check, because it decides whether the entry must
      // carry "text" or "values".
      if (!a.is_object() || !a.contains("id")) return Fail(at, "expected an attribute with an \"id\"");
      uint64_t id;
      if (!Number(a["id"], at + ".id", 255, id)) return false;
      auto attr = std::make_unique<CMusicAttribute>();
      attr->m_nID = static_cast<uint8_t>(id);
      if (attr->IsString()) {
        if (!CheckKeys(a, at, {"id", "text"})) return false;
        if (!a["text"].is_string()) return Fail(at + ".text", "expected a string");
        std::string sjis;
        const std::string& utf8 = a["text"].get_ref<const std::string&>();
        // Score texts are kept in Shift-JIS, which lacks many Unicode characters. Such a text is
        // refused with the offending character named, rather than stored with a substitute.
        if (!Utf8ToSjis(utf8, sjis))
          return Fail(at + ".text", "the character \"" + FirstUnconvertibleChar(utf8) +
                                        "\" cannot be stored in Shift-JIS");
        attr->SetText(sjis);
      } else {
        if (!CheckKeys(a, at, {"id", "values"})) return false;
        const Json& v = a["values"];
        if (!v.is_array() || v.size() != 3) return Fail(at + ".values", "expected three numbers");
        // The three numbers are gathered and range-checked first, so the casts to 32 bits below
        // cannot cut anything off.
        uint64_t slots[3];
        for (size_t s = 0; s < 3; ++s)
          if (!Number(v[s], at + ".values[" + std::to_string(s) + "]", 0xFFFFFFFFu, slots[s])) return false;
        attr->m_dwValue1 = static_cast<uint32_t>(slots[0]);
        attr->m_dwValue2 = static_cast<uint32_t>(slots[1]);
        attr->m_dwValue3 = static_cast<uint32_t>(slots[2]);
      }
      // The list receives the attribute only once it is complete; on the earlier returns the
      // unique_ptr frees it.
      list.AppendAttribute(std::move(attr));
    }
    return true;
  }

  // Converts one object and, by recursion, the chain hanging from it. depth is 0 for an entry of a
  // finger's list and grows by one per link, which bounds the recursion. A nullptr result means
  // that error has been set.
  std::unique_ptr<CMusicDataObject> Object(const Json& j, const std::string& where, int depth) {
    if (depth >= Archive::kMaxObjectDepth) {
      Fail(where, "chord or tuplet chain is nested too deeply");
      return nullptr;
    }
    if (!CheckKeys(j, where, {"kind", "scale", "length", "semitone", "dot", "tie", "attributes"},
                   {"chord", "renfu"}))
      return nullptr;
    auto o = std::make_unique<CMusicDataObject>();
    uint64_t v[6];
    // The order of these names fixes the meaning of v[0] to v[5] in the assignments below; change
    // both together. All six are limited to 255, so the casts to uint8_t keep their value, and dot
    // and tie are not restricted to 0 and 1.
    const char* names[6] = {"kind", "scale", "length", "semitone", "dot", "tie"};
    for (int i = 0; i < 6; ++i)
      if (!Number(j[names[i]], where + "." + names[i], 255, v[i])) return nullptr;
    o->m_nKind = static_cast<uint8_t>(v[0]);
    o->m_nScale = static_cast<uint8_t>(v[1]);
    o->m_nLength = static_cast<uint8_t>(v[2]);
    o->m_nSemitone = static_cast<uint8_t>(v[3]);
    o->m_bDot = static_cast<int32_t>(v[4]);
    o->m_bTie = static_cast<int32_t>(v[5]);
    if (!Attributes(j["attributes"], where + ".attributes", o->m_AttrList)) return nullptr;
    // Only what the file can hold: a note's chord partner, a tuplet note's successor.
    if (j.contains("chord")) {
      if (o->m_nKind != kind::kNote) {
        Fail(where + ".chord", "only a note (kind 2) can carry a chord partner in a score file");
        return nullptr;
      }
      // The link is a raw pointer, so release() hands the partner over to it. A failed conversion
      // yields null here, and its message is already recorded.
      o->m_pChord = Object(j["chord"], where + ".chord", depth + 1).release();
      if (!o->m_pChord) return nullptr;
    }
    if (j.contains("renfu")) {
      if (o->m_nKind != kind::kRenfu) {
        Fail(where + ".renfu", "only a tuplet note (kind 4) can carry a tuplet successor");
        return nullptr;
      }
      o->m_pRenfu = Object(j["renfu"], where + ".renfu", depth + 1).release();
      if (!o->m_pRenfu) return nullptr;
    }
    // The counts of a chord and of a tuplet group are 8 bits; the reader
    // refuses longer chains, so no file is written with one.
    if (o->ChordChainTooLong()) {
      Fail(where + ".chord", "a chord holds at most 255 notes");
      return nullptr;
    }
    if (o->RenfuChainTooLong()) {
      Fail(where + ".renfu", "a tuplet group holds at most 255 notes");
      return nullptr;
    }
    return o;
  }

  // Replaces the finger's attributes and objects. Objects are appended in array order, and the
  // first bad one stops the conversion with the earlier ones already in the finger.
  bool Finger(const Json& j, const std::string& where, COrviFinger& finger) {
    if (!CheckKeys(j, where, {"attributes", "objects"})) return false;
    if (!Attributes(j["attributes"], where + ".attributes", finger.m_AttrList)) return false;
    const Json& objs = j["objects"];
    if (!objs.is_array()) return Fail(where + ".objects", "expected an array");
    finger.DeleteAllObjects();
    // The extra place is for the entry at index 0, which comes before the real objects and which
    // both writers skip.
    finger.ReserveObjects(objs.size() + 1);
    for (size_t i = 0; i < objs.size(); ++i) {
      auto o = Object(objs[i], where + ".objects[" + std::to_string(i) + "]", 0);
      if (!o) return false;
      finger.AppendObject(std::move(o));
    }
    return true;
  }
};

}  // namespace

Json DocumentToJson(const COrviDTMDoc& doc) {
  Json j;
  j["attributes"] = AttributesToJson(doc.m_AttrList);
  Json members = Json::array();
  for (const COrviMember& m : doc.m_Members) {
    Json mj;
    mj["attributes"] = AttributesToJson(m.m_AttrList);
    Json fingers = Json::array();
    for (const COrviFinger& f : m.m_Fingers) {
      Json fj;
      fj["attributes"] = AttributesToJson(f.m_AttrList);
      Json objs = Json::array();
      // Index 0 is not written. A list with three entries therefore gives two JSON objects, those
      // at 1 and 2.
      for (size_t i = 1; i < f.m_ObjList.size(); ++i) objs.push_back(ObjectToJson(*f.m_ObjList[i]));
      fj["objects"] = std::move(objs);
      fingers.push_back(std::move(fj));
    }
    mj["fingers"] = std::move(fingers);
    members.push_back(std::move(mj));
  }
  j["members"] = std::move(members);
  return j;
}

// ---------------------------------------------------- JSON text, directly

namespace {

// Appends JSON in the layout of dump(1): one space of indentation per level,
// "key": value, elements one per line, empty lists as [].
class JsonWriter {
 public:
  // Only a reference to the sink is kept, so the sink must outlive the writer. The slack is
  // reserved because the buffer is tested after a whole object has been appended and may by then
  // have passed kChunk; a larger overshoot merely makes the string grow.
  explicit JsonWriter(const std::function<bool(std::string_view)>& sink) : m_sink(sink) {
    m_buf.reserve(kChunk + kSlack);
  }

  bool ok() const { return m_ok; }

  // Indentation follows the nesting: member brackets stand at level 2, finger brackets at 4 and
  // object brackets at 6, with the keys in between at 3 and 5. Once the sink fails, the loops end
  // early and the closing text still appended is never delivered.
  void Document(const COrviDTMDoc& doc) {
    OpenWithAttributes(0, doc.m_AttrList, "members");
    m_buf += "[\n";
    for (int m = 0; m < COrviDTMDoc::kMemberCount && m_ok; ++m) {
      const COrviMember& member = doc.m_Members[m];
      Indent(2);
      OpenWithAttributes(2, member.m_AttrList, "fingers");
      m_buf += "[\n";
      for (int f = 0; f < COrviMember::kFingerCount && m_ok; ++f) {
        const COrviFinger& finger = member.m_Fingers[f];
        Indent(4);
        OpenWithAttributes(4, finger.m_AttrList, "objects");
        // A list with nothing beyond index 0 counts as empty and is written on one line, as
        // dump(1) does.
        if (finger.m_ObjList.size() <= 1) {
          m_buf += "[]";
        } else {
          m_buf += "[\n";
          for (size_t i = 1; i < finger.m_ObjList.size() && m_ok; ++i) {
            if (i > 1) m_buf += ",\n";
            Indent(6);
            Object(*finger.m_ObjList[i], 6);
            // Called after each object, but it passes the text on only when a full chunk has
            // gathered, so memory use stays near one chunk plus one object however long the finger
            // is.
            Flush(false);
          }
          m_buf += '\n';
          Indent(5);
          m_buf += ']';
        }
        m_buf += '\n';
        Indent(4);
        // JSON allows no comma after the last element, so the final finger closes without one.
        m_buf += f + 1 < COrviMember::kFingerCount ? "},\n" : "}\n";
      }
      Indent(3);
      m_buf += "]\n";
      Indent(2);
      m_buf += m + 1 < COrviDTMDoc::kMemberCount ? "},\n" : "}\n";
    }
    Indent(1);
    m_buf += "]\n}\n";
    Flush(true);
  }

 private:
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kSlack = 64 << 10;

  // Hands the buffer to the sink when it has reached kChunk (1,048,576 bytes), or whatever is left
  // when last is true. After a refusal m_ok stays false and further calls return at once, so the
  // sink is not called again.
  void Flush(bool last) {
    if (!m_ok || (!last && m_buf.size() < kChunk)) return;
    if (!m_buf.empty() && !m_sink(m_buf)) m_ok = false;
    m_buf.clear();
  }

  void Indent(size_t n) { m_buf.append(n, ' '); }

  // Opens the object at `level` with its attribute list and the key of what
  // it holds below (the value follows).
  void OpenWithAttributes(size_t level, const CAttributeList& list, std::string_view childKey) {
    m_buf += "{\n";
    Key(level + 1, "attributes");
    Attributes(list, level + 1);
    m_buf += ",\n";
    Key(level + 1, childKey);
  }

  // The key is copied without escaping, so it must not contain quotes, backslashes or control
  // characters.
  void Key(size_t level, std::string_view key) {
    Indent(level);
    m_buf += '"';
    m_buf += key;
    m_buf += "\": ";
  }

  template <class T>
  void Number(T v) {
    // The longest 64-bit value in decimal takes 20 characters including a sign, so to_chars has
    // room enough and its error code need not be tested.
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    m_buf.append(tmp, r.ptr);
  }

  // Ends with a comma, so it suits only fields that another one follows.
  void Field(size_t level, std::string_view key, unsigned v) {
    Key(level, key);
    Number(v);
    m_buf += ",\n";
  }

  void Text(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    m_buf += '"';
    for (char ch : utf8) {
      // Where char is signed, bytes from 0x80 up would be negative and would pass the c < 0x20
      // test as control characters; the cast prevents that.
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': m_buf += "\\\""; break;
        case '\\': m_buf += "\\\\"; break;
        case '\b': m_buf += "\\b"; break;
        case '\f': m_buf += "\\f"; break;
        case '\n': m_buf += "\\n"; break;
        case '\r': m_buf += "\\r"; break;
        case '\t': m_buf += "\\t"; break;
        default:
          if (c < 0x20) {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            // The length is given because esc has no terminating zero.
            m_buf.append(esc, 6);
          } else {
            m_buf += ch;
          }
      }
    }
    m_buf += '"';
  }

  // The list at `level` (its key already written); leaves the line open.
  void Attributes(const CAttributeList& list, size_t level) {
    if (list.GetCount() == 0) {
      m_buf += "[]";
      return;
    }
    m_buf += "[\n";
    bool first = true;
    for (const CMusicAttribute* a : list) {
      if (!first) m_buf += ",\n";
      first = false;
      Indent(level + 1);
      m_buf += "{\n";
      Key(level + 2, "id");
      Number(static_cast<unsigned>(a->m_nID));
      m_buf += ",\n";
      if (a->IsString()) {
        Key(level + 2, "text");
        Text(SjisToUtf8(a->GetText()));
        m_buf += '\n';
      } else {
        Key(level + 2, "values");
        m_buf += "[\n";
        Indent(level + 3);
        Number(a->m_dwValue1);
        m_buf += ",\n";
        Indent(level + 3);
        Number(a->m_dwValue2);
        m_buf += ",\n";
        Indent(level + 3);
        Number(a->m_dwValue3);
        m_buf += '\n';
        Indent(level + 2);
        m_buf += "]\n";
      }
      Indent(level + 1);
      m_buf += '}';
    }
    m_buf += '\n';
    Indent(level);
    m_buf += ']';
  }

  // The object whose opening bracket goes at the current place; `level` is
  // the level of that bracket. Chains follow as nested objects.
  void Object(const CMusicDataObject& o, size_t level) {
    // Attributes is the last field that is always present and is written without a trailing comma.
    // Chord and renfu each put their own comma in front, so the text is valid with neither, either
    // or both.
    const size_t in = level + 1;
    m_buf += "{\n";
    Field(in, "kind", o.m_nKind);
    Field(in, "scale", o.m_nScale);
    Field(in, "length", o.m_nLength);
    Field(in, "semitone", o.m_nSemitone);
    Key(in, "dot");
    Number(o.m_bDot);
    m_buf += ",\n";
    Key(in, "tie");
    Number(o.m_bTie);
    m_buf += ",\n";
    Key(in, "attributes");
    Attributes(o.m_AttrList, in);
    if (o.m_pChord) {
      m_buf += ",\n";
      Key(in, "chord");
      Object(*o.m_pChord, in);
    }
    if (o.m_pRenfu) {
      m_buf += ",\n";
      Key(in, "renfu");
      Object(*o.m_pRenfu, in);
    }
    m_buf += '\n';
    Indent(level);
    m_buf += '}';
  }

  const std::function<bool(std::string_view)>& m_sink;
  std::string m_buf;
  bool m_ok = true;
};

}  // namespace

// A false result means the sink refused a piece. Pieces accepted before that have already gone
// out, so the receiver may hold an incomplete text.
bool WriteScoreJson(const COrviDTMDoc& doc, const std::function<bool(std::string_view)>& sink) {
  JsonWriter w(sink);
  w.Document(doc);
  return w.ok();
}

// Fills doc in place and sets error only on failure. A failed conversion leaves doc partly filled,
// so the caller should discard it, as RunPack does.
bool JsonToDocument(const Json& json, COrviDTMDoc& doc, std::string& error) {
  // The score is built in its own arena, as reading a file builds it.
  partiva::ArenaScope scope(doc.GetArena());
  Reader r;
  // The lambda lets each check return early while the message is copied out in one place below.
  bool ok = [&] {
    if (!r.CheckKeys(json, "document", {"attributes", "members"})) return false;
    if (!r.Attributes(json["attributes"], "attributes", doc.m_AttrList)) return false;
    const Json& members = json["members"];
    // The count must match exactly, since the loop indexes the JSON array and the fixed member
    // array with the same number.
    if (!members.is_array() || members.size() != COrviDTMDoc::kMemberCount)
      return r.Fail("members", "expected an array of 16 members");
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
      const std::string where = "members[" + std::to_string(m) + "]";
      const Json& mj = members[static_cast<size_t>(m)];
      if (!r.CheckKeys(mj, where, {"attributes", "fingers"})) return false;
      if (!r.Attributes(mj["attributes"], where + ".attributes", doc.m_Members[m].m_AttrList)) return false;
      const Json& fingers = mj["fingers"];
      if (!fingers.is_array() || fingers.size() != COrviMember::kFingerCount)
        return r.Fail(where + ".fingers", "expected an array of 10 fingers");
      for (int f = 0; f < COrviMember::kFingerCount; ++f)
        if (!r.Finger(fingers[static_cast<size_t>(f)], where + ".fingers[" + std::to_string(f) + "]",
                      doc.m_Members[m].m_Fingers[f]))
          return false;
    }
    return true;
  }();
  if (!ok) error = r.error;
  return ok;
}

bool ParseScoreJson(const std::string& text, Json& json, std::string& error) {
  // The parser recurses once per bracket; measure the nesting first.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // A backslash hides the next character, so an escaped quote does not end the string.
      // Brackets within strings are skipped, as they add no nesting.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) {
        error = "the JSON is nested too deeply for a score";
        return false;
      }
    } else if (c == '}' || c == ']') {
      // Surplus closing brackets can take depth below zero; that does no harm, because the parser
      // rejects such text.
      --depth;
    }
  }
  // The false argument turns exceptions off, so bad input comes back as a discarded value, tested
  // next.
  json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  return true;
}

}  // namespace partiva::tool
