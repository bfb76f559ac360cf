#pragma once
// The boot-now list that the boot menus show, the boot of the chosen entry and then of every other enabled one, the
// text-mode "BBS MENU", and the version line of the driver's strings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/board/version_provider.h"
#include "platform/efi/base.h"
#include "post/boot/boot_options.h"

namespace kova::post {

// "BootNowCount" lives under kBootNowCountGuid (post/boot/boot_options.h).
inline constexpr char16_t kBootNowCountName[] = u"BootNowCount";

// What the boot menu needs of the boot manager and the POST flow; the driver connects them. Without `count_entries`
// the list is empty; without `boot_entry` nothing boots.
struct BootMenuSeams {
  void (*before_boot_processing)() = nullptr;
  uint16_t (*count_entries)() = nullptr;  // a legacy group counts its members
  std::u16string (*entry_name)(uint16_t index) = nullptr;
  Status (*rebuild_variable_cache)() = nullptr;  // with the standard defaults filling gaps
  void (*want_screen)(int columns, int rows) = nullptr;
  Status (*boot_entry)(uint16_t index) = nullptr;  // as the boot menu boots it
  bool (*entry_disabled)(uint16_t index) = nullptr;
  bool (*enter_setup_requested)() = nullptr;
};
const BootMenuSeams& GetBootMenuSeams();
void SetBootMenuSeams(const BootMenuSeams& seams);

struct BootNowEntry {
  std::u16string name;
  uint32_t index = 0;
};

// The list of the boot menu, rebuilt by InitBootNowMenu.
const std::vector<BootNowEntry>& BootNowEntries();
// The entry that a boot menu chose; BootBbsSelection boots it first.
extern uint16_t ChosenBootMenuIndex;

Status InitBootNowMenu();
// Boots the chosen entry, then every other one that is not disabled, in order; nothing when setup was chosen.
void BootBbsSelection();
// The text-mode boot menu; it sets the chosen index (0 after escape).
void ShowTextBbsMenu();

// A name of more than 28 characters as its first 25 and "...".
std::u16string ShortenBootMenuName(std::u16string_view name);

using board::VersionProviderProtocol;

// The driver's version numbers: built in, or read from the platform's version provider.
struct VersionNumbers {
  uint64_t major = 1;
  uint64_t minor = 0x10;
  uint64_t build = 0x1001;
  uint64_t year = 0x2020;
};
// The numbers of a version record ("1.10.1001.2020": digits at fixed places, read as hexadecimal digits); an error
// for a record shorter than its fields.
Result<VersionNumbers> ParseVersionRecord(std::string_view record);
// The format (major, minor, build, year) filled with the provider's numbers, as a new text.
Result<std::u16string> FillVersionFromProvider(std::u16string_view format);
// The provider's numbers, or the built-in ones when there is no provider or its record cannot be read.
VersionNumbers CurrentVersionNumbers();
// The version line (string 4) in every language, with the provider's numbers or the built-in ones.
void RefreshVersionLine();

}  // namespace kova::post
