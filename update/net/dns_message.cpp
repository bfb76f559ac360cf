#include "update/net/dns_message.h"

#include "common/byte_reader.h"

namespace kova::update {
namespace {

constexpr uint8_t kRecursionDesired = 0x01;
constexpr uint8_t kResponseBit = 0x80;         // QR, in the first flags byte
constexpr uint8_t kRecursionAvailable = 0x80;  // RA, in the second
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kClassIn = 1;
constexpr size_t kHeaderSize = 12;

void PutBigEndian16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Steps over an owner name: labels up to the root, or up to a compression pointer.
bool SkipName(ByteReader& reader) {
  while (true) {
    const auto length = reader.Read<uint8_t>();
    if (!length) return false;
    if (*length == 0) return true;
    if ((*length & 0xC0) == 0xC0) return reader.Skip(1);
    if ((*length & 0xC0) != 0) return false;
    if (!reader.Skip(*length)) return false;
  }
}

}  // namespace

Result<DnsQuery> BuildDnsQuery(std::string_view host, uint16_t id) {
  DnsQuery query;
  query.id = id;
  Bytes& out = query.datagram;
  PutBigEndian16(out, id);
  out.push_back(kRecursionDesired);
  out.push_back(0);
  PutBigEndian16(out, 1);  // QDCOUNT
  PutBigEndian16(out, 0);
  PutBigEndian16(out, 0);
  PutBigEndian16(out, 0);

  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return Status::kInvalidParameter;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view label = host.substr(0, dot);
    if (label.empty() || label.size() > kDnsMaxLabel) return Status::kInvalidParameter;
    out.push_back(static_cast<uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  query.name_size = out.size() - kHeaderSize;
  if (query.name_size + 1 > kDnsMaxName) return Status::kInvalidParameter;
  out.push_back(0);
  PutBigEndian16(out, kTypeA);
  PutBigEndian16(out, kClassIn);
  return query;
}

std::optional<Ipv4Address> ParseDnsAnswer(ByteView bytes, const DnsQuery& query) {
  ByteReader reply(bytes);
  const auto id = reply.ReadBigEndian16();
  const auto flags = reply.ReadBytes(2);
  const auto question_count = reply.ReadBigEndian16();
  const auto answer_count = reply.ReadBigEndian16();
  if (!id || !flags || !question_count || !answer_count || !reply.Skip(4)) return std::nullopt;
  if (*id != query.id || ((*flags)[0] & kResponseBit) == 0 || ((*flags)[1] & kRecursionAvailable) == 0) {
    return std::nullopt;
  }
  if (*question_count != 1) return std::nullopt;

  // The question comes back as it was asked, byte for byte.
  const ByteView asked = ByteView(query.datagram).subspan(kHeaderSize);
  const auto question = reply.ReadBytes(asked.size());
  if (!question || !std::equal(question->begin(), question->end(), asked.begin())) return std::nullopt;

  for (uint16_t i = 0; i < *answer_count; ++i) {
    if (!SkipName(reply)) return std::nullopt;
    const auto type = reply.ReadBigEndian16();
    const auto record_class = reply.ReadBigEndian16();
    if (!type || !record_class || !reply.Skip(4)) return std::nullopt;  // TTL
    const auto data_length = reply.ReadBigEndian16();
    if (!data_length) return std::nullopt;
    const auto data = reply.ReadBytes(*data_length);
    if (!data) return std::nullopt;
    if (*type == kTypeA && *record_class == kClassIn && data->size() == 4) {
      return Ipv4Address{(*data)[0], (*data)[1], (*data)[2], (*data)[3]};
    }
  }
  return std::nullopt;
}

}  // namespace kova::update
