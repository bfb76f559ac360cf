#include "update/net/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::test {
namespace {

std::string Hex(const update::Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

TEST(Md5, MatchesTheReferenceVectors) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(update::Md5Of(AsBytes(c.input.data(), c.input.size()))), c.digest);
}

TEST(Md5, PiecesGiveTheSameDigestAsTheWhole) {
  const std::string text(200, 'x');
  for (size_t split : {0, 1, 55, 56, 63, 64, 65, 199}) {
    update::Md5 md5;
    md5.Update(AsBytes(text.data(), split));
    md5.Update(AsBytes(text.data() + split, text.size() - split));
    EXPECT_EQ(md5.Finish(), update::Md5Of(AsBytes(text.data(), text.size()))) << split;
  }
}

}  // namespace
}  // namespace kova::test
