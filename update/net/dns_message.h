#pragma once
// The one A query that resolves the update server, and the check of its reply.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "update/net/net_types.h"

namespace kova::update {

inline constexpr uint16_t kDnsPort = 53;
inline constexpr size_t kDnsMaxName = 255;  // on the wire, with the length bytes and the root label
inline constexpr size_t kDnsMaxLabel = 63;

struct DnsQuery {
  uint16_t id = 0;
  Bytes datagram;        // header, question
  size_t name_size = 0;  // QNAME's bytes without the root label
};

// Refuses names with an empty label, a label over 63 bytes or more than 255 bytes on the wire.
Result<DnsQuery> BuildDnsQuery(std::string_view host, uint16_t id);

// Empty when the reply is malformed or answers another question: the id, QR and RA, the question, and an answer of
// TYPE A, CLASS IN with RDLENGTH 4 must all be there. Other records, CNAMEs among them, are stepped over.
std::optional<Ipv4Address> ParseDnsAnswer(ByteView reply, const DnsQuery& query);

}  // namespace kova::update
