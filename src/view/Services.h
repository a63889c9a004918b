#pragma once
// What one run of the editor shares among its parts, made once (by main, or
// by a test for itself) and handed to the application, its main frame, the
// documents' host and every score view, which hands its editor its share:
// the message box, the status line's two texts, the program's one copy
// buffer and the settings the views read.
#include <functional>
#include <string>

#include "edit/ScoreEditor.h"
#include "platform/Message.h"
#include "view/ViewSettings.h"

namespace partiva {

class Services {
 public:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Tells the user something and waits for OK, UTF-8 (main shows a message
  // box). Without one, the installed message handler (partiva::ShowMessage)
  // shows it, as it does for the window-free libraries.
  std::function<void(const std::string&)> showMessage;
  void ShowMessage(const std::string& text) {
    if (showMessage)
      showMessage(text);
    else
      partiva::ShowMessage(text);
  }

  // The status line, UTF-8: a refused edit (pane 0, with the error beep) and
  // the cursor's description (pane 1). The main frame fills both in while it
  // lives; without them the texts are only remembered.
  std::function<void(const std::string&)> showStatusError;
  std::function<void(const std::string&)> setCursorText;
  void ShowStatusError(const std::string& text) {
    lastStatusError = text;
    if (showStatusError) showStatusError(text);
  }
  void SetCursorText(const std::string& text) {
    lastCursorText = text;
    if (setCursorText) setCursorText(text);
  }
  // The last texts sent, whoever received them.
  std::string lastStatusError;
  std::string lastCursorText;
  // The zoom of the active score window ("100%"), in a pane of its own.
  std::function<void(const std::string&)> showZoom;
  std::string lastZoomText;
  void ShowZoom(const std::string& text) {
    lastZoomText = text;
    if (showZoom) showZoom(text);
  }

  // Objects copied from any score, pasted into any score (their copies are
  // the shared arena's).
  CopyBuffer copyBuffer;

  // Filled in from the INI settings at start and whenever the options
  // change; the views and their renderers read it at every scroll and redraw.
  ViewSettings viewSettings;
  // The entry settings every editor reads ("AdvanceCursor", "AutoBars").
  EditorSettings editorSettings;

  // A note an editor gave to be heard (audition); the program decides
  // whether and how it sounds. Without one nothing sounds.
  std::function<void(const SoundedNote&)> soundNote;
  void SoundNote(const SoundedNote& note) {
    if (soundNote) soundNote(note);
  }

  // An editor's share: the status texts and the copy buffer.
  EditorServices ForEditor() {
    EditorServices s;
    s.showMessage = [this](const std::string& text) { ShowMessage(text); };
    s.showStatusError = [this](const std::string& text) { ShowStatusError(text); };
    s.setCursorText = [this](const std::string& text) { SetCursorText(text); };
    s.copyBuffer = &copyBuffer;
    s.settings = &editorSettings;
    return s;
  }
};

}  // namespace partiva
