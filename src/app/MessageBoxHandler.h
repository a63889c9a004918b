#pragma once
// Messages of the program (partiva::ShowMessage) as message boxes with an OK
// button, run through RunModalDialog.
#include <string>

void InstallMessageBoxHandler();
// The same message box for one text, from any thread (the program's
// services show their messages here).
void ShowMessageInBox(const std::string& utf8Text);
