/*
 * Simulates drives with one partition each and publishes them through the EFI block, disk, file
 * system and device path protocols. Calls arrive at static thunks, which find the Volume from the
 * protocol's address or, for files, from a registry of open handles. Files live in a tree of nodes
 * and raw blocks in a separate byte array, so a change through one doesn't show in the other. A
 * handle shares ownership of its node and must be in both the registry and its volume's own map
 * until it is closed. The container at the end creates the drives and resolves device paths to
 * file contents.
 */
#include "tests/firmware/volumes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/firmware/events.h"
#include "tests/firmware/protocol_database.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

// Block and disk calls must pass this number, or they get kMediaChanged.
constexpr uint32_t kMediaId = 1;
// Block 0 of the partition is therefore block 1 of the disk.
constexpr uint64_t kPartitionStart = 1;  // in blocks: the partition leaves room for a partition table

// Folds ASCII letters alone, so accented letters that differ in case stay different.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  // The lengths must be compared first, because std::equal reads as many characters from `b` as
  // `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// Empty parts are dropped, so leading, trailing and doubled backslashes make no difference here.
// The parts are views into `path`, which must outlive them.
std::vector<std::u16string_view> Components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further backslash, find returns npos and the minimum turns it into the end of the
    // path. For "a\b" the parts are [0,1) and [2,3); start then becomes 4, past the size of 3, and
    // the loop ends.
    const size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Needs a current TestFirmware. Info calls it at each query, so file times follow the firmware's
// clock and are not kept with the node.
efi::Time Now() {
  efi::Time time{};
  TestFirmware::Current().GetTime(&time, nullptr);
  return time;
}

// Open files of every volume, so that a file handle finds its volume and a closed one is refused.
std::map<const efi::FileProtocol*, Volume*>& OpenFiles() {
  // Created at first use, so it doesn't depend on the order in which static objects of different
  // source files are set up.
  static std::map<const efi::FileProtocol*, Volume*> files;
  return files;
}

template <typename Call>
Status OnFile(efi::FileProtocol* self, Call call) {
  // The handle is looked up by address and not dereferenced, so a pointer whose record Close has
  // already freed gets kInvalidParameter.
  Volume* volume = Volume::OwnerOf(self);
  return volume == nullptr ? Status::kInvalidParameter : call(*volume);
}

// The protocol structure holds plain function pointers, so these free functions stand in for the
// member functions and find the object through OnFile.
Status EFIAPI OpenThunk(efi::FileProtocol* self, efi::FileProtocol** handle, const efi::Char16* name, uint64_t mode,
                        uint64_t attributes) {
  return OnFile(self, [&](Volume& v) { return v.Open(self, handle, name, mode, attributes); });
}
Status EFIAPI CloseThunk(efi::FileProtocol* self) {
  return OnFile(self, [&](Volume& v) { return v.Close(self); });
}
Status EFIAPI DeleteThunk(efi::FileProtocol* self) {
  return OnFile(self, [&](Volume& v) { return v.Delete(self); });
}
Status EFIAPI ReadThunk(efi::FileProtocol* self, uint64_t* size, void* buffer) {
  return OnFile(self, [&](Volume& v) { return v.Read(self, size, buffer); });
}
Status EFIAPI WriteThunk(efi::FileProtocol* self, uint64_t* size, const void* buffer) {
  return OnFile(self, [&](Volume& v) { return v.Write(self, size, buffer); });
}
Status EFIAPI GetPositionThunk(efi::FileProtocol* self, uint64_t* position) {
  return OnFile(self, [&](Volume& v) { return v.GetPosition(self, position); });
}
Status EFIAPI SetPositionThunk(efi::FileProtocol* self, uint64_t position) {
  return OnFile(self, [&](Volume& v) { return v.SetPosition(self, position); });
}
Status EFIAPI GetInfoThunk(efi::FileProtocol* self, const efi::Guid* type, uint64_t* size, void* buffer) {
  return OnFile(self, [&](Volume& v) { return v.GetInfo(self, type, size, buffer); });
}
Status EFIAPI SetInfoThunk(efi::FileProtocol* self, const efi::Guid* type, uint64_t size, const void* buffer) {
  return OnFile(self, [&](Volume& v) { return v.SetInfo(self, type, size, buffer); });
}
Status EFIAPI FlushThunk(efi::FileProtocol* self) {
  return OnFile(self, [&](Volume& v) { return v.Flush(self); });
}
// The asynchronous forms complete at once and signal the token's event.
Status Complete(efi::FileIoToken* token, Status status) {
  // The result must be in the token before the event is signalled, since whoever waits for the
  // event reads it there. The call itself reports success even if the operation failed, and a null
  // event is allowed.
  token->status = status;
  if (token->event != nullptr) TestFirmware::Current().events().SignalEvent(token->event);
  return Status::kSuccess;
}
Status EFIAPI OpenExThunk(efi::FileProtocol* self, efi::FileProtocol** handle, const efi::Char16* name, uint64_t mode,
                          uint64_t attributes, efi::FileIoToken* token) {
  if (token == nullptr) return Status::kInvalidParameter;
  // The operation runs before Complete does, so `*handle` is already set when the event is
  // signalled.
  return Complete(token, OpenThunk(self, handle, name, mode, attributes));
}
Status EFIAPI ReadExThunk(efi::FileProtocol* self, efi::FileIoToken* token) {
  if (token == nullptr) return Status::kInvalidParameter;
  // The token's size serves as both input and output: after the call it holds the number of bytes
  // read.
  return Complete(token, ReadThunk(self, &token->buffer_size, token->buffer));
}
Status EFIAPI WriteExThunk(efi::FileProtocol* self, efi::FileIoToken* token) {
  if (token == nullptr) return Status::kInvalidParameter;
  return Complete(token, WriteThunk(self, &token->buffer_size, token->buffer));
}
Status EFIAPI FlushExThunk(efi::FileProtocol* self, efi::FileIoToken* token) {
  if (token == nullptr) return Status::kInvalidParameter;
  return Complete(token, FlushThunk(self));
}

}  // namespace

