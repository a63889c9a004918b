#pragma once
// The mouse pointers of the score view's tools, by cursor resource id: 204
// selection, 229 eraser, 239/230/231/232/233/245 whole to 32nd note, 240/244/
// 241/242/243/246 whole to 32nd rest, 271 the clef toggle.
#include <QCursor>

// The pointer for `nResourceId`; the ordinary arrow for an id without one.
QCursor LoadToolCursor(int nResourceId);

// True when a pointer image exists for `nResourceId`.
bool HasToolCursor(int nResourceId);
