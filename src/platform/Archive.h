#pragma once
// The object archive: the byte format scores are stored in. Little-endian
// primitives, length-prefixed strings, and object records made of a class
// record (or class index) followed by the object's own body. One index counter
// runs over the whole archive: every class introduced and every new object
// takes the next index, starting at 1.
//
// Writing appends to a byte string; reading walks a byte range and throws
// ArchiveError on anything malformed. Nothing else in the program throws.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

class Archive;
class Serializable;

// A read failure. what() is a UTF-8 sentence for the user.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Run-time class record of a serialisable class.
struct ArchiveClass {
  const char* name;          // ASCII, as stored in class records
  uint16_t schema;           // must match on reading
  Serializable* (*create)(); // a freshly constructed object (nullptr: a class
                             // read and written only as a known class, below)
  size_t footprint = 0;      // memory one object takes (0: a small default)
};

class Serializable {
 public:
  virtual ~Serializable() = default;
  virtual const ArchiveClass& GetArchiveClass() const = 0;
  virtual void Serialize(Archive& ar) = 0;
};

// Makes a class known to readers (by name). Registering twice is harmless.
void RegisterArchiveClass(const ArchiveClass& cls);
const ArchiveClass* FindArchiveClass(std::string_view name);

class Archive {
 public:
  // Deepest nesting of object records a reader follows before it refuses the
  // data; far beyond anything a score holds, far below the stack's limit.
  static constexpr int kMaxObjectDepth = 2048;
  // Memory a reader lets the data claim: this many times its size, plus a
  // fixed allowance. The densest record (an attribute with an empty text,
  // 7 bytes) claims about 15 times its size, scores as the editor writes them
  // 4 to 8 times; no record can claim more than its share.
  static constexpr size_t kMemoryPerByte = 16;
  static constexpr size_t kMemoryAllowance = size_t{64} << 20;

  // An archive that writes into `out` (appending).
  explicit Archive(std::string& out);
  // An archive that reads `size` bytes at `data`; the bytes must outlive it.
  Archive(const void* data, size_t size);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const { return m_pOut != nullptr; }
  bool IsLoading() const { return m_pOut == nullptr; }

  // --- writing ---
  // Flattened so the appends inline: a large score serialises in about a
  // third less time (autosave does it on the user-interface thread).
  [[gnu::flatten]] void WriteByte(uint8_t v) { m_pOut->push_back(static_cast<char>(v)); }
  [[gnu::flatten]] void WriteWord(uint16_t v) {
    char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    m_pOut->append(b, 2);
  }
  [[gnu::flatten]] void WriteDword(uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
    m_pOut->append(b, 4);
  }
  // Makes room for about `n` more bytes, so a large file grows its buffer once.
  void ReserveForWriting(size_t n) { m_pOut->reserve(m_pOut->size() + n); }
  // `n` bytes as they are: a record's fixed fields in one piece.
  void WriteBytes(const void* data, size_t n) { m_pOut->append(static_cast<const char*>(data), n); }
  // An archive string: length prefix (1, 3 or 7 bytes), then the bytes.
  void WriteString(std::string_view text);
  // An object record: class record or class index, then obj->Serialize.
  // nullptr writes the "no object" record.
  void WriteObject(const Serializable* obj);
  // The same for a class known here, serialisable or not: its record is
  // written without a call through the object's table. A class that is not
  // Serializable (a small record held a million times, with no room for a
  // table pointer) is written only this way and read only by ReadObjectOf.
  template <class T>
  void WriteObjectOf(const T* obj) {
    if (!obj) {
      WriteNullRecord();
      return;
    }
    BeginWritingObject(T::kArchiveClass);
    // Writing never changes the object; the shared signature serves both ways.
    const_cast<T*>(obj)->T::Serialize(*this);
  }

  // --- reading ---
  uint8_t ReadByte() {
    Need(1);
    return static_cast<uint8_t>(*m_p++);
  }
  uint16_t ReadWord() {
    Need(2);
    uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(m_p[0]) |
                                       (static_cast<uint8_t>(m_p[1]) << 8));
    m_p += 2;
    return v;
  }
  uint32_t ReadDword() {
    Need(4);
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(m_p[0])) |
                 (static_cast<uint32_t>(static_cast<uint8_t>(m_p[1])) << 8) |
                 (static_cast<uint32_t>(static_cast<uint8_t>(m_p[2])) << 16) |
                 (static_cast<uint32_t>(static_cast<uint8_t>(m_p[3])) << 24);
    m_p += 4;
    return v;
  }
  int32_t ReadLong() { return static_cast<int32_t>(ReadDword()); }
  // The next `n` bytes, taken at once (a record's fixed fields); they stay
  // valid as long as the data read.
  const uint8_t* ReadBytes(size_t n) {
    Need(n);
    const char* p = m_p;
    m_p += n;
    return reinterpret_cast<const uint8_t*>(p);
  }
  // Reads any of the string forms, including the UTF-16 one (converted to CP932).
  std::string ReadString();
  // Reads an object record that must hold an object of class `expected`.
  // Returns nullptr for the "no object" record.
  std::unique_ptr<Serializable> ReadObject(const ArchiveClass& expected);

  // The same for a class known here: the object is made and read without a
  // call through the class record or the object's table (a large score reads
  // a million of them).
  template <class T>
  std::unique_ptr<T> ReadObjectOf() {
    if (!BeginObject(T::kArchiveClass)) return nullptr;
    std::unique_ptr<T> obj(new T);
    obj->T::Serialize(*this);
    --m_nDepth;
    return obj;
  }

  size_t BytesLeft() const { return static_cast<size_t>(m_end - m_p); }

  // Counts `bytes` of memory that reading is about to claim; refuses the data
  // (ArchiveError) when the total goes beyond the budget of its size.
  void Claim(size_t bytes) {
    if (bytes > m_nMemoryLeft) FailMemoryBudget();
    m_nMemoryLeft -= bytes;
  }

  // Throws ArchiveError with `utf8What`.
  [[noreturn]] static void Fail(const std::string& utf8What);

 private:
  void Need(size_t n) const {
    if (static_cast<size_t>(m_end - m_p) < n) FailEndOfFile();
  }
  [[noreturn]] static void FailEndOfFile();
  // Writes an object record's head for an object of `cls` (its class record
  // the first time, its class index after) and counts the object.
  void BeginWritingObject(const ArchiveClass& cls);
  // The "no object" record.
  void WriteNullRecord();
  [[noreturn]] static void FailMemoryBudget();
  size_t ReadStringLength(bool allowWide, bool* wide);
  // Reads an object record's head, which must name `expected` (or be the
  // "no object" record: false), checks the nesting and claims the object's
  // memory; then counts the object and its nesting level, so that its body
  // is read next and the caller ends with --m_nDepth.
  bool BeginObject(const ArchiveClass& expected);
  const ArchiveClass* ReadClassRecord();
  const ArchiveClass* ClassAtIndex(uint32_t index) const;

  // writing
  std::string* m_pOut = nullptr;
  // reading
  const char* m_p = nullptr;
  const char* m_end = nullptr;
  int m_nDepth = 0;
  size_t m_nMemoryLeft = 0;

  // The shared index counter: the next index to hand out.
  uint32_t m_nNextIndex = 1;
  // Classes introduced so far, with the index each took.
  struct ClassSlot {
    const ArchiveClass* cls;
    uint32_t index;
  };
  std::vector<ClassSlot> m_classes;
};

}  // namespace partiva
