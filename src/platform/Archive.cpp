/*
 * Stores and restores object records, with writer and reader numbering classes and objects by the
 * same rule. Both sides hand out indices from one counter, a class at its first appearance and
 * then each object before its body, so a change to the numbering on one side must be matched on
 * the other. Reading tests lengths against the bytes left and charges memory to a budget before it
 * builds anything. A fault in the data leaves by an ArchiveError. Class names in the data are
 * looked up in a process-wide list guarded by a mutex.
 */
#include "platform/Archive.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/TextEncoding.h"

namespace partiva {
namespace {

constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr size_t kMaxClassNameLength = 63;

struct Registry {
  std::mutex lock;
  std::vector<const ArchiveClass*> classes;
};

// Built on the first call, so a class may register from a static initialiser whatever the order of
// those is.
Registry& GetRegistry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterArchiveClass(const ArchiveClass& cls) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  // Compares addresses, not names: of two records with one name, the lookup returns the one
  // registered first.
  for (const ArchiveClass* c : r.classes)
    if (c == &cls) return;
  r.classes.push_back(&cls);
}

const ArchiveClass* FindArchiveClass(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const ArchiveClass* c : r.classes)
    if (name == c->name) return c;
  return nullptr;
}

Archive::Archive(std::string& out) : m_pOut(&out) {}

// The budget saturates at SIZE_MAX instead of wrapping. 1,000 bytes of data allow 16,000 +
// 67,108,864 bytes of memory.
Archive::Archive(const void* data, size_t size)
    : m_p(static_cast<const char*>(data)),
      m_end(static_cast<const char*>(data) + size),
      m_nMemoryLeft(size > (SIZE_MAX - kMemoryAllowance) / kMemoryPerByte ? SIZE_MAX
                                                                         : size * kMemoryPerByte + kMemoryAllowance) {}

void Archive::Fail(const std::string& utf8What) { throw ArchiveError(utf8What); }

void Archive::FailMemoryBudget() { Fail(LoadResourceString(str::kDataBeyondFileSize)); }

void Archive::FailEndOfFile() {
  Fail("ファイルの途中でデータが終わっています（ファイルが壊れているか、切り詰められています）。");
}

// ---------------------------------------------------------------- writing

