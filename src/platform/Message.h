#pragma once
// The one way the window-free code tells the user something and waits for OK.
// The editor installs a message-box handler, tests a recorder, the command-line
// tool writes to stderr (the default).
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
