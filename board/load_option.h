#pragma once
// Boot#### and Driver#### as the firmware stores them, and the order lists that name them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/device_path.h"

namespace kova::board {

inline constexpr uint32_t kLoadOptionActive = 0x00000001;
inline constexpr uint32_t kLoadOptionForceReconnect = 0x00000002;
inline constexpr uint32_t kLoadOptionHidden = 0x00000008;
inline constexpr uint32_t kLoadOptionCategoryApp = 0x00000100;

struct LoadOption {
  uint32_t attributes = 0;
  std::u16string description;
  DevicePath path;  // the first of the option's paths: the image to load
  Bytes optional_data;
};

// Empty when the option is malformed: short, unterminated description, or a path list that does not parse.
std::optional<LoadOption> ParseLoadOption(ByteView bytes);

// The option numbers of an order variable; a trailing odd byte is ignored.
std::vector<uint16_t> ParseOrder(ByteView bytes);

// "Boot0001", "Driver000A": the variable name of an option.
std::u16string OptionName(std::u16string_view prefix, uint16_t number);

// The firmware's own setup program, which it adds to the boot options on every start: the board's boot manager
// must never start it.
bool IsFirmwareSetupOption(const LoadOption& option);

}  // namespace kova::board
