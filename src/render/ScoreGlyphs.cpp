/*
 * Decodes a glyph image from the embedded resources on each call and hands the caller a surface to
 * own; only the resource registration is shared.
 */
#include "render/ScoreGlyphs.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <mutex>

static void InitGlyphResources() { Q_INIT_RESOURCE(score_glyphs); }

std::unique_ptr<partiva::Surface> LoadGlyphSurface(int nBitmapId) {
  static std::once_flag once;
  std::call_once(once, InitGlyphResources);
  QImage img(QStringLiteral(":/glyphs/bitmap_%1.png").arg(nBitmapId));
  if (img.isNull()) return std::make_unique<partiva::Surface>(0, 0);
  return std::make_unique<partiva::Surface>(img);
}