// The protocol structures are the first members of their records, so the records are found from them.
struct VolumeThunks {
  template <typename Record>
  static Record* RecordOf(void* protocol) {
    // The cast holds only while `protocol` stays the first member of the record.
    return reinterpret_cast<Record*>(protocol);
  }
  static Status EFIAPI OpenVolume(efi::SimpleFileSystemProtocol* self, efi::FileProtocol** root) {
    return RecordOf<Volume::FileSystem>(self)->volume->OpenVolume(root);
  }
  // There is no device state to reset, and FlushBlocks has nothing to do because writes go
  // straight into the byte array.
  static Status EFIAPI ResetBlocks(efi::BlockIoProtocol*, bool) { return Status::kSuccess; }
  static Status EFIAPI ReadBlocks(efi::BlockIoProtocol* self, uint32_t media_id, efi::Lba lba, uint64_t size,
                                  void* buffer) {
    // The same functions serve the disk and the partition; the record's flag tells which of them
    // was called.
    auto* device = RecordOf<Volume::BlockDevice>(self);
    return device->volume->ReadBlocks(device->partition, media_id, lba, size, buffer);
  }
  static Status EFIAPI WriteBlocks(efi::BlockIoProtocol* self, uint32_t media_id, efi::Lba lba, uint64_t size,
                                   const void* buffer) {
    auto* device = RecordOf<Volume::BlockDevice>(self);
    return device->volume->WriteBlocks(device->partition, media_id, lba, size, buffer);
  }
  static Status EFIAPI FlushBlocks(efi::BlockIoProtocol*) { return Status::kSuccess; }
  static Status EFIAPI ReadDisk(efi::DiskIoProtocol* self, uint32_t media_id, uint64_t offset, uint64_t size,
                                void* buffer) {
    auto* device = RecordOf<Volume::DiskDevice>(self);
    // A disk I/O record has no volume of its own and reaches it through the block device it is
    // paired with.
    return device->blocks->volume->ReadDisk(device->blocks->partition, media_id, offset, size, buffer);
  }
  static Status EFIAPI WriteDisk(efi::DiskIoProtocol* self, uint32_t media_id, uint64_t offset, uint64_t size,
                                 const void* buffer) {
    auto* device = RecordOf<Volume::DiskDevice>(self);
    return device->blocks->volume->WriteDisk(device->blocks->partition, media_id, offset, size, buffer);
  }
};

