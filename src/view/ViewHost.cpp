#include "view/ViewHost.h"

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

}  // namespace partiva
