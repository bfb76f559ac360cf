/*
 * Acts as a HII configuration driver that serves two stores, reports what is routed to it on the
 * debug port, and can swap its registered forms for a second package list. Requests are told apart
 * by the GUID in their configuration header: one store is a single 16-bit number kept in memory,
 * the other a 32-byte buffer kept in a firmware variable. For the buffer, the firmware's Config
 * Routing converts between text and bytes, and the driver loads and saves the result. One static
 * object holds the protocol, device path and handles, so installation has to succeed before the
 * forms can be replaced.
 */
#include "tests/machine/forms_echo/echo_driver.h"

#include <cstdarg>
#include <cstdio>

#include "common/config_strings.h"
#include "fixtures/machine/echo_forms.h"
#include "platform/efi/device_path.h"
#include "platform/efi/form_browser.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/hardware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::test {
namespace {

constexpr efi::Guid kBufferGuid = {0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x63}};
constexpr efi::Guid kNameValueGuid = {0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x65}};
constexpr efi::Guid kPathGuid = {0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x67}};
constexpr char16_t kBufferName[] = u"EchoConfig";
constexpr char16_t kNamedLevel[] = u"NamedLevel";
constexpr uint16_t kBufferSize = 32;
// Attribute bits for the variable write: 7 is 1 | 2 | 4, which adds boot-time and runtime access
// to the non-volatile bit.
constexpr uint32_t kNonVolatile = 7;

#pragma pack(push, 1)
// Packed so that the end node directly follows the vendor node, because the whole struct is also
// passed on as raw path bytes.
struct EchoPath {
  efi::VendorNode vendor;
  efi::DevicePathProtocol end;
};
#pragma pack(pop)

// The firmware keeps pointers to access and path once they are installed, so this object needs
// static lifetime and must not move.
struct Driver {
  efi::HiiConfigAccessProtocol access{};
  EchoPath path{};
  efi::Handle handle = nullptr;
  efi::HiiHandle list = nullptr;
  uint16_t named_level = 0x1234;
};
Driver TheDriver;

// A line longer than 255 characters is cut off by the buffer.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above sets it; the analyzer misses that
  vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  DebugLog("kova-echo-driver: ");
  DebugLog(line);
  DebugLog("\n");
}

const efi::HiiConfigRoutingProtocol* Routing() { return LocateProtocol<efi::HiiConfigRoutingProtocol>(); }

// Yields exactly 32 bytes: zeros when the variable can't be read, zero padding when it is shorter,
// a cut when it is longer.
Bytes BufferValue() {
  auto stored = ReadVariable(kBufferName, kBufferGuid);
  Bytes value = stored ? std::move(stored->data) : Bytes();
  value.resize(kBufferSize, 0);
  return value;
}

std::u16string Header(const efi::Guid& guid, std::u16string_view name) {
  return BuildConfigHeader(guid, name, BytesOf(TheDriver.path));
}

// Takes the highest nibble first and keeps leading zeros: 0x002A gives "002A".
std::u16string Hex4(uint16_t value) {
  std::u16string out;
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(u"0123456789ABCDEF"[(value >> shift) & 0xF]);
  return out;
}

// Progress points at the start of the request until an answer is built, and at its terminator
// afterwards, so a failure reports that nothing was processed.
Status EFIAPI ExtractConfig(const efi::HiiConfigAccessProtocol*, const efi::Char16* request, efi::Char16** progress,
                            efi::Char16** results) {
  if (progress == nullptr || results == nullptr || request == nullptr) return Status::kInvalidParameter;
  *progress = const_cast<efi::Char16*>(request);
  const std::u16string_view text(request);
  const auto names = ParseHeaderNames(text);
  if (!names) return Status::kInvalidParameter;
  const efi::Guid guid = names->guid<efi::Guid>();
  std::u16string answer;
  // The GUID alone selects this store; the answer carries the value whichever names were
  // requested.
  if (guid == kNameValueGuid) {
    answer = Header(kNameValueGuid, names->name) + u"&" + kNamedLevel + u"=" + Hex4(TheDriver.named_level);
  } else if (guid == kBufferGuid && names->name == kBufferName) {
    std::u16string asked(text);
    // A request with only a header names no blocks to convert, so it is widened to the whole
    // buffer, offset 0 and width 32.
    if (asked.find(u"&OFFSET=") == std::u16string::npos) AppendOffsetWidth(asked, 0, kBufferSize);
    const Bytes value = BufferValue();
    PoolPtr<efi::Char16> config;
    efi::Char16* routing_progress = nullptr;
    KOVA_TRY(Routing()->block_to_config(Routing(), asked.c_str(), value.data(), value.size(), config.Receive(),
                                        &routing_progress));
    answer = config ? std::u16string(config.get()) : std::u16string();
  } else {
    return Status::kNotFound;
  }
  *progress = const_cast<efi::Char16*>(request + text.size());
  *results = PoolString(answer);
  return *results ? Status::kSuccess : Status::kOutOfResources;
}

