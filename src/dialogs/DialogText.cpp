/*
 * Converts score texts between Shift-JIS and Qt strings, refusing typed text that Shift-JIS cannot
 * hold.
 */
#include "dialogs/DialogText.h"

#include <QWidget>

#include "platform/Message.h"
#include "platform/TextEncoding.h"

namespace partiva {

QString SjisToQString(const std::string& sjis) { return QString::fromStdString(SjisToUtf8(sjis)); }

bool QStringToSjisChecked(const QString& text, QWidget* control, std::string& out) {
  const std::string utf8 = text.toStdString();
  std::string sjis;
  // Conversion goes to a local string, so `out` changes on success alone.
  if (Utf8ToSjis(utf8, sjis)) {
    out = std::move(sjis);
    return true;
  }
  std::string bad = FirstUnconvertibleChar(utf8);
  ShowMessage("文字「" + bad + "」は楽譜に保存できない文字です。別の文字に置き換えてください。");
  if (control) control->setFocus();
  return false;
}

}  // namespace partiva
