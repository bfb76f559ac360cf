#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/fake_firmware.h"

namespace kova::test {
namespace {

Bytes InfoRecord(std::u16string_view name, uint64_t file_size, uint64_t attributes, uint64_t declared_size = 0) {
  efi::FileInfo info{};
  info.size = declared_size ? declared_size : sizeof(efi::FileInfo) + (name.size() + 1) * sizeof(char16_t);
  info.file_size = file_size;
  info.attribute = attributes;
  Bytes record;
  AppendBytes(record, info);
  for (const char16_t c : name) AppendBytes(record, c);
  AppendBytes(record, u'\0');
  return record;
}

TEST(ParseFileInfo, RecordsAreReadOnlyWithinTheirBounds) {
  // A name without its terminator ends where the record ends.
  Bytes unterminated = InfoRecord(u"AB", 1, 0, sizeof(efi::FileInfo) + 4);
  unterminated.resize(unterminated.size() - 2);
  const struct {
    const char* what;
    Bytes record;
    std::optional<std::u16string> name;
  } cases[] = {
      {"plain", InfoRecord(u"BOOTX64.EFI", 10, 0), u"BOOTX64.EFI"},
      {"unterminated name", unterminated, u"AB"},
      {"size larger than the record", InfoRecord(u"A", 1, 0, 4096), std::nullopt},
      {"size smaller than the header", InfoRecord(u"A", 1, 0, 8), std::nullopt},
      {"shorter than the header", Bytes(40, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto info = ParseFileInfo(c.record);
    ASSERT_EQ(info.has_value(), c.name.has_value()) << c.what;
    if (info) {
      EXPECT_EQ(info->name, *c.name) << c.what;
    }
  }
}

// One open file over a byte vector, with knobs for the misbehaviour of real drivers.
class FakeFile {
 public:
  FakeFile() {
    current_ = this;
    protocol.open = nullptr;
    protocol.close = Close;
    protocol.delete_file = Delete;
    protocol.read = Read;
    protocol.write = Write;
    protocol.set_position = SetPosition;
    protocol.get_info = GetInfo;
    protocol.set_info = SetInfo;
  }
  ~FakeFile() { current_ = nullptr; }

  efi::FileProtocol protocol{};
  Bytes contents;
  std::u16string name = u"FILE.BIN";
  uint64_t reported_size = UINT64_MAX;  // the size that GetInfo tells, when it differs from the contents
  size_t max_chunk = SIZE_MAX;          // a driver that moves fewer bytes a call
  bool write_nothing = false;
  bool refuse_delete = false;
  int close_count = 0;
  std::vector<Bytes> directory;  // entries that reads of a directory yield

 private:
  static Status EFIAPI Close(efi::FileProtocol*) {
    ++current_->close_count;
    return Status::kSuccess;
  }
  static Status EFIAPI Delete(efi::FileProtocol*) {
    ++current_->close_count;
    return current_->refuse_delete ? Status::kWarnDeleteFailure : Status::kSuccess;
  }
  static Status EFIAPI Read(efi::FileProtocol*, uint64_t* size, void* buffer) {
    FakeFile& file = *current_;
    if (!file.directory.empty()) {
      if (file.next_entry_ == file.directory.size()) {
        *size = 0;
        return Status::kSuccess;
      }
      const Bytes& entry = file.directory[file.next_entry_];
      if (*size < entry.size()) {
        *size = entry.size();
        return Status::kBufferTooSmall;
      }
      std::copy(entry.begin(), entry.end(), static_cast<uint8_t*>(buffer));
      *size = entry.size();
      ++file.next_entry_;
      return Status::kSuccess;
    }
    const uint64_t left = file.contents.size() - std::min<uint64_t>(file.position_, file.contents.size());
    const uint64_t count = std::min<uint64_t>({*size, left, file.max_chunk});
    std::copy_n(file.contents.begin() + static_cast<ptrdiff_t>(file.position_), count, static_cast<uint8_t*>(buffer));
    file.position_ += count;
    *size = count;
    return Status::kSuccess;
  }
  static Status EFIAPI Write(efi::FileProtocol*, uint64_t* size, const void* buffer) {
    FakeFile& file = *current_;
    const uint64_t count = file.write_nothing ? 0 : std::min<uint64_t>(*size, file.max_chunk);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    file.contents.insert(file.contents.end(), bytes, bytes + count);
    *size = count;
    return Status::kSuccess;
  }
  static Status EFIAPI SetPosition(efi::FileProtocol*, uint64_t position) {
    current_->position_ = position;
    current_->next_entry_ = 0;
    return Status::kSuccess;
  }
  static Status EFIAPI GetInfo(efi::FileProtocol*, const efi::Guid* type, uint64_t* size, void* buffer) {
    if (*type != efi::FileInfo::kGuid) return Status::kUnsupported;
    FakeFile& file = *current_;
    const uint64_t file_size = file.reported_size != UINT64_MAX ? file.reported_size : file.contents.size();
    const Bytes record = InfoRecord(file.name, file_size, file.directory.empty() ? 0 : efi::kFileDirectory);
    if (*size < record.size()) {
      *size = record.size();
      return Status::kBufferTooSmall;
    }
    std::copy(record.begin(), record.end(), static_cast<uint8_t*>(buffer));
    *size = record.size();
    return Status::kSuccess;
  }
  static Status EFIAPI SetInfo(efi::FileProtocol*, const efi::Guid*, uint64_t size, const void* buffer) {
    const auto info = ParseFileInfo(AsBytes(buffer, size));
    if (!info) return Status::kInvalidParameter;
    current_->contents.resize(info->file_size);
    return Status::kSuccess;
  }

  static inline FakeFile* current_ = nullptr;
  uint64_t position_ = 0;
  size_t next_entry_ = 0;
};

TEST(File, WholeFileReadsAndWritesSurviveShortTransfers) {
  FakeFirmware firmware;
  FakeFile fake;
  fake.contents = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  fake.max_chunk = 3;
  {
    const File file(&fake.protocol);
    const auto whole = file.ReadAll();
    ASSERT_TRUE(whole);
    EXPECT_EQ(Bytes(whole->view().begin(), whole->view().end()), fake.contents);

    // A file that is shorter than its information says ends the read where the data ends.
    fake.reported_size = 16;
    const auto shorter = file.ReadAll();
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->size(), 10u);
    EXPECT_EQ(file.ReadAll(15).status(), Status::kBadBufferSize);

    const Bytes more(7, 0xAB);
    EXPECT_EQ(file.Write(more), Status::kSuccess);
    EXPECT_EQ(fake.contents.size(), 17u);
    fake.write_nothing = true;
    EXPECT_EQ(file.Write(more), Status::kDeviceError);

    EXPECT_EQ(file.Truncate(4), Status::kSuccess);
    EXPECT_EQ(fake.contents, (Bytes{1, 2, 3, 4}));
  }
  EXPECT_EQ(fake.close_count, 1);
  EXPECT_EQ(firmware.live_allocations, 0);
}

TEST(File, ADeleteThatLeavesTheFileIsAnError) {
  FakeFirmware firmware;
  FakeFile fake;
  for (const bool refuse : {false, true}) {
    fake.refuse_delete = refuse;
    fake.close_count = 0;
    File file(&fake.protocol);
    EXPECT_EQ(file.Delete(), refuse ? Status::kAccessDenied : Status::kSuccess);
    EXPECT_FALSE(file);
    file.Close();
    // Delete closed the handle already; it is never closed a second time.
    EXPECT_EQ(fake.close_count, 1);
  }
}

TEST(File, DirectoriesListTheirEntriesWithoutDotEntries) {
  FakeFirmware firmware;
  FakeFile fake;
  const std::u16string long_name(300, u'n');
  fake.directory = {InfoRecord(u".", 0, efi::kFileDirectory), InfoRecord(u"..", 0, efi::kFileDirectory),
                    InfoRecord(u"A.CAP", 5, 0), InfoRecord(long_name, 1, 0),
                    InfoRecord(u"SUB", 0, efi::kFileDirectory)};
  const File directory(&fake.protocol);
  const auto entries = directory.ReadDirectory();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, u"A.CAP");
  EXPECT_EQ((*entries)[0].file_size, 5u);
  EXPECT_EQ((*entries)[1].name, long_name);
  EXPECT_TRUE((*entries)[2].IsDirectory());
  EXPECT_EQ(directory.ReadAll().status(), Status::kInvalidParameter);

  fake.directory.push_back(InfoRecord(u"BAD", 0, 0, 4));
  EXPECT_EQ(directory.ReadDirectory().status(), Status::kVolumeCorrupted);
}

}  // namespace
}  // namespace kova::test
