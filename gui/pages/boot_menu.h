#pragma once
// The graphical boot menus: the popup that lists the bootable boot-menu entries inside setup (F8 on Ov Mode, its
// boot-menu button), and the menu that the F8 hot key asks for at power-on, shown before setup with "Please select
// boot device:" and a last row that enters setup.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kova::gui {

// The popup inside setup: choosing an entry boots it and, when the boot returns, puts the screen back.
void ShowBootMenu();
// The power-on boot menu: the boot of the chosen entry (and then the others), unless setup was chosen.
void LeaveGraphicalToBootMenu();

// Runs something that takes the screen and the pointer (a boot, a shell): the screen is saved and the pointer service
// stopped; afterwards the pointer runs again, the display is back in the mode nearest the saved one and shows the
// saved screen, and the page that dialogs return to shows with its focus.
void LaunchWithScreenSaved(const std::function<void()>& launch);

// The names of the boot-menu entries, the list built anew.
std::vector<std::u16string> BootMenuEntryNames();

// The entry number behind a line of a list that leaves out the disabled entries.
size_t EntryForLine(size_t line, std::span<const uint8_t> disabled);

}  // namespace kova::gui
