/*
 * Loads the program's pictures from the compiled-in Qt resources under :/app/ and hands them out
 * as icons and pixmaps. Every lookup goes through Load, which registers the resources first, and a
 * missing picture yields an empty result or a count of 0. Toolbar buttons are cut from horizontal
 * strips.
 */
#include "app/AppImages.h"

#include <QBitmap>
#include <QImage>

#include "CommandTable.h"

// Stays outside any namespace because Q_INIT_RESOURCE declares an external function and would not
// link from inside one.
static void InitAppResources() { Q_INIT_RESOURCE(app_images); }

namespace app_images {
namespace {

QImage Load(const QString& name) {
  // The static's initialiser runs only on the first call, so registration happens once, before any
  // image is read.
  static bool once = (InitAppResources(), true);
  (void)once;
  return QImage(":/app/" + name);
}

// Makes magenta pixels transparent; converting first guarantees 32 bits per pixel for the QRgb
// cast.
QPixmap Masked(const QImage& image) {
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
  }
  return QPixmap::fromImage(argb);
}

QIcon IconFrom(const QString& base) {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QImage img = Load(QString("%1_%2.png").arg(base).arg(size));
    if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
  }
  return icon;
}

}  // namespace

QIcon ProgramIcon() { return IconFrom("icon_128"); }
QIcon DocumentIcon() { return IconFrom("icon_129"); }
QPixmap LogoBitmap() { return QPixmap::fromImage(Load("bitmap_173.png")); }

int ToolbarImageCount(unsigned resource) {
  QImage strip = Load(QString("toolbar_%1.png").arg(resource));
  return strip.isNull() ? 0 : strip.width() / partiva::commands::kToolbarImageWidth;
}

QIcon ToolbarImage(unsigned resource, int index) {
  QImage strip = Load(QString("toolbar_%1.png").arg(resource));
  const int w = partiva::commands::kToolbarImageWidth;
  const int h = partiva::commands::kToolbarImageHeight;
  // Cell index ends at (index + 1) * w, so index 2 needs a strip at least three cells wide.
  if (strip.isNull() || (index + 1) * w > strip.width()) return QIcon();
  QIcon icon(Masked(strip.copy(index * w, 0, w, h)));
  // The same image drawn at twice the size, for screens of twice the density.
  QImage large = Load(QString("toolbar_%1@2x.png").arg(resource));
  if (!large.isNull() && (index + 1) * 2 * w <= large.width())
    icon.addPixmap(Masked(large.copy(index * 2 * w, 0, 2 * w, 2 * h)));
  return icon;
}

}  // namespace app_images
