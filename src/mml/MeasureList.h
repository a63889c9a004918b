#pragma once
// The ordered measure texts of one finger, as the finger encoder builds them
// and the generation driver lays them out. All texts live in one buffer; an
// entry is a range of it, so a finger of thousands of measures costs two
// allocations instead of one per measure.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace partiva::mml {

class MeasureList {
 public:
  size_t size() const { return m_ends.size() - m_first; }
  bool empty() const { return size() == 0; }

  std::string_view operator[](size_t i) const {
    const size_t k = m_first + i;
    const size_t begin = k == 0 ? 0 : m_ends[k - 1];
    return std::string_view(m_text).substr(begin, m_ends[k] - begin);
  }

  void clear() {
    m_text.clear();
    m_ends.clear();
    m_first = 0;
  }

  // The text of the entry being built is everything appended to this buffer
  // since the last CloseEntry.
  std::string& OpenText() { return m_text; }
  // Ends the entry being built (possibly empty) and starts the next one.
  void CloseEntry() { m_ends.push_back(m_text.size()); }
  // Drops the first entry.
  void RemoveFirst() {
    if (!empty()) ++m_first;
  }

  void push_back(std::string_view text) {
    m_text.append(text);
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
  std::string m_text;
  std::vector<size_t> m_ends;  // end offset of every entry closed so far
  size_t m_first = 0;          // entries before this one were removed
};

}  // namespace partiva::mml
