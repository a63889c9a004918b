#pragma once
// Opening a web address, a mail address or a local document with the
// system's default program. Tests install an opener that records the request.
#include <functional>
#include <string>

namespace partiva {

using UrlOpener = std::function<bool(const std::string& url)>;

// Opens `url` (a URL, "mailto:..." or "file://..."); false when the system
// reports that it could not.
bool OpenUrl(const std::string& url);
// A local file as a file:// URL.
bool OpenLocalFile(const std::string& path);

UrlOpener SetUrlOpener(UrlOpener opener);

class ScopedUrlOpener {
 public:
  explicit ScopedUrlOpener(UrlOpener opener) : m_previous(SetUrlOpener(std::move(opener))) {}
  ~ScopedUrlOpener() { SetUrlOpener(std::move(m_previous)); }
  ScopedUrlOpener(const ScopedUrlOpener&) = delete;
  ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

 private:
  UrlOpener m_previous;
};

}  // namespace partiva
