#include "board/boot_options.h"

#include <algorithm>

#include "board/devices.h"
#include "board/load_option.h"
#include "board/log.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

const efi::Guid& kGlobal = efi::kGlobalVariableGuid;

// Loads and starts one driver; true when it asked for the devices to be connected again.
bool StartDriver(uint16_t number) {
  const std::u16string name = OptionName(u"Driver", number);
  const auto variable = ReadVariable(name, kGlobal);
  if (!variable) return false;
  auto option = ParseLoadOption(variable->data);
  if (!option) {
    Log("Driver%04X is malformed; skipped", number);
    return false;
  }
  if ((option->attributes & kLoadOptionActive) == 0) return false;
  efi::BootServices* boot = GetBootServices();
  efi::Handle image = nullptr;
  Status status = boot->load_image(false, GetImageHandle(), option->path.get_mutable(), nullptr, 0, &image);
  if (!IsError(status)) status = boot->start_image(image, nullptr, nullptr);
  Log("Driver%04X started: %llx", number, static_cast<unsigned long long>(status));
  return !IsError(status) && (option->attributes & kLoadOptionForceReconnect) != 0;
}

}  // namespace

void StartDriverOptions() {
  const auto order = ReadVariable(u"DriverOrder", kGlobal);
  if (!order) return;
  bool reconnect = false;
  for (const uint16_t number : ParseOrder(order->data)) reconnect |= StartDriver(number);
  if (reconnect) ConnectAllControllers();
}

void RemoveFirmwareSetupOption() {
  const auto order_variable = ReadVariable(u"BootOrder", kGlobal);
  if (!order_variable) return;
  std::vector<uint16_t> order = ParseOrder(order_variable->data);
  const auto is_setup = [](uint16_t number) {
    const auto variable = ReadVariable(OptionName(u"Boot", number), kGlobal);
    if (!variable) return false;
    const auto option = ParseLoadOption(variable->data);
    return option && IsFirmwareSetupOption(*option);
  };
  std::vector<uint16_t> kept;
  for (const uint16_t number : order) {
    if (!is_setup(number)) {
      kept.push_back(number);
      continue;
    }
    const Status deleted = DeleteVariable(OptionName(u"Boot", number), kGlobal);
    Log("firmware setup option Boot%04X removed: %llx", number, static_cast<unsigned long long>(deleted));
  }
  if (kept.size() == order.size()) return;
  WriteVariable(u"BootOrder", kGlobal, order_variable->attributes,
                ByteView(reinterpret_cast<const uint8_t*>(kept.data()), kept.size() * sizeof(uint16_t)));
}

}  // namespace kova::board