void Archive::WriteString(std::string_view text) {
  const size_t n = text.size();
  // A length of 254 is the single byte FE, and 255 becomes FF FF 00. 0xFFFE cannot use the word
  // form, because the reader takes that word as the UTF-16 mark; it is written FF FF FF FE FF 00
  // 00.
  if (n < 0xFF) {
    WriteByte(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    WriteByte(0xFF);
    WriteWord(static_cast<uint16_t>(n));
  } else {
    WriteByte(0xFF);
    WriteWord(0xFFFF);
    WriteDword(static_cast<uint32_t>(n));
  }
  m_pOut->append(text.data(), n);
}

void Archive::WriteObject(const Serializable* obj) {
  if (!obj) {
    WriteNullRecord();
    return;
  }
  // Counts the object before its body, so objects nested in it take higher indices, just as
  // BeginObject counts them.
  BeginWritingObject(obj->GetArchiveClass());
  // Writing never changes the object; the shared signature serves both ways.
  const_cast<Serializable*>(obj)->Serialize(*this);
}

void Archive::WriteNullRecord() { WriteWord(kNullTag); }

void Archive::BeginWritingObject(const ArchiveClass& cls) {
  const ClassSlot* slot = nullptr;
  for (const ClassSlot& s : m_classes)
    if (s.cls == &cls) slot = &s;
  if (slot) {
    // Index 0x7FFE still fits, as 0xFFFE. 0x7FFF would give 0xFFFF, the new-class tag, so larger
    // indices take the long form.
    if (slot->index < kBigObjectTag) {
      WriteWord(static_cast<uint16_t>(kClassTag | slot->index));
    } else {
      WriteWord(kBigObjectTag);
      WriteDword(kBigClassTag | slot->index);
    }
  } else {
    const size_t len = std::strlen(cls.name);
    WriteWord(kNewClassTag);
    WriteWord(cls.schema);
    WriteWord(static_cast<uint16_t>(len));
    m_pOut->append(cls.name, len);
    // The first object written gives its class index 1 and itself 2. A second object of that class
    // writes 0x8001 and takes 3.
    m_classes.push_back({&cls, m_nNextIndex++});
  }
  ++m_nNextIndex;  // the object itself
}

// ---------------------------------------------------------------- reading

size_t Archive::ReadStringLength(bool allowWide, bool* wide) {
  uint8_t b = ReadByte();
  if (b < 0xFF) return b;
  uint16_t w = ReadWord();
  if (w == 0xFFFF) return ReadDword();
  if (w == 0xFFFE) {
    // Set on the second round, after one UTF-16 mark, so the recursion goes one level deep at
    // most.
    if (!allowWide) Fail("ファイルの文字列の長さが正しくありません。");
    *wide = true;
    return ReadStringLength(false, wide);
  }
  return w;
}

std::string Archive::ReadString() {
  bool wide = false;
  size_t n = ReadStringLength(true, &wide);
  if (wide) {
    // Here n counts 16-bit units. Halving the bytes left, rather than doubling n, keeps the test
    // from overflowing.
    if (n > BytesLeft() / 2) FailEndOfFile();
    Claim(n * 2);
    std::string_view raw(m_p, n * 2);
    m_p += n * 2;
    return Utf16LeToSjis(raw);
  }
  // Checked before the claim and the copy, so a false length ends as a cut-off file and allocates
  // nothing.
  Need(n);
  Claim(n);
  std::string s(m_p, n);
  m_p += n;
  return s;
}

const ArchiveClass* Archive::ClassAtIndex(uint32_t index) const {
  // An index that went to an object matches no slot and gives nullptr.
  for (const ClassSlot& s : m_classes)
    if (s.index == index) return s.cls;
  return nullptr;
}

const ArchiveClass* Archive::ReadClassRecord() {
  uint16_t schema = ReadWord();
  uint16_t len = ReadWord();
  if (len > kMaxClassNameLength)
    Fail("ファイルに不正なクラス名（64文字以上）があります。");
  Need(len);
  std::string name(m_p, len);
  m_p += len;
  const ArchiveClass* cls = FindArchiveClass(name);
  if (!cls) Fail("ファイルに未知のクラス \"" + SjisToUtf8(name) + "\" があります。");
  if (cls->schema != schema)
    Fail("クラス \"" + name + "\" のスキーマ番号が違います。");
  // The class takes its index before BeginObject counts the object, as in BeginWritingObject.
  m_classes.push_back({cls, m_nNextIndex++});
  return cls;
}

std::unique_ptr<Serializable> Archive::ReadObject(const ArchiveClass& expected) {
  if (!BeginObject(expected)) return nullptr;
  // Needs a class with a create function. The pointer owns the object already, so it is freed if
  // Serialize throws.
  std::unique_ptr<Serializable> obj(expected.create());
  obj->Serialize(*this);
  --m_nDepth;
  return obj;
}

bool Archive::BeginObject(const ArchiveClass& expected) {
  uint16_t tag = ReadWord();
  if (tag == kNullTag) return false;

  const ArchiveClass* cls = nullptr;
  if (tag == kNewClassTag) {
    cls = ReadClassRecord();
  } else {
    uint32_t classIndex;
    bool isClass;
    if (tag == kBigObjectTag) {
      uint32_t big = ReadDword();
      isClass = (big & kBigClassTag) != 0;
      classIndex = big & ~kBigClassTag;
    } else {
      // 0x8003 names class 3, while 0x0003 would be a reference to object 3.
      isClass = (tag & kClassTag) != 0;
      classIndex = tag & ~kClassTag;
    }
    if (!isClass) {
      // A reference to an object read before. Every object of a score has
      // exactly one owner, so a shared object cannot be taken over; an index
      // that was never handed out is plain corruption.
      if (classIndex == 0 || classIndex >= m_nNextIndex)
        Fail("ファイルに存在しないオブジェクトへの参照があります。");
      if (ClassAtIndex(classIndex))
        Fail("ファイルにクラスを指すオブジェクト参照があります。");
      Fail("ファイルに共有オブジェクトへの参照があります（この形式には対応していません）。");
    }
    cls = ClassAtIndex(classIndex);
    if (!cls) Fail("ファイルに存在しないクラスへの参照があります。");
  }
  // Both point to class records, so only the very same class passes; a derived one is refused.
  if (cls != &expected)
    Fail(std::string("ファイルのこの位置には ") + expected.name + " が必要ですが、" + cls->name +
         " がありました。");
  // Nested bodies are read by recursion, so this bounds the stack: with 2048 levels open, the next
  // object is refused.
  if (m_nDepth >= kMaxObjectDepth)
    Fail("ファイルのオブジェクトの入れ子が深すぎます。");

  // The object, its place in its owner's list and the allocator's share.
  Claim((cls->footprint ? cls->footprint : 64) + 24);
  ++m_nNextIndex;
  ++m_nDepth;
  return true;
}

}  // namespace partiva
