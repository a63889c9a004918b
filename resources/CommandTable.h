#pragma once
// The command table: for every command id its menu text and accelerator
// keys, the layouts of menus 128 and 129 and of the three toolbars, all as
// data. The prompt of a command ("status text\ntool tip") is the string-table
// text of the same id. Nothing outside this table repeats a text.
#include <string>
#include <vector>

namespace partiva::commands {

struct CommandInfo {
  unsigned id;
  const char* menuText;      // UTF-8 with "&" mnemonics and "\t" key text; "" when none
  const char* accelerators;  // portable key sequences separated by ';', "" when none
};

// Every command of the table, in id order.
const std::vector<CommandInfo>& AllCommands();
// The entry of `nID`, or none.
const CommandInfo* FindCommand(unsigned nID);
// The accelerator keys of `nID` ("Shift+1", "Ctrl+Shift+1", ...).
std::vector<std::string> GetAccelerators(unsigned nID);

// The prompt of `nID`: the part before "\n" is the status text, the part
// after it the tool tip (the whole text when there is no "\n").
std::string GetStatusPrompt(unsigned nID);
std::string GetToolTip(unsigned nID);

// One entry of a menu layout.
struct MenuEntry {
  enum class Kind {
    Command,      // id
    Separator,
    ColumnBreak,  // the items after it form a second column
    Popup,        // text; the entries up to the matching End are its items
    End,
    RecentFiles,  // the recent-file list (placeholder id 57616 while empty)
    WindowList,   // the open score windows
  };
  Kind kind;
  unsigned id = 0;
  const char* text = "";
};

// Menu 128 (no score open) and 129 (a score open). The top level is a row
// of Popup ... End groups.
const std::vector<MenuEntry>& GetMenuLayout(unsigned nMenu);

struct ToolbarLayout {
  unsigned resource;    // 128, 219, 227: also the image strip's number
  unsigned controlId;   // 0xE821, 0xE822, 0xE823
  const char* title;    // shown while the toolbar floats
  std::vector<unsigned> buttons;  // command ids in order; 0 is a separator
};

// The standard, edit and selection toolbars, in that order.
const std::vector<ToolbarLayout>& GetToolbarLayouts();

// Size of one button image in the toolbar strips.
constexpr int kToolbarImageWidth = 16;
constexpr int kToolbarImageHeight = 15;

}  // namespace partiva::commands