// Builds the disk's and the partition's device paths, fills the protocol records and publishes two
// handles. The records hold `this` and the addresses of members, so a Volume must stay where it
// was constructed.
Volume::Volume(ProtocolDatabase& protocols, Events& events, int index, Options options)
    : protocols_(protocols), events_(events), options_(std::move(options)) {
  // The root has no name and no parent. Walk relies on the absent parent to stop ".." from
  // climbing higher.
  root_ = std::make_shared<Node>();
  root_->directory = true;
  root_->attributes = efi::kFileDirectory;
  // Starts as zeros, with no partition table written. The cast comes before the multiplication, so
  // the product is computed as size_t.
  disk_.assign(static_cast<size_t>(options_.disk_blocks) * options_.block_size, 0);

  // Removable drives sit on the USB controller, fixed ones on the SATA controller, one port each.
  const Bytes root_bridge = device_paths::Node(efi::device_path::kTypeAcpi, efi::device_path::kAcpiAcpi,
                                               {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  // `path` grows from the controller to the partition and is copied at two points, so disk_path_
  // is a prefix of partition_path_ up to its end node.
  Bytes path = root_bridge;
  if (options_.removable) {
    AppendBytes(path, ByteView(device_paths::Pci(0x14, 0)));
    AppendBytes(path, ByteView(device_paths::Node(efi::device_path::kTypeMessaging, efi::device_path::kMessagingUsb,
                                                  {static_cast<uint8_t>(index), 0})));
  } else {
    AppendBytes(path, ByteView(device_paths::Pci(0x1F, 2)));
    // The port is stored low byte first, as device path fields are.
    const uint16_t port = static_cast<uint16_t>(index);
    AppendBytes(path, ByteView(device_paths::Node(
                          efi::device_path::kTypeMessaging, efi::device_path::kMessagingSata,
                          {static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), 0xFF, 0xFF, 0, 0})));
  }
  disk_path_ = device_paths::Append(path, {});
  efi::HardDriveNode partition{};
  partition.partition_number = 1;
  partition.partition_start = kPartitionStart;
  // A disk of 100 blocks has a partition of 99, from block 1 to block 99.
  partition.partition_size = options_.disk_blocks - kPartitionStart;
  // Differs from drive to drive, 0x4B for the first and 0x4C for the second, so their partition
  // nodes differ too.
  partition.signature[0] = static_cast<uint8_t>(0x4B + index);
  partition.mbr_type = efi::kMbrTypePcAt;
  partition.signature_type = efi::kSignatureMbr;
  // device_paths::Node is given the type and subtype separately, so just the part after the node's
  // header is copied.
  Bytes partition_node(sizeof(partition) - sizeof(efi::DevicePathProtocol));
  std::memcpy(partition_node.data(), reinterpret_cast<const uint8_t*>(&partition) + sizeof(efi::DevicePathProtocol),
              partition_node.size());
  AppendBytes(path, ByteView(device_paths::Node(efi::device_path::kTypeMedia, efi::device_path::kMediaHardDrive,
                                                partition_node)));
  partition_path_ = device_paths::Append(path, {});

  file_system_.protocol = {efi::FileProtocol::kRevision, VolumeThunks::OpenVolume};
  file_system_.volume = this;
  // The two devices differ in the partition flag and the last block. For 100 blocks the disk's
  // last is 99 and the partition's is 98, as the partition counts from its own start. The
  // initializers are positional and must follow the order of the structures' fields.
  for (BlockDevice* device : {&disk_device_, &partition_device_}) {
    const bool is_partition = device == &partition_device_;
    device->media = {kMediaId,
                     options_.removable,
                     true,
                     is_partition,
                     options_.read_only,
                     false,
                     options_.block_size,
                     0,
                     is_partition ? options_.disk_blocks - kPartitionStart - 1 : options_.disk_blocks - 1,
                     0,
                     1,
                     0};
    // Clients read the media through this pointer, so a change that Eject makes reaches those that
    // kept the protocol.
    device->protocol = {0x00010000,
                        &device->media,
                        VolumeThunks::ResetBlocks,
                        VolumeThunks::ReadBlocks,
                        VolumeThunks::WriteBlocks,
                        VolumeThunks::FlushBlocks};
    device->volume = this;
    device->partition = is_partition;
  }
  disk_io_ = {{0x00010000, VolumeThunks::ReadDisk, VolumeThunks::WriteDisk}, &disk_device_};
  partition_io_ = {{0x00010000, VolumeThunks::ReadDisk, VolumeThunks::WriteDisk}, &partition_device_};
  // The database is given pointers into this object, including the path buffers, so neither path
  // may be reallocated while it is installed.
  protocols_.InstallAll(&disk_handle_, {{efi::DevicePathProtocol::kGuid, disk_path_.data()},
                                        {efi::BlockIoProtocol::kGuid, &disk_device_.protocol},
                                        {efi::DiskIoProtocol::kGuid, &disk_io_.protocol}});
  protocols_.InstallAll(&partition_handle_, {{efi::DevicePathProtocol::kGuid, partition_path_.data()},
                                             {efi::BlockIoProtocol::kGuid, &partition_device_.protocol},
                                             {efi::DiskIoProtocol::kGuid, &partition_io_.protocol},
                                             {efi::SimpleFileSystemProtocol::kGuid, &file_system_.protocol}});
}

Volume::~Volume() {
  // Takes the handles still open out of the registry, so a late call on one is refused instead of
  // reaching a destroyed volume.
  for (auto& [handle, file] : open_) OpenFiles().erase(handle);
}

// Pulls the drive out: the partition's protocols go first, then the disk's. Open file handles stay
// registered, so their holders can still close them, while reads, writes and opens meet the
// presence check.
void Volume::Eject() {
  // A second Eject does nothing, because the handles are cleared below.
  if (partition_handle_ == nullptr) return;
  protocols_.UninstallAll(partition_handle_, {{efi::SimpleFileSystemProtocol::kGuid, &file_system_.protocol},
                                              {efi::DiskIoProtocol::kGuid, &partition_io_.protocol},
                                              {efi::BlockIoProtocol::kGuid, &partition_device_.protocol},
                                              {efi::DevicePathProtocol::kGuid, partition_path_.data()}});
  protocols_.UninstallAll(disk_handle_, {{efi::DiskIoProtocol::kGuid, &disk_io_.protocol},
                                         {efi::BlockIoProtocol::kGuid, &disk_device_.protocol},
                                         {efi::DevicePathProtocol::kGuid, disk_path_.data()}});
  partition_handle_ = nullptr;
  disk_handle_ = nullptr;
  // A client that kept a block or disk I/O pointer gets kNoMedia from now on.
  disk_device_.media.media_present = false;
  partition_device_.media.media_present = false;
}

Bytes Volume::FilePath(std::u16string_view path) const {
  return device_paths::Append(partition_path_, device_paths::Append(device_paths::FilePath(path), {}));
}

bool Volume::Owns(const efi::FileProtocol* file) const {
  // The cast just satisfies the map's key type; the pointer is compared and not written through.
  return open_.count(const_cast<efi::FileProtocol*>(file)) != 0;
}

Volume* Volume::OwnerOf(const efi::FileProtocol* file) {
  const auto found = OpenFiles().find(file);
  return found == OpenFiles().end() ? nullptr : found->second;
}

// Null means that the handle is closed or belongs to another volume. The pointer is good until
// Close frees the record.
Volume::OpenFile* Volume::Find(efi::FileProtocol* self) {
  const auto found = open_.find(self);
  return found == open_.end() ? nullptr : found->second.get();
}

// Returns the node that `path` names, with `parent` and `leaf` describing it. If just the last
// part is absent, it returns null but fills in both, so the caller can create the node there. For
// any other failure it returns null and leaves them alone, so a null `parent` tells the caller
// that nothing can be created.
std::shared_ptr<Volume::Node> Volume::Walk(const std::shared_ptr<Node>& from, std::u16string_view path,
                                           bool make_directories, std::shared_ptr<Node>* parent,
                                           std::u16string* leaf) const {
  // A leading backslash means the root, whatever `from` is.
  std::shared_ptr<Node> node = !path.empty() && path[0] == u'\\' ? root_ : from;
  const auto parts = Components(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::u16string_view part = parts[i];
    if (part == u".") continue;
    if (part == u"..") {
      const auto up = node->parent.lock();
      // Going above the root fails instead of staying there.
      if (up == nullptr) return nullptr;
      node = up;
      continue;
    }
    // The path tries to go through a file.
    if (!node->directory) return nullptr;
    const auto child = std::find_if(node->children.begin(), node->children.end(),
                                    [&](const auto& c) { return SameName(c->name, part); });
    if (child != node->children.end()) {
      node = *child;
      continue;
    }
    // The last part is left for the caller even when directories may be made, since the caller
    // knows whether it should be a file.
    const bool last = i + 1 == parts.size();
    if (last) {
      if (parent != nullptr) *parent = node;
      if (leaf != nullptr) *leaf = std::u16string(part);
      return nullptr;
    }
    if (!make_directories) return nullptr;
    auto made = std::make_shared<Node>();
    made->name = std::u16string(part);
    made->directory = true;
    made->attributes = efi::kFileDirectory;
    // The link to the parent is weak and the one to the child is shared, so the tree has no
    // ownership cycle and a removed branch can be freed.
    made->parent = node;
    node->children.push_back(made);
    node = made;
  }
  if (parent != nullptr) *parent = node->parent.lock();
  if (leaf != nullptr) *leaf = node->name;
  return node;
}

// Plants a file for a test, making the directories on the way. It doesn't look at the read-only
// option, the capacity or the injected failures.
void Volume::WriteFile(std::u16string_view path, ByteView contents) {
  std::shared_ptr<Node> parent;
  std::u16string leaf;
  auto node = Walk(root_, path, true, &parent, &leaf);
  if (node == nullptr) {
    // The path runs through a file or above the root, and nothing is written.
    if (parent == nullptr) return;
    node = std::make_shared<Node>();
    node->name = leaf;
    node->attributes = efi::kFileArchive;
    node->parent = parent;
    parent->children.push_back(node);
  }
  // Replaces the old contents completely; an existing file keeps its attributes and the spelling
  // of its name.
  node->data.assign(contents.begin(), contents.end());
}

void Volume::MakeDirectory(std::u16string_view path) {
  // "EFI\BOOT" becomes "EFI\BOOT\.", so BOOT is no longer the last part and Walk creates it like
  // the others.
  const std::u16string with_marker = std::u16string(path) + u"\\.";
  // The trailing "." makes every named part a directory on the way.
  Walk(root_, with_marker, true, nullptr, nullptr);
}

// Gives a copy of the contents. An empty file yields empty bytes, while an absent path and a
// directory both yield nullopt.
std::optional<Bytes> Volume::ReadFile(std::u16string_view path) const {
  const auto node = Walk(root_, path, false, nullptr, nullptr);
  if (node == nullptr || node->directory) return std::nullopt;
  return node->data;
}

bool Volume::Exists(std::u16string_view path) const { return Walk(root_, path, false, nullptr, nullptr) != nullptr; }

bool Volume::Remove(std::u16string_view path) {
  const auto node = Walk(root_, path, false, nullptr, nullptr);
  // The root has no parent to be taken from. Any other node found by Walk has one, so the lock
  // below succeeds.
  if (node == nullptr || node == root_) return false;
  const auto parent = node->parent.lock();
  // A directory goes with everything beneath it. Handles open on a removed node keep it alive and
  // usable.
  std::erase(parent->children, node);
  return true;
}

// Names come in the order in which they were created, for one level only. An absent path and a
// file give the same empty list as an empty directory.
std::vector<std::u16string> Volume::List(std::u16string_view path) const {
  std::vector<std::u16string> names;
  const auto node = Walk(root_, path, false, nullptr, nullptr);
  if (node == nullptr || !node->directory) return names;
  for (const auto& child : node->children) names.push_back(child->name);
  return names;
}

// Adds up the data bytes without rounding to blocks, using an explicit stack instead of recursion.
// A node removed from the tree no longer counts, even if a handle keeps it alive.
uint64_t Volume::Used() const {
  uint64_t used = 0;
  std::vector<const Node*> pending = {root_.get()};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    used += node->data.size();
    for (const auto& child : node->children) pending.push_back(child.get());
  }
  return used;
}

