#include "tests/firmware/hardware.h"

#include "tests/firmware/events.h"

namespace kova::test {
namespace {

uint64_t Mask(int width) { return width >= 8 ? ~0ull : (1ull << (width * 8)) - 1; }

}  // namespace

SimulatedHardware::SimulatedHardware(Events& events) : events_(events) {}

void SimulatedHardware::SetMemory(uint64_t address, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) memory_[address + i] = static_cast<uint8_t>(value >> (8 * i));
}

void SimulatedHardware::SetReadOnlyMsr(uint32_t msr, uint64_t value) {
  msrs_[msr] = value;
  read_only_msrs_[msr] = true;
}

void SimulatedHardware::AttachIndexedBank(uint16_t index_port, uint16_t data_port, size_t size) {
  banks_[index_port] = Bank{data_port, 0, std::vector<uint8_t>(size, 0)};
}

std::vector<SimulatedHardware::Access> SimulatedHardware::WritesTo(Space space, uint64_t address) const {
  std::vector<Access> writes;
  for (const auto& access : accesses_) {
    if (access.write && access.space == space && access.address == address) writes.push_back(access);
  }
  return writes;
}

std::optional<uint64_t> SimulatedHardware::LastWrite(Space space, uint64_t address) const {
  const auto writes = WritesTo(space, address);
  if (writes.empty()) return std::nullopt;
  return writes.back().value;
}

uint64_t SimulatedHardware::PortRead(uint16_t port, int width) {
  uint64_t value = Mask(width);
  if (const auto device = port_devices_.find(port); device != port_devices_.end() && device->second.read) {
    value = device->second.read() & Mask(width);
  } else if (const auto plain = ports_.find(port); plain != ports_.end()) {
    value = plain->second & Mask(width);
  } else {
    for (auto& [index_port, bank] : banks_) {
      if (bank.data_port == port) value = bank.index < bank.bytes.size() ? bank.bytes[bank.index] : 0xFF;
    }
  }
  Log(Space::kPort, port, value, width, false);
  return value;
}

void SimulatedHardware::PortWrite(uint16_t port, uint64_t value, int width) {
  value &= Mask(width);
  Log(Space::kPort, port, value, width, true);
  if (port == kDebugPort && width == 1) debug_log_.push_back(static_cast<char>(value));
  if (const auto device = port_devices_.find(port); device != port_devices_.end()) {
    if (device->second.write) device->second.write(value);
    return;
  }
  if (const auto bank = banks_.find(port); bank != banks_.end()) {
    bank->second.index = static_cast<uint8_t>(value);
    return;
  }
  for (auto& [index_port, bank] : banks_) {
    if (bank.data_port != port) continue;
    if (bank.index < bank.bytes.size()) bank.bytes[bank.index] = static_cast<uint8_t>(value);
    return;
  }
  if (ports_.count(port) != 0) ports_[port] = value;
}

uint64_t SimulatedHardware::MemoryRead(uint64_t address, int width) {
  uint64_t value = 0;
  if (const auto device = memory_devices_.find(address); device != memory_devices_.end() && device->second.read) {
    value = device->second.read() & Mask(width);
  } else {
    for (int i = 0; i < width; ++i) {
      const auto byte = memory_.find(address + i);
      if (byte != memory_.end()) value |= static_cast<uint64_t>(byte->second) << (8 * i);
    }
  }
  Log(Space::kMemory, address, value, width, false);
  return value;
}

void SimulatedHardware::MemoryWrite(uint64_t address, uint64_t value, int width) {
  value &= Mask(width);
  Log(Space::kMemory, address, value, width, true);
  if (const auto device = memory_devices_.find(address); device != memory_devices_.end()) {
    if (device->second.write) device->second.write(value);
    return;
  }
  SetMemory(address, value, width);
}

uint64_t SimulatedHardware::ReadMsr(uint32_t msr) {
  const auto found = msrs_.find(msr);
  const uint64_t value = found == msrs_.end() ? 0 : found->second;
  Log(Space::kMsr, msr, value, 8, false);
  return value;
}

void SimulatedHardware::WriteMsr(uint32_t msr, uint64_t value) {
  Log(Space::kMsr, msr, value, 8, true);
  if (read_only_msrs_.count(msr) == 0) msrs_[msr] = value;
}

CpuidResult SimulatedHardware::Cpuid(uint32_t leaf, uint32_t subleaf) {
  const auto exact = cpuid_.find({leaf, subleaf});
  if (exact != cpuid_.end()) return exact->second;
  const auto any = cpuid_.find({leaf, 0});
  return any == cpuid_.end() ? CpuidResult{} : any->second;
}

uint64_t SimulatedHardware::ReadTsc() { return events_.ReadTsc(); }

}  // namespace kova::test