Status EFIAPI RouteConfig(const efi::HiiConfigAccessProtocol*, const efi::Char16* configuration,
                          efi::Char16** progress) {
  if (configuration == nullptr || progress == nullptr) return Status::kInvalidParameter;
  *progress = const_cast<efi::Char16*>(configuration);
  const std::u16string_view text(configuration);
  const auto names = ParseHeaderNames(text);
  if (!names) return Status::kInvalidParameter;
  const efi::Guid guid = names->guid<efi::Guid>();
  if (guid == kNameValueGuid) {
    const auto digits = ConfigValueAfter(text, std::u16string(kNamedLevel) + u"=");
    if (!digits) return Status::kNotFound;
    uint16_t value = 0;
    // Each digit shifts the earlier ones up by four bits: "12aB" runs through 0x1, 0x12, 0x12A and
    // 0x12AB. Setting bit 0x20 folds upper-case letters to lower case.
    for (const char16_t c : *digits) {
      const int nibble = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
      value = static_cast<uint16_t>(value << 4 | (nibble & 0xF));
    }
    TheDriver.named_level = value;
    Say("routed NamedLevel=%04x", value);
  } else if (guid == kBufferGuid && names->name == kBufferName) {
    // Starts from the stored bytes because the text may name just some blocks; the others must
    // keep their values when the whole buffer is written back.
    Bytes value = BufferValue();
    uint64_t size = value.size();
    efi::Char16* routing_progress = nullptr;
    KOVA_TRY(Routing()->config_to_block(Routing(), configuration, value.data(), &size, &routing_progress));
    KOVA_TRY(WriteVariable(kBufferName, kBufferGuid, kNonVolatile, value));
    Say("routed EchoConfig level %u", value[19]);
  } else {
    return Status::kNotFound;
  }
  *progress = const_cast<efi::Char16*>(configuration + text.size());
  return Status::kSuccess;
}

// What the browser holds of the buffer store while the driver is asked: the old value during CHANGING.
int BrowserLevel() {
  auto* browser = LocateProtocol<efi::FormBrowser2Protocol>();
  if (browser == nullptr) return -1;
  // The first call offers no room and is expected to fail with the needed size in bytes, hence the
  // division by the character size below.
  uint64_t size = 0;
  if (browser->browser_callback(browser, &size, nullptr, true, &kBufferGuid, kBufferName) != Status::kBufferTooSmall)
    return -1;
  std::u16string results(size / sizeof(char16_t), u'\0');
  if (IsError(browser->browser_callback(browser, &size, results.data(), true, &kBufferGuid, kBufferName))) return -1;
  const auto digits = ConfigValueAfter(results, u"&VALUE=");
  if (!digits) return -1;
  const Bytes value = DecodeHexToBuffer(*digits);
  // Byte 19 is the level, the same byte that RouteConfig reports; -1 stands for a value that
  // couldn't be obtained.
  return value.size() > 19 ? value[19] : -1;
}

// The level question (0x12) answers every action; 150 and above it refuses.
Status EFIAPI Callback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction action, efi::QuestionId question,
                       uint8_t, efi::IfrTypeValue* value, efi::BrowserActionRequest*) {
  if (question != 0x12 || value == nullptr) return Status::kUnsupported;
  const uint8_t level = value->u8;
  switch (action) {
    case efi::BrowserAction::kChanging:
      Say("changing to %u, browser holds %d", level, BrowserLevel());
      // A level of 149 is accepted and 150 is refused, after the line has been logged.
      return level >= 150 ? Status::kAccessDenied : Status::kSuccess;
    case efi::BrowserAction::kChanged:
      Say("changed to %u, browser holds %d", level, BrowserLevel());
      return Status::kSuccess;
    default:
      return Status::kUnsupported;
  }
}

}  // namespace

Status InstallEchoDriver() {
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (database == nullptr) return Status::kNotReady;
  Driver& driver = TheDriver;
  driver.access = {ExtractConfig, RouteConfig, Callback};
  // The length field is two bytes, low byte first; both nodes are shorter than 256 bytes, so the
  // high byte stays 0.
  driver.path.vendor.header = {
      efi::device_path::kTypeHardware, efi::device_path::kHardwareVendor, {sizeof(efi::VendorNode), 0}};
  driver.path.vendor.vendor_guid = kPathGuid;
  driver.path.end = {efi::device_path::kTypeEnd, efi::device_path::kEndEntire, {sizeof(efi::DevicePathProtocol), 0}};
  // The handle is still null here, so this call creates it; the next adds the access protocol to
  // the same handle. The package list comes last because it is registered under that handle, which
  // ties the forms to this driver.
  KOVA_TRY(InstallProtocol(&driver.handle, &driver.path.vendor.header));
  KOVA_TRY(InstallProtocol(&driver.handle, &driver.access));
  return database->new_package_list(database,
                                    reinterpret_cast<const efi::HiiPackageListHeader*>(echo_forms::kPackageList),
                                    driver.handle, &driver.list);
}

// Updates the list in place under its existing handle, so InstallEchoDriver must have registered
// it first; otherwise the result is kNotReady.
Status ReplaceEchoForms() {
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (database == nullptr || TheDriver.list == nullptr) return Status::kNotReady;
  return database->update_package_list(
      database, TheDriver.list, reinterpret_cast<const efi::HiiPackageListHeader*>(echo_forms::kReplacedPackageList));
}

// Null until InstallEchoDriver has registered the forms.
efi::HiiHandle EchoPackageList() { return TheDriver.list; }

}  // namespace kova::test