efi::FileProtocol* Volume::NewHandle(std::shared_ptr<Node> node, uint64_t mode) {
  auto file = std::make_unique<OpenFile>();
  // The order must follow the fields of the protocol structure, with the asynchronous forms that
  // belong to revision 2 at the end.
  file->protocol = {efi::FileProtocol::kRevision2,
                    OpenThunk,
                    CloseThunk,
                    DeleteThunk,
                    ReadThunk,
                    WriteThunk,
                    GetPositionThunk,
                    SetPositionThunk,
                    GetInfoThunk,
                    SetInfoThunk,
                    FlushThunk,
                    OpenExThunk,
                    ReadExThunk,
                    WriteExThunk,
                    FlushExThunk};
  file->volume = this;
  file->node = std::move(node);
  file->mode = mode;
  // Taken before the record is moved into the map, which leaves `file` null. The record is on the
  // heap, so the address stays the same as the map grows.
  efi::FileProtocol* handle = &file->protocol;
  open_[handle] = std::move(file);
  // OnFile finds the volume here and Find the record in open_; Close removes the handle from both.
  OpenFiles()[handle] = this;
  return handle;
}

// Each call makes a new handle with its own position, to be closed separately.
Status Volume::OpenVolume(efi::FileProtocol** root) {
  if (root == nullptr) return Status::kInvalidParameter;
  if (!present()) return Status::kNoMedia;
  *root = NewHandle(root_, efi::kFileModeRead | (options_.read_only ? 0 : efi::kFileModeWrite));
  return Status::kSuccess;
}

