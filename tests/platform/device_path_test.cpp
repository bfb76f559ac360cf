#include "platform/device_path.h"

#include <gtest/gtest.h>

namespace kova::test {
namespace {

namespace dp = efi::device_path;

Bytes Node(uint8_t type, uint8_t sub_type, Bytes payload) {
  Bytes node;
  AppendBytes(node, MakeNodeHeader(type, sub_type, static_cast<uint16_t>(payload.size() + 4)));
  AppendBytes(node, ByteView(payload));
  return node;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) AppendBytes(joined, ByteView(part));
  return joined;
}

const Bytes kPci = Node(dp::kTypeHardware, dp::kHardwarePci, {0x00, 0x1F});
const Bytes kSata = Node(dp::kTypeMessaging, dp::kMessagingSata, {0, 0, 0xFF, 0xFF, 0, 0});
const Bytes kEnd = {0x7F, 0xFF, 0x04, 0x00};
const Bytes kEndInstance = {0x7F, 0x01, 0x04, 0x00};

TEST(DevicePath, MalformedBytesAreRefused) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"half a header", {0x7F, 0xFF}},
      {"no end node", kPci},
      {"zero-length node", Join({{0x01, 0x01, 0x00, 0x00}, kEnd})},
      {"node shorter than its header", Join({{0x01, 0x01, 0x03, 0x00, 0x00}, kEnd})},
      {"node running past the end", Join({{0x01, 0x01, 0x40, 0x00, 0x00, 0x1F}, kEnd})},
      {"truncated end node", Join({kPci, {0x7F, 0xFF, 0x04}})},
      {"bytes after the end node", Join({kPci, kEnd, {0x00}})},
      {"only an instance end", Join({kPci, kEndInstance})},
  };
  for (const auto& c : cases) EXPECT_FALSE(DevicePath::Parse(c.bytes)) << c.what;
}

TEST(DevicePath, WellFormedPathsWalkTheirNodes) {
  const struct {
    const char* what;
    Bytes bytes;
    size_t nodes;
  } cases[] = {
      {"end node alone", kEnd, 0},
      {"two nodes", Join({kPci, kSata, kEnd}), 2},
      {"two instances", Join({kPci, kEndInstance, kSata, kEnd}), 3},
      // An end node longer than its header is accepted and written back in the usual form.
      {"long end node", Join({kPci, {0x7F, 0xFF, 0x06, 0x00, 0xAA, 0xBB}}), 1},
  };
  for (const auto& c : cases) {
    const auto path = DevicePath::Parse(c.bytes);
    ASSERT_TRUE(path) << c.what;
    EXPECT_EQ(path->NodeCount(), c.nodes) << c.what;
    EXPECT_EQ(ByteView(path->bytes()).last(4)[1], 0xFF) << c.what;
  }
  const auto path = DevicePath::Parse(Join({kPci, kSata, kEnd}));
  auto it = path->begin();
  EXPECT_TRUE((*it).Is(dp::kTypeHardware, dp::kHardwarePci));
  EXPECT_EQ((*it).payload.size(), 2u);
  ++it;
  EXPECT_EQ((*it).As<efi::SataNode>()->port_multiplier_port_number, 0xFFFF);
  EXPECT_FALSE((*it).As<efi::NvmeNode>());  // shorter than that node type
  ++it;
  EXPECT_EQ(it, path->end());
}

TEST(DevicePath, FirmwareMemoryIsWalkedOnlyToItsEndNode) {
  // Whatever follows the end node is never read: the bound is the end node, not the buffer.
  const Bytes good = Join({kPci, kEnd, {0x00, 0x00, 0x00, 0x00}});
  const auto path = DevicePath::FromFirmware(reinterpret_cast<const efi::DevicePathProtocol*>(good.data()));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->size(), kPci.size() + kEnd.size());

  const Bytes looping = Join({kPci, {0x01, 0x01, 0x00, 0x00}, kEnd});
  EXPECT_FALSE(DevicePath::FromFirmware(reinterpret_cast<const efi::DevicePathProtocol*>(looping.data())));
  EXPECT_FALSE(DevicePath::FromFirmware(reinterpret_cast<const efi::DevicePathProtocol*>(good.data()), 6));
  EXPECT_FALSE(DevicePath::FromFirmware(nullptr));
}

TEST(DevicePath, LoadOptionListsReadOnePathAtATime) {
  const Bytes list = Join({kPci, kEnd, kSata, kEnd, {0x01}});
  ByteReader reader(list);
  const auto first = DevicePath::Read(reader);
  const auto second = DevicePath::Read(reader);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->NodeCount(), 1u);
  EXPECT_TRUE((*second->begin()).Is(dp::kTypeMessaging, dp::kMessagingSata));
  const size_t position = reader.position();
  EXPECT_FALSE(DevicePath::Read(reader));
  EXPECT_EQ(reader.position(), position);
}

TEST(DevicePath, BuildingAndTakingApartKeepsWellFormedPaths) {
  const auto pci = *DevicePath::FromNode(kPci);
  const auto file = *DevicePath::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  const DevicePath full = pci.Append(file);
  EXPECT_EQ(full.NodeCount(), 2u);
  EXPECT_TRUE(full.StartsWith(pci));
  EXPECT_FALSE(pci.StartsWith(full));
  EXPECT_TRUE(full.StartsWith(DevicePath()));
  EXPECT_EQ(full.WithoutLastNode(), pci);
  EXPECT_EQ(DevicePath().WithoutLastNode(), DevicePath());
  EXPECT_EQ(full.FilePathText(), u"\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_FALSE(pci.FilePathText());
  EXPECT_TRUE(DevicePath::Parse(full.bytes()));

  // Nodes that are not exactly one well-formed node are refused.
  EXPECT_FALSE(pci.AppendNode(Join({kPci, kPci})));
  EXPECT_FALSE(pci.AppendNode(kEnd));
  EXPECT_FALSE(pci.AppendNode(Bytes{0x01, 0x01, 0x00, 0x00}));
  EXPECT_FALSE(DevicePath::FilePath(std::u16string(40000, u'a')));

  const auto two = *DevicePath::Parse(Join({kPci, kSata, kEndInstance, kSata, kEnd}));
  const auto instances = two.Instances();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].NodeCount(), 2u);
  EXPECT_EQ(instances[1], *DevicePath::FromNode(kSata));
}

TEST(DevicePath, FilePathTextJoinsNodesWithOneSeparator) {
  const struct {
    std::vector<std::u16string> nodes;
    std::u16string text;
  } cases[] = {
      {{u"\\EFI", u"BOOT.EFI"}, u"\\EFI\\BOOT.EFI"},
      {{u"\\EFI\\", u"BOOT.EFI"}, u"\\EFI\\BOOT.EFI"},
      {{u"\\EFI", u"\\BOOT.EFI"}, u"\\EFI\\BOOT.EFI"},
      {{u""}, u""},
  };
  for (const auto& c : cases) {
    DevicePath path;
    for (const auto& node : c.nodes) path = path.Append(*DevicePath::FilePath(node));
    EXPECT_EQ(path.FilePathText(), c.text);
  }
}

}  // namespace
}  // namespace kova::test
