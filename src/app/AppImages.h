#pragma once
// The shell's pictures, compiled in from resources/app: the program icons
// 128 and 129, the logo bitmap 173 and the toolbar strips 128, 219 and 227
// (16 x 15 images side by side, magenta RGB(255, 0, 255) transparent).
#include <QIcon>
#include <QPixmap>

namespace app_images {

QIcon ProgramIcon();    // icon 128
QIcon DocumentIcon();   // icon 129
QPixmap LogoBitmap();   // bitmap 173
// Image `index` of toolbar strip `resource` (also at twice the size for
// screens of twice the density); an empty icon when there is none.
QIcon ToolbarImage(unsigned resource, int index);
// The number of images in a toolbar strip.
int ToolbarImageCount(unsigned resource);

}  // namespace app_images
