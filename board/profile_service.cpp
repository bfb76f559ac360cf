/*
 * Packs the board's settings variables into one checksummed image and puts such an image back into
 * the setup's cached copies of them. OpenProfilePage hands AnswerProfileCallback to the UI
 * service, and the callback sends each request to Save or Load. Save copies the cached buffers and
 * lets MakeProfileImage lay them out; Load has ReadProfileImage check and parse the whole image,
 * matches each setting to its cached buffer and only then copies. Both directions use the same
 * tags and the same variable list, and nothing is kept between calls.
 */
#include "board/profile_service.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "board/log.h"
#include "common/byte_reader.h"
#include "kova/build_settings.h"
#include "platform/board/ui_service.h"
#include "platform/efi/guids.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr char kMagic[8] = {'K', 'O', 'V', 'A', 'P', 'R', 'F', '\0'};
constexpr uint16_t kFormat = 1;
constexpr size_t kModelBytes = 32;
constexpr size_t kCrcBytes = 4;
// More than the board has; a count beyond it is no profile of ours.
constexpr uint16_t kMostSettings = 16;
constexpr size_t kMostNameCharacters = 64;

#pragma pack(push, 1)
// Copied to and from the image as raw bytes, so the order and width of the fields are the format
// itself: 8 + 2 + 2 + 4 + 32 + 4 + 4 = 56 bytes. A changed layout needs a new kFormat, or older
// images would be misread.
struct ImageHeader {
  char magic[8];
  uint16_t format;
  uint16_t count;
  uint32_t size;
  char model[kModelBytes];
  uint32_t processor_family;
  uint32_t reserved;
};
struct SettingHeader {
  efi::Guid guid;
  uint16_t name_characters;
  uint16_t reserved;
  uint32_t data_size;
};
#pragma pack(pop)
static_assert(sizeof(ImageHeader) == 56 && offsetof(ImageHeader, model) == 16 &&
              offsetof(ImageHeader, processor_family) == 48);
static_assert(sizeof(SettingHeader) == 24);

constexpr efi::Guid kOcStoreGuid = {0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};

// The settings that a profile carries; never the passwords, which stay on the machine that set them.
struct ProfiledVariable {
  const char16_t* name;
  efi::Guid guid;
};
// Save walks this list and IsProfiled refuses whatever is not in it, so one entry here opens both
// directions. The list must not outgrow kMostSettings, or a full image would be refused when it is
// read back.
constexpr ProfiledVariable kProfiled[] = {
    {u"Setup", efi::kSetupVariableGuid},
    {u"Breeze", efi::kSetupVariableGuid},
    {u"BreezeConfig", efi::kSetupVariableGuid},
    {u"VARSTORE_OCMR_SETTINGS_NAME", kOcStoreGuid},
};

bool IsProfiled(const ProfileSetting& setting) {
  return std::any_of(std::begin(kProfiled), std::end(kProfiled),
                     [&](const ProfiledVariable& v) { return setting.name == v.name && setting.guid == v.guid; });
}

UiServiceProtocol* UiService() { return LocateProtocol<UiServiceProtocol>(); }

// The view lies over the service's own buffer and is no copy: Save must copy out of it, and a
// write through it changes the setting being edited.
std::optional<MutableByteView> Cached(UiServiceProtocol& service, const char16_t* name, const efi::Guid& guid) {
  void* buffer = nullptr;
  uint64_t size = 0;
  if (service.find_cached_variable == nullptr || IsError(service.find_cached_variable(name, &guid, &buffer, &size)) ||
      buffer == nullptr) {
    return std::nullopt;
  }
  return MutableByteView(static_cast<uint8_t*>(buffer), size);
}

uint32_t Crc32(ByteView bytes) {
  uint32_t crc = 0;
  if (efi::BootServices* boot = GetBootServices()) (void)boot->calculate_crc32(bytes.data(), bytes.size(), &crc);
  return crc;
}

