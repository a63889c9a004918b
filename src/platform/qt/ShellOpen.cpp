/*
 * Passes addresses to the installed opener, or to the desktop when there is none; local files go
 * the same way.
 */
#include "platform/qt/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace partiva {
namespace {
UrlOpener g_opener;
}

bool OpenUrl(const std::string& url) {
  if (g_opener) {
    UrlOpener opener = g_opener;
    return opener(url);
  }
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool OpenLocalFile(const std::string& path) {
  return OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString());
}

UrlOpener SetUrlOpener(UrlOpener opener) {
  UrlOpener previous = std::move(g_opener);
  g_opener = std::move(opener);
  return previous;
}

}  // namespace partiva
