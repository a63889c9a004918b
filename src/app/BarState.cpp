/*
 * Walks a saved toolbar state byte by byte and decides whether Qt may be given it. IsSoundBarState
 * reads the header, then passes each marked part to ReadDocks or ReadToolBars; they share one
 * StateReader, whose position only moves forward. The values are compared and dropped, and the
 * first one out of place ends the check with false.
 */
#include "app/BarState.h"

#include <cstdint>
#include <set>

namespace {

// Reads the big-endian values of a saved state, refusing to read past its end.
class StateReader {
 public:
  explicit StateReader(const QByteArray& bytes) : m_bytes(bytes) {}
  bool U8(uint8_t& v) {
    if (m_at + 1 > m_bytes.size()) return false;
    v = static_cast<uint8_t>(m_bytes[m_at++]);
    return true;
  }
  bool U32(uint32_t& v) {
    if (m_at + 4 > m_bytes.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(m_bytes[m_at++]);
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  // A string as QDataStream writes it: a byte count, then UTF-16 (big-endian).
  bool String(QString& s, int maxChars) {
    uint32_t n = 0;
    if (!U32(n)) return false;
    // All bits set is how QDataStream marks a null string; no characters follow it.
    if (n == 0xFFFFFFFFu) {
      s.clear();
      return true;
    }
    // Checked before the resize, so a damaged count cannot ask for a huge buffer. With maxChars
    // 256 at most 512 bytes pass, and an odd count is refused because a UTF-16 unit takes two.
    if (n % 2 != 0 || n > static_cast<uint32_t>(maxChars) * 2 || m_at + static_cast<qsizetype>(n) > m_bytes.size())
      return false;
    s.resize(static_cast<qsizetype>(n / 2));
    for (qsizetype i = 0; i < s.size(); ++i) {
      s[i] = QChar(static_cast<char16_t>(static_cast<uint8_t>(m_bytes[m_at]) << 8 | static_cast<uint8_t>(m_bytes[m_at + 1])));
      m_at += 2;
    }
    return true;
  }
  bool AtEnd() const { return m_at == m_bytes.size(); }

 private:
  // Held by reference: the array must outlive the reader.
  const QByteArray& m_bytes;
  qsizetype m_at = 0;
};

constexpr uint32_t kVersionMarker = 0xFF;
constexpr uint8_t kDockWidgetMarker = 0xFD;
constexpr uint8_t kToolBarMarker = 0xFE;
constexpr uint8_t kToolBarMarkerEx = 0xFC;
constexpr int32_t kDockAreas = 4;  // left, right, top, bottom

bool IsDockArea(int32_t area) { return area == 1 || area == 2 || area == 4 || area == 8; }

// The dock part: no dock widgets, the central widget's size, the corners.
bool ReadDocks(StateReader& r) {
  int32_t docks = 0, w = 0, h = 0;
  // -1 is accepted because an invalid QSize holds it.
  if (!r.I32(docks) || docks != 0 || !r.I32(w) || !r.I32(h) || w < -1 || h < -1) return false;
  for (int i = 0; i < 4; ++i) {
    int32_t corner = 0;
    if (!r.I32(corner) || !IsDockArea(corner)) return false;
  }
  return true;
}

bool ReadToolBars(StateReader& r, bool ex, const QStringList& toolBars) {
  const int32_t most = static_cast<int32_t>(toolBars.size());
  int32_t lines = 0;
  if (!r.I32(lines) || lines < 0 || lines > most) return false;
  // Shared by all lines, so a toolbar named twice is refused even across areas.
  std::set<QString> seen;
  for (int32_t l = 0; l < lines; ++l) {
    int32_t area = 0, items = 0;
    // Here the area is an index from 0 to 3, not one of the bits 1, 2, 4 and 8 that the corners
    // use.
    if (!r.I32(area) || area < 0 || area >= kDockAreas || !r.I32(items) || items < 0 || items > most) return false;
    for (int32_t i = 0; i < items; ++i) {
      QString name;
      uint8_t shown = 0;
      int32_t pos = 0, size = 0;
      if (!r.String(name, 256) || !toolBars.contains(name) || !seen.insert(name).second) return false;
      if (!r.U8(shown) || shown > 1 || !r.I32(pos) || !r.I32(size)) return false;
      uint32_t geom0 = 0, geom1 = 0;
      if (ex && (!r.U32(geom0) || !r.U32(geom1))) return false;
    }
  }
  return true;
}

}  // namespace

bool IsSoundBarState(const QByteArray& state, int version, const QStringList& toolBars) {
  StateReader r(state);
  uint32_t marker = 0, v = 0;
  if (!r.U32(marker) || marker != kVersionMarker || !r.U32(v) || v != static_cast<uint32_t>(version)) return false;
  bool docks = false, bars = false;
  // Each part may come once: a second one fails its flag test and is refused like an unknown
  // marker.
  while (!r.AtEnd()) {
    uint8_t part = 0;
    if (!r.U8(part)) return false;
    if (part == kDockWidgetMarker && !docks) {
      if (!ReadDocks(r)) return false;
      docks = true;
    } else if ((part == kToolBarMarker || part == kToolBarMarkerEx) && !bars) {
      if (!ReadToolBars(r, part == kToolBarMarkerEx, toolBars)) return false;
      bars = true;
    } else {
      return false;
    }
  }
  // The dock part may be absent, the toolbar part may not.
  return bars;
}
