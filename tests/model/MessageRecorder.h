#pragma once
// Records every message the code under test shows instead of printing it.
#include <string>
#include <vector>

#include "platform/Message.h"

class MessageRecorder {
 public:
  MessageRecorder() : m_scope([this](const std::string& t) { messages.push_back(t); }) {}
  std::vector<std::string> messages;

 private:
  partiva::ScopedMessageHandler m_scope;
};
