/*
 * Keeps one process-wide ViewHost, built on first use; each status text is stored before its
 * handler is tried, so it can be read back even when no handler is set.
 */
#include "view/ViewHost.h"

#include "model/MusicDataObject.h"

namespace partiva {

ViewHost& GetViewHost() {
  static ViewHost host;
  return host;
}

void ShowStatusError(const QString& text) {
  ViewHost& h = GetViewHost();
  h.lastStatusError = text;
  if (h.showStatusError) h.showStatusError(text);
}

void SetCursorStatusText(const QString& text) {
  ViewHost& h = GetViewHost();
  h.lastCursorText = text;
  if (h.setCursorText) h.setCursorText(text);
}

// Without a set buffer, all callers share this one static vector.
std::vector<std::unique_ptr<CMusicDataObject>>& GetCopyBuffer() {
  static std::vector<std::unique_ptr<CMusicDataObject>> fallback;
  ViewHost& h = GetViewHost();
  return h.copyBuffer ? *h.copyBuffer : fallback;
}

}  // namespace partiva
