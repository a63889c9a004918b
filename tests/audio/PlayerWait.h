#pragma once
// Waiting for the built-in player in real-time tests.
#include <chrono>
#include <thread>

#include "audio/Player.h"

namespace audiotest {

// Polls the player's status until `pred` holds or `timeout` passes.
template <typename Pred>
partiva::audio::Player::Status WaitFor(const partiva::audio::Player& player, Pred pred,
                                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  partiva::audio::Player::Status s = player.GetStatus();
  while (!pred(s) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s = player.GetStatus();
  }
  return s;
}

}  // namespace audiotest
