#pragma once
// The frame every property sheet shares: its pages on tabs, and below them
// the buttons OK (object name "1", the default) and キャンセル ("2") that end
// the dialog with accept() and reject().
class QDialog;
class QTabWidget;

namespace partiva {

// Lays out `dialog` as a sheet and returns its tab widget.
QTabWidget* BuildSheetFrame(QDialog& dialog);

}  // namespace partiva
