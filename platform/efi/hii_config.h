#pragma once
// Configuration strings: the router, which reaches every driver's settings, and the access protocol that a driver
// with forms supplies (its extract, route and question callbacks).

#include "platform/efi/device_path.h"
#include "platform/efi/hii_package.h"

namespace kova::efi {

struct HiiConfigRoutingProtocol {
  static constexpr Guid kGuid = {0x587E72D7, 0xCC50, 0x4F79, {0x82, 0x09, 0xCA, 0x29, 0x1F, 0xC1, 0xA1, 0x0F}};

  // Results and configs come back in pool memory that the caller frees.
  Status(EFIAPI* extract_config)(const HiiConfigRoutingProtocol* self, const Char16* request, Char16** progress,
                                 Char16** results);
  Status(EFIAPI* export_config)(const HiiConfigRoutingProtocol* self, Char16** results);
  Status(EFIAPI* route_config)(const HiiConfigRoutingProtocol* self, const Char16* configuration, Char16** progress);
  Status(EFIAPI* block_to_config)(const HiiConfigRoutingProtocol* self, const Char16* config_request,
                                  const uint8_t* block, uint64_t block_size, Char16** config, Char16** progress);
  Status(EFIAPI* config_to_block)(const HiiConfigRoutingProtocol* self, const Char16* config_resp, uint8_t* block,
                                  uint64_t* block_size, Char16** progress);
  Status(EFIAPI* get_alt_config)(const HiiConfigRoutingProtocol* self, const Char16* config_resp, const Guid* guid,
                                 const Char16* name, const DevicePathProtocol* device_path, const uint16_t* alt_cfg_id,
                                 Char16** alt_cfg_resp);
};
static_assert(sizeof(HiiConfigRoutingProtocol) == 48);

// Why the browser calls a driver's callback.
enum class BrowserAction : uint64_t {
  kChanging = 0,
  kChanged = 1,
  kRetrieve = 2,
  kFormOpen = 3,
  kFormClose = 4,
  kSubmitted = 5,
  kDefaultStandard = 0x1000,
  kDefaultManufacturing = 0x1001,
  kDefaultSafe = 0x1002,
  kDefaultPlatform = 0x2000,
  kDefaultHardware = 0x3000,
  kDefaultFirmware = 0x4000,
};

// What a callback or a form asks the browser to do next.
enum class BrowserActionRequest : uint64_t {
  kNone = 0,
  kReset = 1,
  kSubmit = 2,
  kExit = 3,
  kFormSubmitExit = 4,
  kFormDiscardExit = 5,
  kFormApply = 6,
  kFormDiscard = 7,
  kReconnect = 8,
  kQuestionApply = 9,
};

struct HiiConfigAccessProtocol {
  static constexpr Guid kGuid = {0x330D4706, 0xF2A0, 0x4E4F, {0xA3, 0x69, 0xB6, 0x6F, 0xA8, 0xD5, 0x43, 0x85}};

  Status(EFIAPI* extract_config)(const HiiConfigAccessProtocol* self, const Char16* request, Char16** progress,
                                 Char16** results);
  Status(EFIAPI* route_config)(const HiiConfigAccessProtocol* self, const Char16* configuration, Char16** progress);
  Status(EFIAPI* callback)(const HiiConfigAccessProtocol* self, BrowserAction action, QuestionId question_id,
                           uint8_t type, IfrTypeValue* value, BrowserActionRequest* action_request);
};
static_assert(sizeof(HiiConfigAccessProtocol) == 24);

}  // namespace kova::efi
