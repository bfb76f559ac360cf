#include "board/machine_variables.h"

#include <string>

#include "board/fw_cfg.h"
#include "common/byte_reader.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr char kVariablesFile[] = "opt/kova/variables";
constexpr size_t kMaxFile = 1 << 20;

}  // namespace

Result<size_t> ApplyMachineVariables(ByteView file) {
  ByteReader reader(file);
  size_t applied = 0;
  while (!reader.empty()) {
    const auto attributes = reader.Read<uint32_t>();
    const auto guid = reader.Read<efi::Guid>();
    const auto name_length = reader.Read<uint16_t>();
    const auto data_size = reader.Read<uint32_t>();
    if (!attributes || !guid || !name_length || !data_size) return Status::kVolumeCorrupted;
    const auto name_bytes = reader.ReadBytes(size_t{*name_length} * 2);
    const auto data = reader.ReadBytes(*data_size);
    if (!name_bytes || !data) return Status::kVolumeCorrupted;
    std::u16string name(*name_length, u'\0');
    for (size_t i = 0; i < name.size(); ++i) name[i] = LoadUnaligned<char16_t>(&(*name_bytes)[2 * i]);
    const Status status = data->empty() ? DeleteVariable(name, *guid) : WriteVariable(name, *guid, *attributes, *data);
    if (IsError(status)) return status;
    ++applied;
  }
  return applied;
}

Result<size_t> ApplyMachineVariablesFromFwCfg() {
  if (!FwCfgPresent()) return size_t{0};
  const auto file = FwCfgFind(kVariablesFile);
  if (!file) return size_t{0};
  if (file->size > kMaxFile) return Status::kBadBufferSize;
  Bytes content(file->size);
  if (!FwCfgRead(*file, content)) return Status::kDeviceError;
  return ApplyMachineVariables(content);
}

}  // namespace kova::board
