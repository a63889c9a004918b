#pragma once
// Numbered commands. Every menu item, toolbar button and accelerator sends a
// command id; the router asks each target in turn (score view, its document,
// the main frame, the application) and the first one that knows the id runs
// it. An id nobody knows is disabled. A target keeps its handlers and update
// rules side by side in one map.
#include <functional>
#include <map>

namespace partiva {

struct CommandState {
  bool enabled = true;
  bool checked = false;
  bool radio = false;  // checked shows as a radio mark instead of a tick
  bool checkable = false;  // carries a check mark place even while unchecked
};

class CommandTarget {
 public:
  using Handler = std::function<void(unsigned nID)>;
  using Updater = std::function<void(unsigned nID, CommandState& state)>;

  virtual ~CommandTarget() = default;

  // Runs command `nID` when this target knows it; false when it does not.
  virtual bool OnCommand(unsigned nID) {
    auto it = m_commands.find(nID);
    if (it == m_commands.end() || !it->second.handler) return false;
    it->second.handler(nID);
    return true;
  }

  // Fills in the state of `nID` when this target knows it; false otherwise.
  // Without an update rule a known command is enabled.
  virtual bool OnUpdateCommand(unsigned nID, CommandState& state) {
    auto it = m_commands.find(nID);
    if (it == m_commands.end()) return false;
    state = CommandState{};
    if (it->second.updater) it->second.updater(nID, state);
    return true;
  }

  bool HandlesCommand(unsigned nID) const { return m_commands.count(nID) != 0; }

 protected:
  void MapCommand(unsigned nID, Handler handler, Updater updater = nullptr) {
    m_commands[nID] = Entry{std::move(handler), std::move(updater)};
  }
  void MapCommandRange(unsigned nFirst, unsigned nLast, const Handler& handler,
                       const Updater& updater = nullptr) {
    for (unsigned id = nFirst; id <= nLast; ++id) MapCommand(id, handler, updater);
  }

 private:
  struct Entry {
    Handler handler;
    Updater updater;
  };
  std::map<unsigned, Entry> m_commands;
};

}  // namespace partiva
