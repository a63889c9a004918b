/*
 * Pulls the one score document out of a zip archive held in memory, using zlib only for inflating.
 * ReadMxlScore first lists the entries from the central directory, then unpacks
 * META-INF/container.xml to learn the path of the score, and last unpacks the entry at that path.
 * Extract serves both unpackings, each with its own size limit. Nothing is kept between calls, and
 * a failure returns false with a message in the caller's error string.
 */
#include "import/MxlContainer.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "import/MusicXmlDom.h"

namespace partiva::import {
namespace {

// Little-endian, as zip stores its numbers. There is no bounds check here, so callers first make
// sure that the bytes lie inside the view.
uint32_t U16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Sizes and offset are widened to 64 bits so that sums such as localHeader + 30 cannot wrap.
struct Entry {
  std::string name;
  uint32_t method = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t localHeader = 0;
  uint32_t flags = 0;
};

// On failure, entries may already hold those read before the broken one.
bool ReadDirectory(std::string_view b, std::vector<Entry>& entries, std::string& error) {
  // The end-of-central-directory record: within the last 64 KiB + 22 bytes.
  if (b.size() < 22) {
    error = "the compressed file is too short to be a zip archive";
    return false;
  }
  size_t eocd = std::string_view::npos;
  // 65557 is the 22-byte record plus the longest archive comment, 65535 bytes.
  const size_t lowest = b.size() > 65557 ? b.size() - 65557 : 0;
  // Runs backwards so that the record nearest the end wins. The decrement happens in the test: for
  // a file of 22 bytes, i starts at 1 and the body sees 0.
  for (size_t i = b.size() - 22 + 1; i-- > lowest;) {
    if (U32(b, i) == 0x06054b50u) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string_view::npos) {
    error = "damaged zip archive: no central directory";
    return false;
  }
  const uint32_t count = U16(b, eocd + 10);
  const uint64_t dirSize = U32(b, eocd + 12);
  const uint64_t dirOffset = U32(b, eocd + 16);
  // These all-ones values mark fields whose real value stands in a zip64 record.
  if (count == 0xFFFF || dirOffset == 0xFFFFFFFFu) {
    error = "zip64 archives are not read";
    return false;
  }
  // The offset is tested first, so the subtraction cannot wrap below zero.
  if (dirOffset > b.size() || dirSize > b.size() - dirOffset) {
    error = "damaged zip archive: the central directory lies outside the file";
    return false;
  }
  size_t p = static_cast<size_t>(dirOffset);
  const size_t end = static_cast<size_t>(dirOffset + dirSize);
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 46 > end || U32(b, p) != 0x02014b50u) {
      error = "damaged zip archive: a broken directory entry";
      return false;
    }
    Entry e;
    e.flags = U16(b, p + 8);
    e.method = U16(b, p + 10);
    e.compressed = U32(b, p + 20);
    e.size = U32(b, p + 24);
    const size_t nameLen = U16(b, p + 28), extraLen = U16(b, p + 30), commentLen = U16(b, p + 32);
    e.localHeader = U32(b, p + 42);
    if (p + 46 + nameLen + extraLen + commentLen > end) {
      error = "damaged zip archive: a directory entry runs past the directory";
      return false;
    }
    e.name.assign(b.substr(p + 46, nameLen));
    entries.push_back(std::move(e));
    p += 46 + nameLen + extraLen + commentLen;
  }
  return true;
}

