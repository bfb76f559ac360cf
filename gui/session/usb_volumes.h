#pragma once
// Files on removable drives, as screenshots, the updater and the profile page use them: one list of every file
// system with the USB ones marked, named by shell-like prefixes ("fs2:\", the volume number) and labelled with their
// size, and the few file operations those pages need. Nothing is kept between calls: each opens what it needs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/base.h"
#include "platform/file.h"

namespace kova::gui {

struct UsbVolumeList {
  struct Entry {
    efi::Handle handle = nullptr;
    std::u16string name;   // "fs3:\", by the volume number
    std::u16string label;  // "fs3:\ [7630 MB]"; the name alone when the size cannot be read
    bool usb = false;
  };
  struct UsbEntry {
    uint64_t volume = 0;   // its place in `volumes`, the number in its name
    std::u16string name;   // "fs3:\"
    std::u16string label;  // "fs0:\ [USB 7630 MB]": the USB ordinal, so the first stick always reads fs0
  };
  // Every file system, in the order the firmware lists them.
  std::vector<Entry> volumes;
  // The volumes on USB devices whose root directory opens.
  std::vector<UsbEntry> usb;
};

// Whether a device path leads to a USB volume: a USB node on the way, and no optical disc or other bus after it.
// A partition of a stick is a USB volume as much as a stick formatted whole.
bool IsUsbVolumePath(const DevicePath& path);

// Fills the list; false when no file system exists.
bool ScanUsbFileSystems(UsbVolumeList& list);

// The number N of a path that begins "fsN:"; surrounding "f" and "s" and leading spaces are skipped, and a value
// beyond 64 bits is all bits set. A path without digits is volume 0.
uint64_t ParseVolumeIndex(std::u16string_view path);
// Removes every leading and trailing `ch`.
void TrimCharacter(std::u16string& text, char16_t ch);

// Opens "fsN:\path" (N indexes every volume, not the USB ordinal) with the firmware's open mode; none for a volume
// beyond the list, a path without a backslash or a refused open. A file opened for reading starts at position 0.
std::optional<File> OpenFileOnVolume(const UsbVolumeList& list, std::u16string_view path, uint64_t mode);

// The whole file from its start.
Result<Bytes> ReadWholeFile(const File& file);
// Replaces the file's contents by `data`: written from the start, and the file ends where the data ends, so an
// older, longer file keeps no tail. A short write is an error.
Status WriteFileData(const File& file, ByteView data);

// Writes `data` as the file "fsN:\path", in place of any file of that name, or leaves that file as it was: the data
// goes to a spare file beside it (the name with "~" for its extension's dot, which no listing pattern matches) and
// takes the old file's place only once the drive holds all of it. kNotFound when the spare cannot be created (the
// firmware writes FAT only, so a drive it cannot write to is most often formatted otherwise); any later failure
// removes the spare and answers its error (a close that fails after the rename leaves the new file, whole).
Status WriteNewFile(const UsbVolumeList& list, std::u16string_view path, ByteView data);

struct DirectoryEntry {
  std::u16string name;
  bool is_directory = false;
  uint64_t size = 0;  // files only
  efi::Time modified{};
};
// The folders of a directory and the files whose names hold either pattern (case-sensitive); "." is left out, ".."
// is listed. None when the directory does not open.
std::optional<std::vector<DirectoryEntry>> ListDirectory(const UsbVolumeList& list, std::u16string_view path,
                                                         std::u16string_view pattern1, std::u16string_view pattern2);

// The USB drives of the pages that write to one: each with its path prefix and its display label.
struct UsbDrive {
  std::u16string prefix;  // "fs3:\"
  std::u16string label;   // "fs0:\ [USB 7630 MB]"
};
// Fills the drive list; kUnsupported when no USB file system is found (the list is then empty).
Status EnumerateUsbVolumes();
void FreeUsbVolumeList();
std::span<const UsbDrive> UsbVolumes();
// The volume list behind the drives, for opening files on them.
const UsbVolumeList& UsbVolumeScan();

}  // namespace kova::gui