// A model of exactly 32 characters leaves no room for a terminator, so the search is bounded by
// the field and then yields all 32.
std::string ModelOf(const ImageHeader& header) {
  const char* end = std::find(header.model, header.model + kModelBytes, '\0');
  return std::string(header.model, end);
}

int64_t Save(uint64_t* size, void** buffer) {
  UiServiceProtocol* service = UiService();
  if (service == nullptr) return profile_result::kFailed;
  std::vector<ProfileSetting> settings;
  for (const ProfiledVariable& variable : kProfiled) {
    // A variable without a cached copy is left out, so a profile may carry fewer settings than the
    // list has. Only an empty result counts as a failure.
    const auto bytes = Cached(*service, variable.name, variable.guid);
    if (bytes) settings.push_back({variable.name, variable.guid, Bytes(bytes->begin(), bytes->end())});
  }
  if (settings.empty()) return profile_result::kFailed;
  const Bytes image = MakeProfileImage(CurrentProfileTags(), settings);
  // The vector is freed when this call returns, so the caller gets a pool copy, and Release passes
  // its ownership on. The outputs are set only once nothing can fail any more.
  auto pool = PoolBuffer::Allocate(image.size());
  if (!pool) return profile_result::kFailed;
  std::memcpy(pool->data(), image.data(), image.size());
  *size = image.size();
  *buffer = pool->Release();
  Log("profile: saved %zu settings in %zu bytes", settings.size(), image.size());
  return profile_result::kSaved;
}

int64_t Load(uint64_t size, const void* buffer) {
  if (buffer == nullptr) return profile_result::kDamaged;
  ProfileContents contents = ReadProfileImage(AsBytes(buffer, size), CurrentProfileTags());
  if (contents.result != profile_result::kLoaded) {
    Log("profile: refused (%lld)", static_cast<long long>(contents.result));
    return contents.result;
  }
  UiServiceProtocol* service = UiService();
  if (service == nullptr) return profile_result::kFailed;
  // Every setting must fit its variable as this firmware lays it out before any is written.
  std::vector<MutableByteView> targets;
  for (const ProfileSetting& setting : contents.settings) {
    const auto target = Cached(*service, setting.name.c_str(), setting.guid);
    if (!target || target->size() != setting.data.size()) return profile_result::kOtherPlatform;
    targets.push_back(*target);
  }
  // targets[i] belongs to settings[i], as the first pass added one target for each setting in
  // order and returned on the first misfit. The sizes are already known to be equal.
  for (size_t i = 0; i < targets.size(); ++i) {
    std::memcpy(targets[i].data(), contents.settings[i].data.data(), targets[i].size());
  }
  Log("profile: loaded %zu settings", targets.size());
  return profile_result::kLoaded;
}

}  // namespace

// Leaf 1 EAX 0x000906EA has base family 6 and gives 6; 0x00870F10 has base 0xF and extended family
// 8, which gives 15 + 8 = 23.
uint32_t ProcessorFamily(const CpuidResult& leaf1) {
  const uint32_t base = (leaf1.eax >> 8) & 0xF;
  return base == 0xF ? base + ((leaf1.eax >> 20) & 0xFF) : base;
}

ProfileTags CurrentProfileTags() { return {settings::kModel, ProcessorFamily(GetHardware().Cpuid(1, 0))}; }

Bytes MakeProfileImage(const ProfileTags& tags, std::span<const ProfileSetting> settings) {
  ImageHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.format = kFormat;
  header.count = static_cast<uint16_t>(settings.size());
  std::memcpy(header.model, tags.model.data(), std::min(tags.model.size(), kModelBytes));
  header.processor_family = tags.processor_family;
  Bytes image;
  AppendBytes(image, header);
  for (const ProfileSetting& setting : settings) {
    const SettingHeader entry{setting.guid, static_cast<uint16_t>(setting.name.size()), 0,
                              static_cast<uint32_t>(setting.data.size())};
    AppendBytes(image, entry);
    // Names go out as bare 16-bit units, with the length only in the entry: "Setup" is stored as 5
    // and takes 10 bytes.
    for (const char16_t c : setting.name) AppendBytes(image, static_cast<uint16_t>(c));
    AppendBytes(image, ByteView(setting.data));
  }
  // The total is known only now, so the header went in with size 0 and is patched here, before the
  // CRC that covers it. One "Setup" setting with 100 data bytes makes 56 + 24 + 10 + 100 + 4 =
  // 194.
  const uint32_t total = static_cast<uint32_t>(image.size() + kCrcBytes);
  StoreUnaligned(image.data() + offsetof(ImageHeader, size), total);
  AppendBytes(image, Crc32(image));
  return image;
}

