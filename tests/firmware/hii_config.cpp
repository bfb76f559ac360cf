// Configuration routing: <ConfigRequest> and <ConfigResp> strings go to the Config Access protocol of the driver
// whose device path their PATH names, and blocks convert to and from OFFSET/WIDTH/VALUE triplets.

#include <algorithm>
#include <cstring>

#include "common/config_strings.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"

namespace kova::test {
namespace {

constexpr std::u16string_view kGuidKey = u"GUID=";
constexpr std::u16string_view kSeparatorGuid = u"&GUID=";
constexpr std::u16string_view kOffsetKey = u"OFFSET=";
constexpr std::u16string_view kWidthKey = u"WIDTH=";
constexpr std::u16string_view kValueKey = u"VALUE=";

char16_t HexDigit(int value) { return static_cast<char16_t>(value < 10 ? u'0' + value : u'a' + value - 10); }

// The [start, end) spans of the requests in a multi-request string, each starting at its "GUID=".
std::vector<std::pair<size_t, size_t>> SplitRequests(std::u16string_view text) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t start = 0;
  while (start < text.size()) {
    const size_t next = text.find(kSeparatorGuid, start + 1);
    const size_t end = next == std::u16string_view::npos ? text.size() : next;
    spans.emplace_back(start, end);
    start = end == text.size() ? end : end + 1;
  }
  return spans;
}

// Where the OFFSET pairs begin: after the header, or at the start when there is none.
size_t BodyStart(std::u16string_view text) {
  if (text.substr(0, kOffsetKey.size()) == kOffsetKey) return 0;
  const size_t found = text.find(u"&OFFSET=");
  return found == std::u16string_view::npos ? text.size() : found + 1;
}

}  // namespace

Status Hii::AllocateString(const std::u16string& text, efi::Char16** out) {
  void* memory = nullptr;
  KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, (text.size() + 1) * sizeof(efi::Char16), &memory));
  std::memcpy(memory, text.c_str(), (text.size() + 1) * sizeof(efi::Char16));
  *out = static_cast<efi::Char16*>(memory);
  return Status::kSuccess;
}

efi::HiiConfigAccessProtocol* Hii::AccessFor(const std::u16string& request) const {
  const std::optional<Bytes> path = ParsePathPart(request);
  if (!path) return nullptr;
  for (const auto& list : lists_) {
    if (list.driver == nullptr || protocols_.DevicePathOf(list.driver) != *path) continue;
    if (auto* access = protocols_.Find<efi::HiiConfigAccessProtocol>(list.driver)) return access;
  }
  return nullptr;
}

Status Hii::ExtractConfig(const efi::Char16* request, efi::Char16** progress, efi::Char16** results) {
  if (request == nullptr || progress == nullptr || results == nullptr) return Status::kInvalidParameter;
  *results = nullptr;
  const std::u16string_view text(request);
  *progress = const_cast<efi::Char16*>(request);
  if (text.substr(0, kGuidKey.size()) != kGuidKey) return Status::kInvalidParameter;
  std::u16string joined;
  for (const auto& [start, end] : SplitRequests(text)) {
    const std::u16string one(text.substr(start, end - start));
    *progress = const_cast<efi::Char16*>(request + start);
    efi::HiiConfigAccessProtocol* access = AccessFor(one);
    if (access == nullptr) return Status::kNotFound;
    efi::Char16* driver_progress = nullptr;
    efi::Char16* driver_results = nullptr;
    const Status status = access->extract_config(access, one.c_str(), &driver_progress, &driver_results);
    if (IsError(status)) {
      if (driver_progress != nullptr && driver_progress >= one.c_str() && driver_progress <= one.c_str() + one.size()) {
        *progress = const_cast<efi::Char16*>(request + start + (driver_progress - one.c_str()));
      }
      return status;
    }
    if (driver_results != nullptr) {
      if (!joined.empty()) joined.push_back(u'&');
      joined += driver_results;
      pool_.FreePool(driver_results);
    }
  }
  *progress = const_cast<efi::Char16*>(request + text.size());
  return AllocateString(joined, results);
}

Status Hii::ExportConfig(efi::Char16** results) {
  if (results == nullptr) return Status::kInvalidParameter;
  *results = nullptr;
  std::u16string joined;
  std::vector<efi::Handle> asked;
  for (const auto& list : lists_) {
    const bool has_forms = std::any_of(list.packages.begin(), list.packages.end(),
                                       [](const Package& p) { return p.type == efi::hii_package::kForms; });
    if (!has_forms || list.driver == nullptr || std::count(asked.begin(), asked.end(), list.driver) != 0) continue;
    auto* access = protocols_.Find<efi::HiiConfigAccessProtocol>(list.driver);
    if (access == nullptr) continue;
    asked.push_back(list.driver);
    efi::Char16* driver_progress = nullptr;
    efi::Char16* driver_results = nullptr;
    if (IsError(access->extract_config(access, nullptr, &driver_progress, &driver_results))) continue;
    if (driver_results == nullptr) continue;
    if (!joined.empty()) joined.push_back(u'&');
    joined += driver_results;
    pool_.FreePool(driver_results);
  }
  return AllocateString(joined, results);
}