// Refusals before the data is unpacked leave out untouched; a failed inflation empties it.
bool Extract(std::string_view b, const Entry& e, size_t maxBytes, std::string& out, std::string& error) {
  if (e.flags & 1u) {
    error = "\"" + e.name + "\" in the archive is encrypted";
    return false;
  }
  if (e.localHeader + 30 > b.size() || U32(b, static_cast<size_t>(e.localHeader)) != 0x04034b50u) {
    error = "damaged zip archive: a broken local header";
    return false;
  }
  const size_t lh = static_cast<size_t>(e.localHeader);
  // The name and extra lengths are read again from the local header, since its extra field may
  // differ from the directory's. With the header at 0, a name of 8 and no extra, the data starts
  // at 38.
  const uint64_t dataAt = uint64_t{lh} + 30 + U16(b, lh + 26) + U16(b, lh + 28);
  if (dataAt > b.size() || e.compressed > b.size() - dataAt) {
    error = "damaged zip archive: \"" + e.name + "\" runs past the end of the file";
    return false;
  }
  const std::string_view data = b.substr(static_cast<size_t>(dataAt), static_cast<size_t>(e.compressed));
  if (e.size > maxBytes) {
    error = "\"" + e.name + "\" would unpack to " + std::to_string(e.size) + " bytes, more than the " +
            std::to_string(maxBytes) + " read";
    return false;
  }
  out.clear();
  if (e.method == 0) {
    out.assign(data);
    return true;
  }
  if (e.method != 8) {
    error = "\"" + e.name + "\" is compressed with a method that is not read (only stored and deflated)";
    return false;
  }
  z_stream z{};
  // Negative window bits select raw deflate, as zip entries carry no zlib header or checksum.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    error = "cannot start inflating";
    return false;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  // The declared size is only a first guess: 100 gives a buffer of 4096, which doubles to 8192 if
  // the data proves longer, up to maxBytes.
  out.resize(std::min<size_t>(std::max<size_t>(e.size, 4096), maxBytes));
  int rc = Z_OK;
  while (true) {
    if (z.total_out >= out.size()) {
      if (out.size() >= maxBytes) {
        inflateEnd(&z);
        out.clear();
        error = "\"" + e.name + "\" unpacks to more than " + std::to_string(maxBytes) + " bytes (refused)";
        return false;
      }
      out.resize(std::min<size_t>(out.size() * 2, maxBytes));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
    // avail_out is narrower than size_t on 64-bit platforms, so one call gets at most 1 GiB and
    // the loop offers the rest.
    z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - z.total_out, 1u << 30));
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // A buffer error with no output room left just means another round. With room left, the input
    // has run out before the stream's end, and stopping here keeps truncated data from looping
    // forever.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
      inflateEnd(&z);
      out.clear();
      error = "damaged zip archive: \"" + e.name + "\" cannot be inflated";
      return false;
    }
  }
  // Cuts the buffer to the bytes really produced, whatever size the directory declared.
  out.resize(z.total_out);
  inflateEnd(&z);
  return true;
}

}  // namespace

// Tests for a local file header, so an archive without entries, which starts with its end record,
// gives false.
bool LooksLikeZip(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4); }

bool ReadMxlScore(std::string_view bytes, size_t maxBytes, std::string& score, std::string& error) {
  std::vector<Entry> entries;
  if (!ReadDirectory(bytes, entries, error)) return false;
  std::string rootPath;
  for (const Entry& e : entries) {
    if (e.name != "META-INF/container.xml") continue;
    std::string container;
    // The container gets its own limit of 1 MiB, apart from maxBytes.
    if (!Extract(bytes, e, 1u << 20, container, error)) return false;
    xml::Document doc;
    if (!doc.Parse(container, error)) {
      error = "META-INF/container.xml: " + error;
      return false;
    }
    const uint32_t rootfiles = doc.Child(doc.Root(), "rootfiles");
    // Node 0 means none, so a missing rootfiles element skips the loop and leaves the path empty
    // for the fallback below.
    for (uint32_t r = rootfiles ? doc.First(rootfiles) : 0; r != 0; r = doc.Next(r)) {
      if (doc.Name(r) != "rootfile") continue;
      const std::string type = doc.AttrOr(r, "media-type");
      // A rootfile without a media type is accepted; the first accepted one with a path is taken.
      if (!type.empty() && type != "application/vnd.recordare.musicxml+xml" && type.find("musicxml") == std::string::npos)
        continue;
      rootPath = doc.AttrOr(r, "full-path");
      if (!rootPath.empty()) break;
    }
    break;
  }
  if (rootPath.empty()) {
    // No container file: the one score document at the top of the archive.
    for (const Entry& e : entries) {
      if (e.name.find('/') != std::string::npos) continue;
      const size_t dot = e.name.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : e.name.substr(dot);
      if (ext == ".xml" || ext == ".musicxml") {
        rootPath = e.name;
        break;
      }
    }
  }
  if (rootPath.empty()) {
    error = "the compressed file names no score (META-INF/container.xml is missing or empty)";
    return false;
  }
  // Names must match exactly, including case, and the first match decides the result.
  for (const Entry& e : entries)
    if (e.name == rootPath) return Extract(bytes, e, maxBytes, score, error);
  error = "the score \"" + rootPath + "\" named by META-INF/container.xml is not in the archive";
  return false;
}

}  // namespace partiva::import
