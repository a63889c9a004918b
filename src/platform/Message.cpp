/*
 * Passes a message to the installed handler, or to standard error when none is set.
 */
#include "platform/Message.h"

#include <cstdio>
#include <mutex>

namespace partiva {
namespace {

std::mutex g_lock;
MessageHandler g_handler;

void WriteToStderr(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void ShowMessage(const std::string& utf8Text) {
  MessageHandler handler;
  {
    // Copying under the lock and calling after it lets a handler call ShowMessage or
    // SetMessageHandler itself without deadlock.
    std::lock_guard<std::mutex> g(g_lock);
    handler = g_handler;
  }
  if (handler)
    handler(utf8Text);
  else
    WriteToStderr(utf8Text);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> g(g_lock);
  MessageHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace partiva
