// The toolbar images at 1x and, for screens of twice the density, at 2x:
// the large form is drawn at its own resolution, not the small one enlarged.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "app/AppImages.h"

namespace {

TEST(AppImages, ToolbarImagesHaveTwiceAsLargeForms) {
  for (unsigned strip : {128u, 219u, 227u}) {
    const int n = app_images::ToolbarImageCount(strip);
    ASSERT_GT(n, 10) << strip;
    int drawnAnew = 0;
    for (int i = 0; i < n; ++i) {
      const QIcon icon = app_images::ToolbarImage(strip, i);
      const QImage small = icon.pixmap(QSize(16, 15), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage large = icon.pixmap(QSize(16, 15), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(small.size(), QSize(16, 15)) << strip << " " << i;
      ASSERT_EQ(large.size(), QSize(32, 30)) << strip << " " << i;
      // Transparent where the small form is, give or take the finer edge.
      int opaqueSmall = 0, opaqueLarge = 0;
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) opaqueSmall += qAlpha(small.pixel(x, y)) != 0;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 32; ++x) opaqueLarge += qAlpha(large.pixel(x, y)) != 0;
      EXPECT_NEAR(opaqueLarge, 4 * opaqueSmall, 2 * opaqueSmall + 8) << strip << " " << i;
      if (large != small.scaled(32, 30)) ++drawnAnew;
    }
    EXPECT_GT(drawnAnew, n / 2) << "strip " << strip << ": the 2x images are drawn, not enlarged";
  }
}

}  // namespace
