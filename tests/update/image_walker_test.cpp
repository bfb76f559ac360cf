// The image walker: capsule headers, volumes in 4 KiB steps, nested volumes and sections, and images that lie.
#include "update/format/image_walker.h"

#include <gtest/gtest.h>

#include "tests/common/guid_text.h"
#include "tests/update/firmware_image_builder.h"
#include "update/format/lzma.h"

namespace kova::update {
namespace {

using namespace test;

bool FindsDriver(ByteView image) {
  TestUnpacker unpacker;
  ImageWalker walker(unpacker);
  const auto found = walker.FindFfsSection(image, &kFlashDriverFileGuid, efi::section::kPe32);
  return found && found->size() > 4 && (*found)[3] == efi::section::kPe32;
}

// A wrong byte here finds no flash driver in any real image.
TEST(FirmwareImage, TheCapsuleAndTheFlashDriverAreKnownByTheirPublishedGuids) {
  EXPECT_EQ(kova::test::GuidText(kCapsuleGuid), "4A3CA68B-7723-48FB-803D-578CC1FEC44D");
  EXPECT_EQ(kova::test::GuidText(kFlashDriverFileGuid), "97AF1D95-203C-42DE-8D6B-D13EB7E5A55A");
}

Bytes PlainImage() { return Volume({File(kOtherFile, 2, Pe32("other")), File(kFlashDriverFileGuid, 2, Pe32())}); }

TEST(FirmwareImage, TheCapsuleHeaderIsSkippedOnlyWhenItsSizeIsTheFiles) {
  const Bytes image = PlainImage();
  const Bytes capsule = WithCapsuleHeader(image, 512);
  EXPECT_EQ(SkipCapsuleHeader(capsule).data(), capsule.data() + 512);
  EXPECT_TRUE(CapsuleClaimFits(capsule));

  Bytes longer = capsule;
  longer.push_back(0);
  EXPECT_EQ(SkipCapsuleHeader(longer).data(), longer.data()) << "walked from its first byte";
  EXPECT_TRUE(CapsuleClaimFits(longer));

  const Bytes truncated(capsule.begin(), capsule.end() - 1);
  EXPECT_EQ(SkipCapsuleHeader(truncated).data(), truncated.data());
  EXPECT_FALSE(CapsuleClaimFits(truncated)) << "shorter than it claims";
  EXPECT_FALSE(CapsuleClaimFits(ByteView(capsule).first(29))) << "too short for its own fields";

  Bytes offset_past_end = capsule;
  StoreUnaligned(offset_past_end.data() + 28, static_cast<uint16_t>(capsule.size()));
  EXPECT_EQ(SkipCapsuleHeader(offset_past_end).data(), offset_past_end.data());

  // With a header at a 4 KiB offset, the volume behind it is found either way.
  EXPECT_TRUE(FindsDriver(SkipCapsuleHeader(WithCapsuleHeader(image))));
  EXPECT_TRUE(FindsDriver(WithCapsuleHeader(image)));
}

TEST(FirmwareImage, VolumesAreFoundAt4KiBStepsAndBehindEachOther) {
  const Bytes image = PlainImage();
  const struct {
    size_t junk;
    bool found;
  } cases[] = {{0, true}, {4096, true}, {8192, true}, {100, false}, {4097, false}};
  for (const auto& c : cases) {
    Bytes data(c.junk, 0x5A);
    AppendBytes(data, ByteView(image));
    EXPECT_EQ(FindsDriver(data), c.found) << c.junk;
  }
  // A second volume right after a first one of odd length.
  Bytes first = Volume({File(kOtherFile, 2, Pe32("other"))});
  first.resize(first.size() + 8, 0xFF);
  StoreUnaligned(first.data() + 32, static_cast<uint64_t>(first.size()));
  Bytes both = first;
  AppendBytes(both, ByteView(image));
  EXPECT_TRUE(FindsDriver(both));
}

TEST(FirmwareImage, TheDriverIsFoundThroughAVolumeAGuidDefinedAndAnLzmaSection) {
  const Bytes lzma = Compressed(2, LzmaOfPe32(), 12);
  const Bytes inner = Volume({File(kFlashDriverFileGuid, 2, GuidDefined(kPlainGuidedSection, lzma))});
  const Bytes image = Volume({File(kOtherFile, 2, Pe32("other")), VolumeImageFile(kOtherFile, inner)});
  TestUnpacker unpacker;
  ImageWalker walker(unpacker);
  const auto found = walker.FindFfsSection(image, &kFlashDriverFileGuid, efi::section::kPe32);
  ASSERT_TRUE(found);
  const ByteView data = SectionData(*found);
  EXPECT_EQ(std::string(data.begin(), data.end()), "PE-IMAGE");
}

TEST(FirmwareImage, SectionsThatCannotOpenAreSkippedOrEndTheSearch) {
  const efi::Guid unknown = {0xDEADBEEF, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  const struct {
    const char* what;
    Bytes sections;
    bool found;
  } cases[] = {
      {"an LZMA section of 13 bytes, then the driver", Sections({Compressed(2, Bytes(13, 0), 12), Pe32()}), true},
      {"an undecodable LZMA section, then the driver", Sections({Compressed(2, Bytes(40, 0x33), 12), Pe32()}), true},
      {"a GUID-defined section nobody extracts, then the driver",
       Sections({GuidDefined(unknown, Pe32("hidden")), Pe32()}), true},
      {"a GUID-defined section without the driver, then the driver",
       Sections({GuidDefined(kPlainGuidedSection, Section(0x19, Bytes(8, 1))), Pe32()}), false},
      {"an uncompressed compression section", Sections({Compressed(0, Pe32(), 0)}), true},
      {"a zero-size section before the driver", Sections({Bytes{0, 0, 0, 0x19}, Pe32()}), false},
      {"a section longer than the file", Sections({Bytes{0xFF, 0x00, 0x10, 0x10}}), false},
      {"erased space", Sections({Bytes(8, 0xFF), Pe32()}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindsDriver(Volume({File(kFlashDriverFileGuid, 2, c.sections)})), c.found) << c.what;
  }
  TestUnpacker unpacker;
  ImageWalker walker(unpacker);
  EXPECT_EQ(walker.DecompressSection(Compressed(2, Bytes(13, 0), 12), efi::section::kPe32).status(),
            Status::kInvalidParameter);
  EXPECT_EQ(walker.DecompressSection(Bytes{8, 0, 0, 1, 0, 0, 0, 0}, efi::section::kPe32).status(),
            Status::kInvalidParameter)
      << "no room for its fields";
  const Bytes raw_file = Volume({File(kFlashDriverFileGuid, efi::fv_file::kRaw, Pe32())});
  EXPECT_FALSE(FindsDriver(raw_file)) << "a raw file has no sections";
}

TEST(FirmwareImage, LargeFilesAndExtendedSectionsUseTheirRealHeaders) {
  Bytes section = {0xFF, 0xFF, 0xFF, efi::section::kPe32};
  const std::string text = "MZ-large";
  AppendBytes(section, static_cast<uint32_t>(8 + text.size()));
  AppendBytes(section, AsBytes(text.data(), text.size()));
  Bytes file = File(kFlashDriverFileGuid, 2, {});
  file[19] = 0x01;  // large file
  file[20] = file[21] = file[22] = 0;
  AppendBytes(file, static_cast<uint32_t>(32 + section.size()));
  AppendBytes(file, uint32_t{0});
  AppendBytes(file, ByteView(section));
  TestUnpacker unpacker;
  ImageWalker walker(unpacker);
  const Bytes volume = Volume({file});
  const auto found = walker.FindFfsSection(volume, &kFlashDriverFileGuid, efi::section::kPe32);
  ASSERT_TRUE(found);
  const ByteView data = SectionData(*found);
  EXPECT_EQ(std::string(data.begin(), data.end()), text);
}

TEST(FirmwareImage, ImagesThatLieAboutSizesOrNestEndlesslyEndTheSearch) {
  Bytes zero_volume = PlainImage();
  StoreUnaligned(zero_volume.data() + 32, uint64_t{0});
  Bytes long_volume = PlainImage();
  StoreUnaligned(long_volume.data() + 32, uint64_t{1} << 40);
  Bytes zero_file = Volume({File(kOtherFile, 2, Pe32("other")), File(kFlashDriverFileGuid, 2, Pe32())});
  zero_file[72 + 20] = zero_file[72 + 21] = zero_file[72 + 22] = 0;
  Bytes header_past_volume = PlainImage();
  StoreUnaligned(header_past_volume.data() + 48, uint16_t{0xFFF8});
  for (const Bytes* image : {&zero_volume, &long_volume, &zero_file, &header_past_volume}) {
    EXPECT_FALSE(FindsDriver(*image));
  }
  // Volumes inside volumes, deeper than anyone builds them.
  Bytes nested = Volume({File(kFlashDriverFileGuid, 2, Pe32())});
  for (int level = 0; level < kMaxNesting + 2; ++level) nested = Volume({VolumeImageFile(kOtherFile, nested)});
  EXPECT_FALSE(FindsDriver(nested));
  Bytes shallow = Volume({File(kFlashDriverFileGuid, 2, Pe32())});
  for (int level = 0; level < 2; ++level) shallow = Volume({VolumeImageFile(kOtherFile, shallow)});
  EXPECT_TRUE(FindsDriver(shallow));
}

TEST(FirmwareImage, LzmaDecodesOnlyToTheSizeItsHeaderGives) {
  const auto decoded = DecodeLzma(LzmaOfPe32(), 12);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, Pe32("PE-IMAGE"));
  EXPECT_FALSE(DecodeLzma(LzmaOfPe32(), 11));
  EXPECT_FALSE(DecodeLzma(LzmaOfPe32(), 13));
  Bytes damaged = LzmaOfPe32();
  damaged[20] ^= 0x40;
  EXPECT_FALSE(DecodeLzma(damaged, 12));
}

}  // namespace
}  // namespace kova::update
