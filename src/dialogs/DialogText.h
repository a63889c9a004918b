#pragma once
// Moving score texts (Shift-JIS bytes) in and out of dialog controls.
#include <QString>

#include <string>

class QWidget;

namespace partiva {

// A score text for display.
QString SjisToQString(const std::string& sjis);

// The text typed into `control` as Shift-JIS bytes. A character Shift-JIS
// cannot hold is refused: a message names it and the control gets the focus;
// the result is then false and `out` is left alone.
bool QStringToSjisChecked(const QString& text, QWidget* control, std::string& out);

}  // namespace partiva
