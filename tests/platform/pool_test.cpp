#include "platform/pool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/efi/file.h"
#include "platform/protocol.h"
#include "tests/platform/fake_firmware.h"

namespace kova::test {
namespace {

TEST(PoolBuffer, AnAllocationThatFailsIsAnErrorNotACrash) {
  FakeFirmware firmware;
  firmware.fail_allocations = true;
  EXPECT_FALSE(PoolBuffer::Allocate(64));
  EXPECT_FALSE(PoolBuffer::AllocateSecret(64));
  EXPECT_EQ(firmware.live_allocations, 0);
}

TEST(PoolBuffer, EveryBufferGoesBackOnceAndSecretsGoBackWiped) {
  FakeFirmware firmware;
  {
    auto plain = PoolBuffer::Allocate(4);
    auto secret = PoolBuffer::AllocateSecret(4);
    auto empty = PoolBuffer::Allocate(0);
    ASSERT_TRUE(plain && secret && empty);
    EXPECT_TRUE(empty->empty());
    std::fill(plain->bytes().begin(), plain->bytes().end(), 0x5A);
    std::fill(secret->bytes().begin(), secret->bytes().end(), 0x5A);
    // Moving hands over the memory and the duty to wipe it.
    PoolBuffer moved = std::move(*secret);
    EXPECT_EQ(secret->data(), nullptr);
    moved.Shrink(2);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(firmware.live_allocations, 3);
  }
  EXPECT_EQ(firmware.live_allocations, 0);
  ASSERT_EQ(firmware.freed_contents.size(), 3u);
  const Bytes wiped(4, 0x00);
  const Bytes kept(4, 0x5A);
  EXPECT_EQ(std::count(firmware.freed_contents.begin(), firmware.freed_contents.end(), wiped), 1);
  EXPECT_EQ(std::count(firmware.freed_contents.begin(), firmware.freed_contents.end(), kept), 1);
}

TEST(PoolBuffer, ReleasedMemoryIsNoLongerOurs) {
  FakeFirmware firmware;
  auto buffer = PoolBuffer::Allocate(8);
  void* memory = buffer->Release();
  buffer.reset();
  EXPECT_EQ(firmware.live_allocations, 1);
  PoolPtr<uint8_t> adopted(static_cast<uint8_t*>(memory));
  adopted.reset();
  EXPECT_EQ(firmware.live_allocations, 0);
}

TEST(PoolString, ATextGoesOutZeroEndedOrNotAtAll) {
  FakeFirmware firmware;
  for (const std::u16string_view text : {std::u16string_view(u"GUID=00&NAME=0041"), std::u16string_view()}) {
    PoolPtr<efi::Char16> copy(PoolString(text));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::u16string_view(copy.get()), text);
  }
  EXPECT_EQ(firmware.live_allocations, 0);
  firmware.fail_allocations = true;
  EXPECT_EQ(PoolString(u"text"), nullptr);
}

TEST(PoolPtr, ReceivingFreesWhatWasHeld) {
  FakeFirmware firmware;
  firmware.handles = {reinterpret_cast<efi::Handle>(1), reinterpret_cast<efi::Handle>(2)};
  PoolPtr<efi::Handle> handles;
  uint64_t count = 0;
  for (int i = 0; i < 2; ++i) {
    GetBootServices()->locate_handle_buffer(efi::LocateSearchType::kByProtocol, nullptr, nullptr, &count,
                                            handles.Receive());
  }
  EXPECT_EQ(firmware.live_allocations, 1);
  handles.reset();
  EXPECT_EQ(firmware.live_allocations, 0);
}

TEST(LocateHandles, CopiesTheFirmwaresListAndFreesIt) {
  FakeFirmware firmware;
  EXPECT_TRUE(LocateHandles<efi::SimpleFileSystemProtocol>().empty());
  firmware.handles = {reinterpret_cast<efi::Handle>(7), reinterpret_cast<efi::Handle>(9)};
  EXPECT_EQ(LocateHandles<efi::SimpleFileSystemProtocol>(), firmware.handles);
  EXPECT_EQ(firmware.live_allocations, 0);
}

}  // namespace
}  // namespace kova::test