Status Hii::RouteConfig(const efi::Char16* configuration, efi::Char16** progress) {
  if (configuration == nullptr || progress == nullptr) return Status::kInvalidParameter;
  const std::u16string_view text(configuration);
  *progress = const_cast<efi::Char16*>(configuration);
  if (text.substr(0, kGuidKey.size()) != kGuidKey) return Status::kInvalidParameter;
  routed_.emplace_back(text);
  for (const auto& [start, end] : SplitRequests(text)) {
    const std::u16string one(text.substr(start, end - start));
    *progress = const_cast<efi::Char16*>(configuration + start);
    efi::HiiConfigAccessProtocol* access = AccessFor(one);
    if (access == nullptr) return Status::kNotFound;
    efi::Char16* driver_progress = nullptr;
    const Status status = access->route_config(access, one.c_str(), &driver_progress);
    if (IsError(status)) return status;
  }
  *progress = const_cast<efi::Char16*>(configuration + text.size());
  return Status::kSuccess;
}

Status Hii::BlockToConfig(const efi::Char16* request, const uint8_t* block, uint64_t block_size, efi::Char16** config,
                          efi::Char16** progress) {
  if (request == nullptr || progress == nullptr || config == nullptr) return Status::kInvalidParameter;
  *config = nullptr;
  const std::u16string_view text(request);
  *progress = const_cast<efi::Char16*>(request);
  if (block == nullptr) return Status::kInvalidParameter;
  size_t position = BodyStart(text);
  std::u16string out(text.substr(0, position == 0 ? 0 : position - 1));
  while (position < text.size()) {
    const size_t pair_start = position;
    *progress = const_cast<efi::Char16*>(request + pair_start);
    if (!TakeConfigKey(text, position, kOffsetKey)) return Status::kInvalidParameter;
    const auto offset = ReadConfigNumber(text, position);
    if (!offset || !TakeConfigKey(text, position, u"&") || !TakeConfigKey(text, position, kWidthKey)) {
      return Status::kInvalidParameter;
    }
    const auto width = ReadConfigNumber(text, position);
    if (!width || *width == 0) return Status::kInvalidParameter;
    if (*offset > block_size || *width > block_size - *offset) return Status::kDeviceError;
    if (!out.empty()) out.push_back(u'&');
    out += text.substr(pair_start, position - pair_start);
    out += u"&VALUE=";
    // The value reads as a number: the last byte first.
    for (uint64_t i = *width; i-- > 0;) {
      out.push_back(HexDigit(block[*offset + i] >> 4));
      out.push_back(HexDigit(block[*offset + i] & 0x0F));
    }
    if (position < text.size() && !TakeConfigKey(text, position, u"&")) return Status::kInvalidParameter;
  }
  *progress = const_cast<efi::Char16*>(request + text.size());
  return AllocateString(out, config);
}

Status Hii::ConfigToBlock(const efi::Char16* response, uint8_t* block, uint64_t* block_size, efi::Char16** progress) {
  if (response == nullptr || progress == nullptr || block_size == nullptr) return Status::kInvalidParameter;
  const std::u16string_view text(response);
  *progress = const_cast<efi::Char16*>(response);
  if (block == nullptr) return Status::kInvalidParameter;
  size_t position = BodyStart(text);
  uint64_t largest = 0;
  while (position < text.size()) {
    *progress = const_cast<efi::Char16*>(response + position);
    if (!TakeConfigKey(text, position, kOffsetKey)) return Status::kInvalidParameter;
    const auto offset = ReadConfigNumber(text, position);
    if (!offset || !TakeConfigKey(text, position, u"&") || !TakeConfigKey(text, position, kWidthKey)) {
      return Status::kInvalidParameter;
    }
    const auto width = ReadConfigNumber(text, position);
    if (!width || !TakeConfigKey(text, position, u"&") || !TakeConfigKey(text, position, kValueKey)) {
      return Status::kInvalidParameter;
    }
    const size_t value_start = position;
    while (position < text.size() && text[position] != u'&') {
      if (HexDigitValue(text[position]) < 0) return Status::kInvalidParameter;
      ++position;
    }
    const std::u16string_view digits = text.substr(value_start, position - value_start);
    largest = std::max(largest, *offset + *width);
    if (*offset + *width <= *block_size) {
      // The rightmost two digits are the first byte; missing digits are zeros.
      const Bytes value = DecodeHexToBuffer(digits);
      for (uint64_t i = 0; i < *width; ++i) block[*offset + i] = i < value.size() ? value[i] : 0;
    }
    if (position < text.size() && !TakeConfigKey(text, position, u"&")) return Status::kInvalidParameter;
  }
  *progress = const_cast<efi::Char16*>(response + text.size());
  if (largest > *block_size) {
    *block_size = largest;
    return Status::kBufferTooSmall;
  }
  return Status::kSuccess;
}

}  // namespace kova::test
