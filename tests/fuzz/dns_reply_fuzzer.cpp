// DNS replies as they come from the wire, checked against one fixed question.
#include <cstddef>
#include <cstdint>

#include "update/net/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kova::update::DnsQuery query = *kova::update::BuildDnsQuery("update.kova.test", 0x4B56);
  kova::Bytes reply(data, data + size);
  // Let the fuzzer's bytes answer the question often enough to reach the records.
  if (reply.size() >= 2) {
    reply[0] = 0x4B;
    reply[1] = 0x56;
  }
  (void)kova::update::ParseDnsAnswer(reply, query);
  return 0;
}