Status Volume::Open(efi::FileProtocol* self, efi::FileProtocol** handle, const efi::Char16* name, uint64_t mode,
                    uint64_t attributes) {
  OpenFile* from = Find(self);
  if (from == nullptr || handle == nullptr || name == nullptr) return Status::kInvalidParameter;
  // Writing without reading, or creating without writing, is refused.
  if (mode != efi::kFileModeRead && mode != (efi::kFileModeRead | efi::kFileModeWrite) &&
      mode != (efi::kFileModeRead | efi::kFileModeWrite | efi::kFileModeCreate)) {
    return Status::kInvalidParameter;
  }
  if (!present()) return Status::kNoMedia;
  if ((attributes & ~efi::kFileValidAttributes) != 0) return Status::kInvalidParameter;
  // Asked after the arguments have passed, so a malformed call doesn't count as an open.
  if (faults_ != nullptr) {
    if (const auto fault = faults_->Call(FaultKind::kFileOpen)) return *fault;
  }
  const bool writing = (mode & efi::kFileModeWrite) != 0;
  // Comes before the lookup, so on a read-only volume even an absent file gives kWriteProtected
  // when opened for writing.
  if (writing && options_.read_only) return Status::kWriteProtected;
  const std::u16string_view path(name);
  // A relative name opened from a file is looked up in that file's directory. The root takes over
  // if that directory no longer exists.
  std::shared_ptr<Node> start = from->node->directory ? from->node : from->node->parent.lock();
  if (start == nullptr) start = root_;
  std::shared_ptr<Node> parent;
  std::u16string leaf;
  auto node = Walk(start, path, false, &parent, &leaf);
  if (node == nullptr) {
    // Only the last part can be created. Creating "\A\b.txt" without a directory A gives
    // kNotFound, because Walk then leaves `parent` null.
    if ((mode & efi::kFileModeCreate) == 0 || parent == nullptr || leaf.empty()) return Status::kNotFound;
    // This setting blocks the creation of a file, but not the opening of an existing one for
    // writing.
    if (failing_writes_ != Status::kSuccess) return failing_writes_;
    node = std::make_shared<Node>();
    node->name = leaf;
    node->directory = (attributes & efi::kFileDirectory) != 0;
    // The archive attribute is added to files and not to directories.
    node->attributes = attributes | (node->directory ? 0 : efi::kFileArchive);
    node->parent = parent;
    parent->children.push_back(node);
  } else if (writing && (node->attributes & efi::kFileReadOnly) != 0) {
    // Applies to files that were there before the call, so a file just created with the read-only
    // attribute still gets its writable handle.
    return Status::kAccessDenied;
  }
  *handle = NewHandle(node, mode);
  return Status::kSuccess;
}

// The handle is gone even if an injected fault makes the call fail, so closing it again gives
// kInvalidParameter.
Status Volume::Close(efi::FileProtocol* self) {
  // `self` lies inside the record that the next line frees, so the registry entry goes first;
  // after that the pointer may not be used.
  OpenFiles().erase(self);
  open_.erase(self);
  if (faults_ != nullptr) {
    if (const auto fault = faults_->Call(FaultKind::kFileClose)) return *fault;
  }
  return Status::kSuccess;
}

Status Volume::Delete(efi::FileProtocol* self) {
  OpenFile* file = Find(self);
  if (file == nullptr) return Status::kInvalidParameter;
  // Keeps the node alive, since Close destroys the record that `file` points to. For the same
  // reason the conditions below are evaluated before the call.
  const auto node = file->node;
  const bool removable = node != root_ && (file->mode & efi::kFileModeWrite) != 0 && !options_.read_only && present() &&
                         (!node->directory || node->children.empty()) && failing_writes_ == Status::kSuccess;
  // A valid handle is closed whether or not the file can be deleted, and the status of the close
  // is dropped.
  Close(self);
  if (!removable) return Status::kWarnDeleteFailure;
  const auto parent = node->parent.lock();
  // The parent is gone if its directory was removed from the tree while this handle was open.
  if (parent != nullptr) std::erase(parent->children, node);
  return Status::kSuccess;
}

// Builds the structure followed by the name. The header is copied in last, over the space reserved
// for it, because its size field needs the final length.
Bytes Volume::Info(const Node& node) const {
  Bytes bytes(sizeof(efi::FileInfo));
  const efi::Time now = Now();
  efi::FileInfo info{};
  info.file_size = node.data.size();
  // Rounds up to whole blocks: with 512-byte blocks, 513 bytes give 1024 and an empty file gives
  // 0.
  info.physical_size = (node.data.size() + options_.block_size - 1) / options_.block_size * options_.block_size;
  info.create_time = now;
  info.last_access_time = now;
  info.modification_time = now;
  info.attribute = node.attributes;
  for (const char16_t c : node.name) AppendBytes(bytes, static_cast<uint16_t>(c));
  AppendBytes(bytes, uint16_t{0});
  info.size = bytes.size();
  std::memcpy(bytes.data(), &info, sizeof(info));
  return bytes;
}

