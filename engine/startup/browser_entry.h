#pragma once
// The engine's start and its clean-up. The start brings the engine up in a fixed order: the firmware tables, the
// driver's own strings, the setup data and the tables built from it, the variable cache, the board's start-up hook,
// and the interfaces through which the platform and other drivers reach the browser. A start that fails leaves
// nothing installed.

#include <cstdint>

#include "platform/board/post_front_end.h"
#include "platform/efi/system_table.h"

namespace kova::engine {

inline constexpr efi::Guid kPostFrontEndProtocolGuid = board::PostFrontEndProtocol::kGuid;
inline constexpr efi::Guid kLogoClearedProtocolGuid = {
    0x73905351, 0xEB4D, 0x4637, {0xA8, 0x3B, 0xD1, 0xBF, 0x6C, 0x1C, 0x48, 0xEB}};

// The firmware tables of the first start; a later start of the same image keeps them. Engine code calls the
// firmware through these.
struct EngineFirmwareTables {
  efi::SystemTable* system_table = nullptr;
  efi::BootServices* boot_services = nullptr;
  efi::RuntimeServices* runtime_services = nullptr;
  efi::Handle image = nullptr;
};
const EngineFirmwareTables& GetEngineFirmware();

// The handle that carries the POST front-end interface, Form Browser 2 and the logo-cleared interface.
efi::Handle GetFrontEndHandle();

// The POST flow's progress; the start sets it to 0.
extern uint8_t PostStatus;

// What the image does before the engine starts: keeps the firmware tables, finds the HOB list and locates the HII
// services.
void RunLoadConstructors(efi::Handle image, efi::SystemTable* system_table);

Status BrowserDriverEntry(efi::Handle image, efi::SystemTable* system_table);

// Undoes the engine's state so that it can be built again; returns `status`, so that a caller can return the
// result directly.
Status BrowserCleanup(Status status);

}  // namespace kova::engine
