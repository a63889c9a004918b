#pragma once
// How the window-free code tells the user something and waits for OK when it
// has no message sink of its own. The editor installs a message-box handler,
// tests a recorder, the command-line tool writes to stderr (the default).
// Code that does have a sink uses it: a document reports its reading and
// writing through the sink it was given (DocumentBase::SetMessageSink), the
// application, its main frame and the documents' template through the
// program's services, a score editor through its own services. The handler
// stays one per process for the rest, which is handed no sink: internal
// errors of attribute lists and fingers (they belong to no one that could
// carry one), the player-file generation and its dialogs (also from the
// generation worker's thread), the property dialogs, the text-editor start,
// and the window side's commands run as free functions (exports, imports,
// playback, help), whose messages go where the services' go.
#include <functional>
#include <string>

namespace partiva {

using MessageHandler = std::function<void(const std::string& utf8Text)>;

// Shows `utf8Text` to the user through the installed handler.
void ShowMessage(const std::string& utf8Text);

// Installs `handler` (an empty one restores the stderr default) and returns
// the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

// Installs a handler for the lifetime of the object, then restores the old one.
class ScopedMessageHandler {
 public:
  explicit ScopedMessageHandler(MessageHandler handler)
      : m_previous(SetMessageHandler(std::move(handler))) {}
  ~ScopedMessageHandler() { SetMessageHandler(std::move(m_previous)); }
  ScopedMessageHandler(const ScopedMessageHandler&) = delete;
  ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

 private:
  MessageHandler m_previous;
};

}  // namespace partiva