// Like Info, but the label starts at a fixed offset within the structure, so that offset and not
// sizeof bounds the header and the copy.
Bytes Volume::SystemInfo() const {
  Bytes bytes(efi::kFileSystemInfoLabelOffset);
  efi::FileSystemInfo info{};
  info.read_only = options_.read_only;
  info.volume_size = options_.capacity;
  // WriteFile can plant more than the capacity, and the minimum then makes the free space 0
  // instead of wrapping.
  info.free_space = options_.capacity - std::min(options_.capacity, Used());
  info.block_size = options_.block_size;
  for (const char16_t c : options_.label) AppendBytes(bytes, static_cast<uint16_t>(c));
  AppendBytes(bytes, uint16_t{0});
  info.size = bytes.size();
  std::memcpy(bytes.data(), &info, efi::kFileSystemInfoLabelOffset);
  return bytes;
}

// The position counts bytes in a file and entries in a directory.
Status Volume::Read(efi::FileProtocol* self, uint64_t* size, void* buffer) {
  OpenFile* file = Find(self);
  if (file == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) return Status::kInvalidParameter;
  if (!present()) return Status::kNoMedia;
  Node& node = *file->node;
  if (node.directory) {
    // One entry for each read, and a read of nothing at the end.
    if (file->position >= node.children.size()) {
      *size = 0;
      return Status::kSuccess;
    }
    const Bytes info = Info(*node.children[file->position]);
    // The position hasn't moved, so a retry with a larger buffer gets the same entry. A size of 0
    // with a null buffer can thus ask how much the entry needs.
    if (*size < info.size()) {
      *size = info.size();
      return Status::kBufferTooSmall;
    }
    if (buffer == nullptr) return Status::kInvalidParameter;
    std::memcpy(buffer, info.data(), info.size());
    *size = info.size();
    ++file->position;
    return Status::kSuccess;
  }
  // SetPosition allows a position beyond the end, and the error shows here. Exactly at the end,
  // the read succeeds with 0 bytes.
  if (file->position > node.data.size()) return Status::kDeviceError;
  // In a 10-byte file at position 8, a request for 5 bytes gets 2, and the next one gets 0.
  const uint64_t count = std::min<uint64_t>(*size, node.data.size() - file->position);
  if (count != 0) std::memcpy(buffer, node.data.data() + file->position, count);
  file->position += count;
  *size = count;
  return Status::kSuccess;
}

Status Volume::Write(efi::FileProtocol* self, uint64_t* size, const void* buffer) {
  OpenFile* file = Find(self);
  if (file == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) return Status::kInvalidParameter;
  if (!present()) return Status::kNoMedia;
  Node& node = *file->node;
  if (node.directory) return Status::kUnsupported;
  if (options_.read_only) return Status::kWriteProtected;
  if ((file->mode & efi::kFileModeWrite) == 0) return Status::kAccessDenied;
  // This status applies until it is changed, and returns before the fault switch is asked.
  if (failing_writes_ != Status::kSuccess) return failing_writes_;
  if (faults_ != nullptr) {
    if (const auto fault = faults_->Call(FaultKind::kFileWrite)) return *fault;
  }
  const uint64_t end = file->position + *size;
  // Only growth counts against the capacity. In a 10-byte file, 5 bytes written at position 8 end
  // at 13 and need 3 more.
  if (end > node.data.size() && Used() + (end - node.data.size()) > options_.capacity) return Status::kVolumeFull;
  // Fills any gap between the old end and the position with zeros.
  if (end > node.data.size()) node.data.resize(end, 0);
  if (*size != 0) std::memcpy(node.data.data() + file->position, buffer, *size);
  // `*size` is left as it was, because a successful write takes the whole request.
  file->position = end;
  return Status::kSuccess;
}

Status Volume::GetPosition(efi::FileProtocol* self, uint64_t* position) {
  OpenFile* file = Find(self);
  if (file == nullptr || position == nullptr) return Status::kInvalidParameter;
  if (file->node->directory) return Status::kUnsupported;
  *position = file->position;
  return Status::kSuccess;
}

Status Volume::SetPosition(efi::FileProtocol* self, uint64_t position) {
  OpenFile* file = Find(self);
  if (file == nullptr) return Status::kInvalidParameter;
  if (file->node->directory) {
    // A directory can only be rewound to its first entry.
    if (position != 0) return Status::kUnsupported;
    file->position = 0;
    return Status::kSuccess;
  }
  // The special end value becomes the current size. Other positions are taken as they are, even
  // past the end, where Read fails and Write fills the gap.
  file->position = position == efi::kFilePositionEnd ? file->node->data.size() : position;
  return Status::kSuccess;
}

Status Volume::GetInfo(efi::FileProtocol* self, const efi::Guid* type, uint64_t* size, void* buffer) {
  OpenFile* file = Find(self);
  if (file == nullptr || type == nullptr || size == nullptr) return Status::kInvalidParameter;
  if (!present()) return Status::kNoMedia;
  Bytes info;
  if (*type == efi::FileInfo::kGuid) {
    info = Info(*file->node);
  } else if (*type == efi::FileSystemInfo::kGuid) {
    info = SystemInfo();
  } else if (*type == efi::FileSystemVolumeLabel::kGuid) {
    for (const char16_t c : options_.label) AppendBytes(info, static_cast<uint16_t>(c));
    AppendBytes(info, uint16_t{0});
  } else {
    return Status::kUnsupported;
  }
  // As with directory reads, the size is checked before the buffer, so a call with size 0 and no
  // buffer learns the size needed.
  if (*size < info.size()) {
    *size = info.size();
    return Status::kBufferTooSmall;
  }
  if (buffer == nullptr) return Status::kInvalidParameter;
  std::memcpy(buffer, info.data(), info.size());
  *size = info.size();
  return Status::kSuccess;
}

