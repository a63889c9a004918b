#pragma once
// Messages of the program (partiva::ShowMessage) as message boxes with an OK
// button, run through the modal-dialog hook.
void InstallMessageBoxHandler();
