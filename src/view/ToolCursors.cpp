/*
 * Loads the tool pointers by resource id from images built into the program, falling back to the
 * arrow when an image cannot be loaded.
 */
#include "view/ToolCursors.h"

#include <QFile>
#include <QPixmap>
#include <QString>

#include <mutex>

// Stays outside the namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void InitCursorResources() { Q_INIT_RESOURCE(view_cursors); }

namespace {

QString CursorPath(int nResourceId) {
  static std::once_flag once;
  std::call_once(once, InitCursorResources);
  return QStringLiteral(":/cursors/cursor_%1.png").arg(nResourceId);
}

}  // namespace

bool HasToolCursor(int nResourceId) { return QFile::exists(CursorPath(nResourceId)); }

QCursor LoadToolCursor(int nResourceId) {
  QPixmap pixmap(CursorPath(nResourceId));
  if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
  // Every pointer has its hot spot at the arrow's tip.
  return QCursor(pixmap, 0, 0);
}
