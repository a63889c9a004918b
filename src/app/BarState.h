#pragma once
// The saved docking state of the main window's toolbars, checked before it
// is handed to Qt: a state from the settings file may be damaged or made up
// (a count of two thousand million lines keeps Qt's reader busy for ever),
// and only one that has exactly the shape the main window writes is used.
#include <QByteArray>
#include <QStringList>

// True when `state` is what QMainWindow::saveState(`version`) writes for a
// window without dock widgets whose toolbars are named `toolBars`: every
// count within what those toolbars can make, every name one of them (once),
// no byte missing and none left over.
bool IsSoundBarState(const QByteArray& state, int version, const QStringList& toolBars);