Status Volume::SetInfo(efi::FileProtocol* self, const efi::Guid* type, uint64_t size, const void* buffer) {
  OpenFile* file = Find(self);
  if (file == nullptr || type == nullptr || buffer == nullptr) return Status::kInvalidParameter;
  if (!present()) return Status::kNoMedia;
  if (options_.read_only) return Status::kWriteProtected;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const auto read_name = [&](size_t offset) {
    std::u16string name;
    // Stops at a zero or when two whole bytes no longer fit, so a name without a terminator can't
    // lead past the caller's buffer.
    for (size_t i = offset; i + 1 < size; i += 2) {
      const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      if (c == 0) break;
      name.push_back(c);
    }
    return name;
  };
  if (*type == efi::FileInfo::kGuid) {
    // The name takes at least 2 bytes, enough for an empty one with its terminator.
    if (size < sizeof(efi::FileInfo) + 2) return Status::kBadBufferSize;
    // Copied out because the caller's buffer may not be aligned for the structure.
    const auto info = LoadUnaligned<efi::FileInfo>(bytes);
    Node& node = *file->node;
    // Unknown attribute bits are refused, and a file can't be turned into a directory or back.
    if ((info.attribute & ~efi::kFileValidAttributes) != 0 ||
        ((info.attribute & efi::kFileDirectory) != 0) != node.directory) {
      return Status::kAccessDenied;
    }
    if ((file->mode & efi::kFileModeWrite) == 0) return Status::kAccessDenied;
    const std::u16string name = read_name(sizeof(efi::FileInfo));
    // An empty name leaves the old one, and so does one that differs only in case.
    if (!name.empty() && !SameName(name, node.name)) {
      const auto parent = node.parent.lock();
      // The root can't be renamed, and neither can a node whose directory is gone.
      if (parent == nullptr) return Status::kAccessDenied;
      // The node itself can't match, since the new name was just found to differ from its own.
      const bool taken = std::any_of(parent->children.begin(), parent->children.end(),
                                     [&](const auto& c) { return SameName(c->name, name); });
      if (taken) return Status::kAccessDenied;
      node.name = name;
    }
    // Cuts the file or extends it with zeros. A directory's size is ignored.
    if (!node.directory) node.data.resize(info.file_size, 0);
    node.attributes = info.attribute;
    return Status::kSuccess;
  }
  if (*type == efi::FileSystemInfo::kGuid) {
    if (size < efi::kFileSystemInfoLabelOffset + 2) return Status::kBadBufferSize;
    // Just the label is taken; the sizes and flags in the structure are ignored.
    options_.label = read_name(efi::kFileSystemInfoLabelOffset);
    return Status::kSuccess;
  }
  if (*type == efi::FileSystemVolumeLabel::kGuid) {
    options_.label = read_name(0);
    return Status::kSuccess;
  }
  return Status::kUnsupported;
}

// Writes reach the node at once, so there is nothing to save and only the conditions are checked.
Status Volume::Flush(efi::FileProtocol* self) {
  OpenFile* file = Find(self);
  if (file == nullptr) return Status::kInvalidParameter;
  if (!present()) return Status::kNoMedia;
  if ((file->mode & efi::kFileModeWrite) == 0) return Status::kAccessDenied;
  return Status::kSuccess;
}

Status Volume::ReadBlocks(bool partition, uint32_t media_id, efi::Lba lba, uint64_t size, void* buffer) {
  const BlockDevice& device = partition ? partition_device_ : disk_device_;
  if (!device.media.media_present) return Status::kNoMedia;
  if (media_id != device.media.media_id) return Status::kMediaChanged;
  // A null buffer is refused even for a size of 0, unlike in ReadDisk.
  if (buffer == nullptr) return Status::kInvalidParameter;
  if (size % device.media.block_size != 0) return Status::kBadBufferSize;
  const uint64_t blocks = size / device.media.block_size;
  // Written as a subtraction so that a large count can't overflow. With a last block of 98, a read
  // at block 97 may cover 98 + 1 - 97 = 2 blocks.
  if (lba > device.media.last_block || blocks > device.media.last_block + 1 - lba) return Status::kInvalidParameter;
  // Both devices share one byte array. With 512-byte blocks, block 0 of the partition starts at
  // byte 512, so data written there can also be read as block 1 of the disk.
  const uint64_t offset = (lba + (partition ? kPartitionStart : 0)) * device.media.block_size;
  if (size != 0) std::memcpy(buffer, disk_.data() + offset, size);
  return Status::kSuccess;
}

Status Volume::WriteBlocks(bool partition, uint32_t media_id, efi::Lba lba, uint64_t size, const void* buffer) {
  const BlockDevice& device = partition ? partition_device_ : disk_device_;
  if (!device.media.media_present) return Status::kNoMedia;
  if (media_id != device.media.media_id) return Status::kMediaChanged;
  if (device.media.read_only) return Status::kWriteProtected;
  if (buffer == nullptr) return Status::kInvalidParameter;
  if (size % device.media.block_size != 0) return Status::kBadBufferSize;
  const uint64_t blocks = size / device.media.block_size;
  if (lba > device.media.last_block || blocks > device.media.last_block + 1 - lba) return Status::kInvalidParameter;
  // Whatever status the test has set for file writes, block and disk writes report it as
  // kDeviceError.
  if (failing_writes_ != Status::kSuccess) return Status::kDeviceError;
  const uint64_t offset = (lba + (partition ? kPartitionStart : 0)) * device.media.block_size;
  if (size != 0) std::memcpy(disk_.data() + offset, buffer, size);
  return Status::kSuccess;
}

