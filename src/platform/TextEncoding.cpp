#include "platform/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>

namespace partiva {
namespace {

// One iconv conversion. `onInvalid` decides what to do with an input sequence
// that cannot be converted: return false (strict), or emit a replacement and
// skip `skip` input bytes.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
    if (m_cd == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "partiva: iconv cannot convert %s to %s\n", from, to);
      std::abort();
    }
  }
  ~Converter() { iconv_close(m_cd); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; on an invalid or unconvertible sequence either fails
  // (replacement empty) or appends `replacement` and skips `skip` bytes.
  bool Run(std::string_view in, std::string& out, std::string_view replacement, size_t skip) {
    out.clear();
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    bool clean = true;
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ (bad or unconvertible sequence) or EINVAL (truncated at end).
      clean = false;
      if (replacement.empty()) return false;
      out += replacement;
      size_t n = std::min(skip, srcLeft);
      src += n;
      srcLeft -= n;
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    return clean;
  }

 private:
  iconv_t m_cd;
};

// iconv descriptors are not thread-safe; conversions are short, so one lock
// per direction is enough.
struct Direction {
  std::mutex lock;
  Converter conv;
  Direction(const char* to, const char* from) : conv(to, from) {}
};

Direction& ToSjis() {
  static Direction d("CP932", "UTF-8");
  return d;
}
Direction& FromSjis() {
  static Direction d("UTF-8", "CP932");
  return d;
}
Direction& FromUtf16() {
  static Direction d("CP932", "UTF-16LE");
  return d;
}

// Length in bytes of the UTF-8 sequence starting with `lead` (1 for a stray byte).
size_t Utf8SeqLen(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

bool Utf8ToSjis(std::string_view utf8, std::string& out) {
  Direction& d = ToSjis();
  std::lock_guard<std::mutex> g(d.lock);
  return d.conv.Run(utf8, out, {}, 0);
}

std::string SjisToUtf8(std::string_view sjis, bool* ok) {
  Direction& d = FromSjis();
  std::string out;
  bool clean;
  {
    std::lock_guard<std::mutex> g(d.lock);
    clean = d.conv.Run(sjis, out, "\xEF\xBF\xBD", 1);
  }
  if (ok) *ok = clean;
  return out;
}

std::string Utf16LeToSjis(std::string_view utf16le) {
  Direction& d = FromUtf16();
  std::string out;
  std::lock_guard<std::mutex> g(d.lock);
  d.conv.Run(utf16le, out, "?", 2);
  return out;
}

std::string Sjis(std::string_view utf8Literal) {
  std::string out;
  if (!Utf8ToSjis(utf8Literal, out)) {
    std::fprintf(stderr, "partiva: literal not representable in CP932: %.*s\n",
                 static_cast<int>(utf8Literal.size()), utf8Literal.data());
    std::abort();
  }
  return out;
}

std::string FirstUnconvertibleChar(std::string_view utf8) {
  std::string scratch;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = std::min(Utf8SeqLen(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string_view ch = utf8.substr(i, n);
    if (!Utf8ToSjis(ch, scratch)) return std::string(ch);
    i += n;
  }
  return {};
}

}  // namespace partiva
