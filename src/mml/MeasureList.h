#pragma once
// The ordered measure texts of one finger, as the finger encoder builds them
// and the generation driver lays them out. All texts live in one buffer and
// an entry is a range of it, so a finger of thousands of measures costs a few
// allocations instead of one per measure. The encoder writes straight into
// the buffer: Reserve room, write, Commit. Every entry may be read in whole
// blocks of kReadSlack bytes: the buffer always holds that many readable
// bytes past its end.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace partiva::mml {

class MeasureList {
 public:
  static constexpr size_t kReadSlack = 16;

  size_t size() const { return m_ends.size() - m_first; }
  bool empty() const { return size() == 0; }

  std::string_view operator[](size_t i) const {
    const size_t k = m_first + i;
    const size_t begin = k == 0 ? 0 : m_ends[k - 1];
    return std::string_view(m_pText.get() + begin, m_ends[k] - begin);
  }

  // Bytes of entries `i0` to `i1` - 1 together (i0 < i1 <= size()).
  size_t RangeBytes(size_t i0, size_t i1) const {
    const size_t k0 = m_first + i0;
    return m_ends[m_first + i1 - 1] - (k0 == 0 ? 0 : m_ends[k0 - 1]);
  }

  void clear() {
    m_nSize = 0;
    m_ends.clear();
    m_first = 0;
  }

  // --- building: the entry being built is everything written since the
  // last CloseEntry ---

  // Makes room for `n` bytes of text in all, without writing any.
  void ReserveText(size_t n) {
    if (n > m_nSize) Reserve(n - m_nSize);
  }
  // Makes room for `n` entries in all.
  void ReserveEntries(size_t n) { m_ends.reserve(n); }
  // Room for `n` more bytes; returns where they go.
  char* Reserve(size_t n) {
    if (m_nCapacity - m_nSize < n) Grow(n);
    return m_pText.get() + m_nSize;
  }
  // End of the room the last Reserve made (at least the bytes it asked for).
  const char* CapacityEnd() const { return m_pText.get() + m_nCapacity; }
  // The bytes from the last Reserve up to `pEnd` are written.
  void Commit(const char* pEnd) { m_nSize = static_cast<size_t>(pEnd - m_pText.get()); }
  void Append(char c) { *Reserve(1) = c, ++m_nSize; }
  void Append(std::string_view text) {
    std::memcpy(Reserve(text.size()), text.data(), text.size());
    m_nSize += text.size();
  }
  // Ends the entry being built (possibly empty) and starts the next one.
  void CloseEntry() { m_ends.push_back(m_nSize); }
  // Drops the first entry.
  void RemoveFirst() {
    if (!empty()) ++m_first;
  }

  void push_back(std::string_view text) {
    Append(text);
    CloseEntry();
  }

  // Total bytes of the entries.
  size_t TextBytes() const {
    if (empty()) return 0;
    const size_t begin = m_first == 0 ? 0 : m_ends[m_first - 1];
    return m_ends.back() - begin;
  }

  std::vector<std::string> ToStrings() const {
    std::vector<std::string> v;
    v.reserve(size());
    for (size_t i = 0; i < size(); ++i) v.emplace_back((*this)[i]);
    return v;
  }

 private:
  void Grow(size_t n) {
    size_t cap = m_nCapacity * 2;
    if (cap - m_nSize < n) cap = m_nSize + n;
    // Bytes past the written text are only ever copied along with it and
    // then overwritten or cut off; the slack is cleared all the same.
    std::unique_ptr<char[]> p(new char[cap + kReadSlack]);
    std::memset(p.get() + cap, 0, kReadSlack);
    if (m_nSize) std::memcpy(p.get(), m_pText.get(), m_nSize);
    m_pText = std::move(p);
    m_nCapacity = cap;
  }

  std::unique_ptr<char[]> m_pText;
  size_t m_nSize = 0;
  size_t m_nCapacity = 0;
  std::vector<size_t> m_ends;  // end offset of every entry closed so far
  size_t m_first = 0;          // entries before this one were removed
};

}  // namespace partiva::mml
