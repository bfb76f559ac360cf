#pragma once
// What the setup pages do to the boot side: delete boot and driver options (kept in a list until the save deletes
// their variables, or the discard puts them back), select a legacy option and edit its BBS priorities, and give
// option names a string id. The engine reaches these through its store seams; the graphical setup calls them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "common/status.h"
#include "engine/store/boot_options.h"
#include "platform/efi/base.h"

namespace kova::post {

// Takes a boot option out of the table and the cached "BootOrder", and updates the cached option and boot-menu
// counts. A legacy option and a number without an option delete nothing (EFI_NOT_FOUND); the user is told only
// when an option went.
Status DeleteBootOption(uint16_t number);
// The same for driver options and "DriverOrder".
Status DeleteDriverOption(uint16_t number);
// The save: the variables of the deleted options go. The discard: the options come back into their tables.
void DeleteRemovedOptionVariables();
void RestoreRemovedOptions();

// How the deletion is told to the user (title, text); none shows nothing.
void SetBootPagesMessageBox(void (*show)(std::u16string_view title, std::u16string_view text));

// The legacy option whose group the BBS-priority questions show, held by its number so that a rebuilt table does
// not leave it dangling. Selecting caches its member count (engine variable 15).
void SelectLegacyGroup(uint16_t option_number);
std::optional<uint16_t> SelectedLegacyOption();
// Its member count, after the tables changed; nothing when the option is gone.
std::optional<uint16_t> ReselectLegacyGroup(std::optional<uint16_t> option_number);

// A BBS-priority question wrote `value` at `offset` of "LegacyDevOrder": the whole new value. Without a selected
// group, or for an offset outside it, the value stays as it is.
Result<Bytes> SetBbsPriority(ByteView cached, size_t offset, ByteView value);
// The value a BBS-priority question at `offset` would take when moved one step up or down.
uint16_t MoveBbsPriority(ByteView cached, size_t offset, bool up);

// The tables as the engine's store sees them.
std::span<engine::BootOptionRecord> BootOptionsForEngine();
std::span<engine::BootOptionRecord> DriverOptionsForEngine();

}  // namespace kova::post
