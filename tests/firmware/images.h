#pragma once
// Test images: in-process entry points that LoadImage finds by device path or by the bytes of the buffer (or file)
// it is given, with a Loaded Image protocol on each image handle. Exit unwinds to the StartImage that started the
// image, so only the image's own frames (test code) are skipped.

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/loaded_image.h"

namespace kova::test {

class Pool;
class ProtocolDatabase;

class Images {
 public:
  using EntryPoint = std::function<Status(efi::Handle image, efi::SystemTable* system_table)>;
  enum class Kind { kApplication, kDriver };
  struct Description {
    EntryPoint entry;
    Kind kind = Kind::kApplication;
    Bytes package_list;  // installed as the image's HII package list when not empty
    efi::MemoryType code_type = efi::MemoryType::kLoaderCode;
  };
  struct Start {
    efi::Handle image;
    Bytes device_path;
    Bytes load_options;
    Status result;
  };

  Images(Pool& pool, ProtocolDatabase& protocols);
  Images(const Images&) = delete;
  Images& operator=(const Images&) = delete;
  ~Images();

  void SetSystemTable(efi::SystemTable* system_table) { system_table_ = system_table; }
  // Reads a file named by a device path (a volume's path and a file path node); with the boot policy, a path that
  // names a whole drive reads its default boot file. The fixture supplies it.
  void SetFileReader(std::function<std::optional<Bytes>(ByteView device_path, bool boot_policy)> reader) {
    file_reader_ = std::move(reader);
  }

  // Found by the whole device path of LoadImage.
  void Register(ByteView device_path, Description image);
  // Found by the bytes of the source buffer, or of the file the device path names.
  void RegisterContents(ByteView contents, Description image);
  // LoadImage of exactly this path or these contents fails with `status`.
  void FailLoad(ByteView device_path_or_contents, Status status);

  // The boot services.
  Status LoadImage(bool boot_policy, efi::Handle parent, const efi::DevicePathProtocol* path, const void* buffer,
                   uint64_t size, efi::Handle* image);
  Status StartImage(efi::Handle image, uint64_t* exit_data_size, efi::Char16** exit_data);
  Status Exit(efi::Handle image, Status status, uint64_t exit_data_size, efi::Char16* exit_data);
  Status UnloadImage(efi::Handle image);

  // Makes a handle with a Loaded Image protocol for code the test runs itself (the driver under test).
  efi::Handle AddRunningImage(ByteView device_path, ByteView package_list = {});
  // Installs (or replaces) the HII package list protocol of an image.
  void AttachPackageList(efi::Handle image, ByteView package_list);
  efi::LoadedImageProtocol* LoadedImage(efi::Handle image);
  const std::vector<Start>& starts() const { return starts_; }
  bool IsLoaded(efi::Handle image) const { return loaded_.count(image) != 0; }

 private:
  struct Loaded {
    efi::LoadedImageProtocol protocol{};
    Bytes file_path;    // what the loaded image protocol points at
    Bytes device_path;  // the whole path, for the loaded-image device path protocol
    Bytes package_list;
    Description description;
    bool started = false;
    bool running = false;
    std::jmp_buf* exit_target = nullptr;
    Status exit_status = Status::kSuccess;
    uint64_t exit_data_size = 0;
    efi::Char16* exit_data = nullptr;
  };

  efi::Handle Install(std::unique_ptr<Loaded> image, efi::Handle parent);
  void Remove(efi::Handle image);
  const Description* Lookup(ByteView path, std::optional<ByteView> contents) const;

  Pool& pool_;
  ProtocolDatabase& protocols_;
  efi::SystemTable* system_table_ = nullptr;
  std::function<std::optional<Bytes>(ByteView, bool)> file_reader_;
  std::vector<std::pair<Bytes, Description>> by_path_;
  std::vector<std::pair<Bytes, Description>> by_contents_;
  std::vector<std::pair<Bytes, Status>> failures_;
  std::map<efi::Handle, std::unique_ptr<Loaded>> loaded_;
  std::vector<Start> starts_;
};

}  // namespace kova::test
