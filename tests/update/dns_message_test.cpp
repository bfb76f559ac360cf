#include "update/net/dns_message.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::test {
namespace {

using update::BuildDnsQuery;
using update::DnsQuery;
using update::Ipv4Address;
using update::ParseDnsAnswer;

// A reply to `query`: header flags, then the question, then the given answer records.
Bytes Reply(const DnsQuery& query, uint8_t flags1, uint8_t flags2, uint16_t answers, const Bytes& records) {
  Bytes reply(query.datagram.begin(), query.datagram.end());
  reply[2] = flags1;
  reply[3] = flags2;
  reply[6] = static_cast<uint8_t>(answers >> 8);
  reply[7] = static_cast<uint8_t>(answers);
  reply.insert(reply.end(), records.begin(), records.end());
  return reply;
}

// An answer record whose owner is a pointer to the question's name.
Bytes Record(uint16_t type, uint16_t record_class, const Bytes& data) {
  Bytes r = {0xC0,
             0x0C,
             static_cast<uint8_t>(type >> 8),
             static_cast<uint8_t>(type),
             static_cast<uint8_t>(record_class >> 8),
             static_cast<uint8_t>(record_class),
             0,
             0,
             0x0E,
             0x10,
             static_cast<uint8_t>(data.size() >> 8),
             static_cast<uint8_t>(data.size())};
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DnsQuery, LabelsAreWrittenWithTheirLengths) {
  const auto query = BuildDnsQuery("a.b.c", 0x1234);
  ASSERT_TRUE(query);
  const Bytes expected = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 1, 'b', 1, 'c', 0, 0, 1, 0, 1};
  EXPECT_EQ(query->datagram, expected);
  EXPECT_EQ(query->datagram.size(), 23u);
  EXPECT_EQ(BuildDnsQuery("localhost", 1)->datagram.size(), 17u + 10u);
}

TEST(DnsQuery, NamesThatDoNotFitAreRefused) {
  const struct {
    std::string host;
    bool fits;
  } cases[] = {
      {"", false},
      {"a..b", false},
      {".a", false},
      {std::string(63, 'x') + ".test", true},
      {std::string(64, 'x') + ".test", false},
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd'),
       true},
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(62, 'd'),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildDnsQuery(c.host, 7).ok(), c.fits) << c.host.size();
}

TEST(DnsAnswer, TakesTheFirstAddressRecordAndStepsOverOthers) {
  const DnsQuery query = *BuildDnsQuery("update.test", 0xBEEF);
  const Bytes address = {192, 168, 77, 1};
  const Bytes long_cname(130, 'n');  // an RDLENGTH of 128 or more is stepped over whole
  const struct {
    const char* what;
    Bytes reply;
    std::optional<Ipv4Address> result;
  } cases[] = {
      {"plain A", Reply(query, 0x81, 0x80, 1, Record(1, 1, address)), Ipv4Address{192, 168, 77, 1}},
      {"CNAME first", Reply(query, 0x81, 0x80, 2, Record(5, 1, long_cname) + Record(1, 1, address)),
       Ipv4Address{192, 168, 77, 1}},
      {"uncompressed owner", Reply(query, 0x81, 0x80, 1, Bytes{1, 'x', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 10, 0, 0, 9}),
       Ipv4Address{10, 0, 0, 9}},
      {"no answer", Reply(query, 0x81, 0x80, 0, {}), std::nullopt},
      {"recursion not available", Reply(query, 0x81, 0x00, 1, Record(1, 1, address)), std::nullopt},
      {"not a response", Reply(query, 0x01, 0x80, 1, Record(1, 1, address)), std::nullopt},
      {"A of another class", Reply(query, 0x81, 0x80, 1, Record(1, 0x0101, address)), std::nullopt},
      {"type with A in its low byte", Reply(query, 0x81, 0x80, 1, Record(0x0101, 1, address)), std::nullopt},
      {"A of five bytes", Reply(query, 0x81, 0x80, 1, Record(1, 1, address + Bytes{0})), std::nullopt},
      {"answer count beyond the records", Reply(query, 0x81, 0x80, 3, Record(5, 1, Bytes(4, 'c'))), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDnsAnswer(c.reply, query), c.result) << c.what;

  Bytes other_id = Reply(query, 0x81, 0x80, 1, Record(1, 1, address));
  other_id[1] ^= 1;
  EXPECT_FALSE(ParseDnsAnswer(other_id, query));
  Bytes other_question = Reply(query, 0x81, 0x80, 1, Record(1, 1, address));
  other_question[13] = 'U';
  EXPECT_FALSE(ParseDnsAnswer(other_question, query));
}

TEST(DnsAnswer, ACutReplyIsNeverReadPastItsEnd) {
  const DnsQuery query = *BuildDnsQuery("update.test", 1);
  const Bytes reply = Reply(query, 0x81, 0x80, 2, Record(5, 1, Bytes(9, 'c')) + Record(1, 1, {1, 2, 3, 4}));
  ASSERT_TRUE(ParseDnsAnswer(reply, query));
  for (size_t size = 0; size < reply.size(); ++size) {
    // An exact-size heap copy, so that the sanitizer sees any read behind it.
    const Bytes cut(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ParseDnsAnswer(cut, query)) << size;
  }
}

}  // namespace
}  // namespace kova::test