ProfileContents ReadProfileImage(ByteView image, const ProfileTags& tags) {
  ProfileContents damaged;
  // At least 60 bytes, which also keeps the subtractions of kCrcBytes below from wrapping around.
  if (image.size() < sizeof(ImageHeader) + kCrcBytes) return damaged;
  // The reader ends before the CRC, so no setting can claim those bytes as its data.
  ByteReader reader(image.first(image.size() - kCrcBytes));
  const auto header = reader.Read<ImageHeader>();
  const uint32_t stored_crc = LoadUnaligned<uint32_t>(image.data() + image.size() - kCrcBytes);
  // The cheap header checks come first, and the CRC is calculated only for an image whose size and
  // format already fit.
  if (!header || std::memcmp(header->magic, kMagic, sizeof kMagic) != 0 || header->format != kFormat ||
      header->size != image.size() || header->count > kMostSettings ||
      stored_crc != Crc32(image.first(image.size() - kCrcBytes))) {
    return damaged;
  }
  // The model is compared before the processor, so an image that differs in both is reported as
  // another platform's.
  if (ModelOf(*header) != tags.model) return {profile_result::kOtherPlatform, {}};
  if (header->processor_family != tags.processor_family) return {profile_result::kOtherProcessor, {}};
  ProfileContents contents{profile_result::kLoaded, {}};
  for (uint16_t i = 0; i < header->count; ++i) {
    const auto entry = reader.Read<SettingHeader>();
    if (!entry || entry->name_characters == 0 || entry->name_characters > kMostNameCharacters) return damaged;
    const auto name = reader.ReadBytes(size_t{entry->name_characters} * 2);
    const auto data = reader.ReadBytes(entry->data_size);
    if (!name || !data) return damaged;
    ProfileSetting setting{{}, entry->guid, Bytes(data->begin(), data->end())};
    for (size_t c = 0; c < name->size(); c += 2) {
      // Put together from single bytes, low byte first, because data of odd length before it can
      // leave a name at an odd offset. 0x53, 0x00 becomes 'S'.
      setting.name.push_back(static_cast<char16_t>((*name)[c] | (*name)[c + 1] << 8));
    }
    const bool twice = std::any_of(contents.settings.begin(), contents.settings.end(), [&](const ProfileSetting& s) {
      return s.name == setting.name && s.guid == setting.guid;
    });
    if (twice || !IsProfiled(setting)) return damaged;
    contents.settings.push_back(std::move(setting));
  }
  // Bytes left after the last counted setting mean that the count and the contents disagree, which
  // a matching CRC alone would not show.
  if (!reader.empty()) return damaged;
  return contents;
}

// For a load, size and buffer are inputs; for a save, they receive the new image. An unknown mode
// fails without touching either.
int64_t EFIAPI AnswerProfileCallback(uint64_t mode, uint64_t* size, void** buffer) {
  if (size == nullptr || buffer == nullptr) return profile_result::kFailed;
  switch (static_cast<ProfileMode>(mode)) {
    case ProfileMode::kLoad:
      return Load(*size, *buffer);
    case ProfileMode::kSave:
      return Save(size, buffer);
  }
  return profile_result::kFailed;
}

Status OpenProfilePage() {
  UiServiceProtocol* service = UiService();
  if (service == nullptr || service->launch_profile_page == nullptr) return Status::kNotFound;
  return service->launch_profile_page(AnswerProfileCallback);
}

}  // namespace kova::board