// Works in bytes, so neither the offset nor the size has to be a multiple of the block size.
Status Volume::ReadDisk(bool partition, uint32_t media_id, uint64_t offset, uint64_t size, void* buffer) {
  const BlockDevice& device = partition ? partition_device_ : disk_device_;
  if (!device.media.media_present) return Status::kNoMedia;
  if (media_id != device.media.media_id) return Status::kMediaChanged;
  if (buffer == nullptr && size != 0) return Status::kInvalidParameter;
  const uint64_t base = partition ? kPartitionStart * device.media.block_size : 0;
  const uint64_t limit = (device.media.last_block + 1) * device.media.block_size;
  // An offset equal to the limit passes with a size of 0. The first test keeps the subtraction in
  // the second from wrapping.
  if (offset > limit || size > limit - offset) return Status::kInvalidParameter;
  if (size != 0) std::memcpy(buffer, disk_.data() + base + offset, size);
  return Status::kSuccess;
}

Status Volume::WriteDisk(bool partition, uint32_t media_id, uint64_t offset, uint64_t size, const void* buffer) {
  const BlockDevice& device = partition ? partition_device_ : disk_device_;
  if (!device.media.media_present) return Status::kNoMedia;
  if (media_id != device.media.media_id) return Status::kMediaChanged;
  if (device.media.read_only) return Status::kWriteProtected;
  if (buffer == nullptr && size != 0) return Status::kInvalidParameter;
  const uint64_t base = partition ? kPartitionStart * device.media.block_size : 0;
  const uint64_t limit = (device.media.last_block + 1) * device.media.block_size;
  if (offset > limit || size > limit - offset) return Status::kInvalidParameter;
  // Comes after the argument checks, so a bad range still gets kInvalidParameter while writes are
  // failing.
  if (failing_writes_ != Status::kSuccess) return Status::kDeviceError;
  if (size != 0) std::memcpy(disk_.data() + base + offset, buffer, size);
  return Status::kSuccess;
}

Volume& Volumes::Add(Volume::Options options) {
  // The count so far becomes the drive's port number and goes into its partition signature.
  const int index = static_cast<int>(volumes_.size());
  // The vector holds pointers, so earlier volumes keep their addresses when it grows, and the
  // returned references stay valid with it.
  volumes_.push_back(std::make_unique<Volume>(protocols_, events_, index, std::move(options)));
  volumes_.back()->SetFaults(faults_);
  return *volumes_.back();
}

std::optional<Bytes> Volumes::ReadFile(ByteView device_path, bool boot_policy) const {
  const auto same = [&](const Bytes& path) {
    return path.size() == device_path.size() && std::equal(path.begin(), path.end(), device_path.begin());
  };
  for (const auto& volume : volumes_) {
    // With the boot policy, a path that names just a drive or its partition stands for the default
    // boot file. A longer path falls through to the loop below.
    if (boot_policy && volume->present() && (same(volume->disk_path()) || same(volume->partition_path()))) {
      return volume->ReadFile(kDefaultBootFile);
    }
  }
  for (const auto& volume : volumes_) {
    const Bytes& prefix = volume->partition_path();
    // The partition's path is compared without its 4-byte end node, since a file's path goes on
    // with more nodes at that point.
    if (!volume->present() || device_path.size() < prefix.size() ||
        !std::equal(prefix.begin(), prefix.end() - 4, device_path.begin())) {
      continue;
    }
    // The file-path nodes after the partition's, joined.
    std::u16string path;
    size_t offset = prefix.size() - 4;
    while (offset + 4 <= device_path.size()) {
      const uint8_t type = device_path[offset];
      const uint8_t sub_type = device_path[offset + 1];
      const size_t length = static_cast<size_t>(device_path[offset + 2] | device_path[offset + 3] << 8);
      // A node shorter than its own header would keep the loop from advancing, and a longer one
      // than the data would be read past the end.
      if (length < 4 || offset + length > device_path.size()) return std::nullopt;
      if (type == efi::device_path::kTypeEnd) break;
      // Another kind of node after the partition doesn't name a file, so the lookup gives up.
      if (type != efi::device_path::kTypeMedia || sub_type != efi::device_path::kMediaFilePath) return std::nullopt;
      // Nodes holding "\EFI" and "BOOT" give "\EFI\BOOT". If the second starts with its own
      // backslash the separator is doubled, which Components ignores.
      if (!path.empty() && path.back() != u'\\') path.push_back(u'\\');
      for (size_t i = offset + 4; i + 1 < offset + length; i += 2) {
        const char16_t c = static_cast<char16_t>(device_path[i] | device_path[i + 1] << 8);
        if (c == 0) break;
        path.push_back(c);
      }
      offset += length;
    }
    // The first volume that matches decides, even if it lacks the file. A path that ends at the
    // partition leaves `path` empty, which leads to the root directory and yields nullopt.
    return volume->ReadFile(path);
  }
  return std::nullopt;
}

// Gives one line for each volume with open handles, so an empty result means that the files have
// all been closed.
std::vector<std::string> Volumes::DescribeOpenFiles() const {
  std::vector<std::string> lines;
  for (const auto& volume : volumes_) {
    if (volume->open_files() == 0) continue;
    char line[120];
    std::snprintf(line, sizeof(line), "%zu file handle(s) left open on a volume", volume->open_files());
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace kova::test
