#include "board/pppoe_filter.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "board/pppoe_filter_frames.h"
#include "platform/efi/network/network_base.h"
#include "platform/efi/network/pppoe_data.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

using efi::SimpleNetworkProtocol;

constexpr size_t kMaxInterfaces = 4;

struct Interface {
  SimpleNetworkProtocol* snp = nullptr;
  decltype(SimpleNetworkProtocol::transmit) transmit = nullptr;
  decltype(SimpleNetworkProtocol::receive) receive = nullptr;
  decltype(SimpleNetworkProtocol::get_status) get_status = nullptr;
  // Session frames on the wire, each with the caller's buffer that it stands for.
  std::vector<std::pair<std::unique_ptr<Bytes>, void*>> in_flight;
  // Buffers of the caller that never went out (ARP, oversized packets), done all the same.
  std::deque<void*> done;
  // Frames to hand up before anything from the wire: the ARP answers.
  std::deque<Bytes> answers;
};

std::array<Interface, kMaxInterfaces> Interfaces;
const efi::KovaPppoeData* Record = nullptr;
efi::Event InterfaceArrival = nullptr;
void* InterfaceRegistration = nullptr;
efi::Event RecordArrival = nullptr;
void* RecordRegistration = nullptr;

Interface* Find(SimpleNetworkProtocol* snp) {
  for (Interface& interface : Interfaces) {
    if (interface.snp == snp) return &interface;
  }
  return nullptr;
}

// The session, when the record says that it carries IP on this interface.
std::optional<SessionLink> ConnectedLink(const SimpleNetworkProtocol* snp) {
  if (Record == nullptr || Record->connected != 1) return std::nullopt;
  if (!std::equal(Record->client_mac, Record->client_mac + 6, snp->mode->current_address.addr)) return std::nullopt;
  SessionLink link;
  std::copy_n(Record->client_mac, 6, link.client.begin());
  std::copy_n(Record->server_mac, 6, link.server.begin());
  link.session_id = static_cast<uint16_t>(Record->session_id >> 8 | Record->session_id << 8);
  return link;
}

// The frame as it would leave: when the interface is to write the media header, the filter writes it here.
Bytes WholeFrame(const SimpleNetworkProtocol* snp, uint64_t header_size, uint64_t size, const void* buffer,
                 const efi::MacAddress* source, const efi::MacAddress* destination, const uint16_t* protocol) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  Bytes frame(bytes, bytes + size);
  if (header_size == 0 || frame.size() < kEthernetHeaderSize) return frame;
  const efi::MacAddress& from = source ? *source : snp->mode->current_address;
  if (destination) std::copy_n(destination->addr, 6, frame.begin());
  std::copy_n(from.addr, 6, frame.begin() + 6);
  if (protocol) {
    frame[12] = static_cast<uint8_t>(*protocol >> 8);
    frame[13] = static_cast<uint8_t>(*protocol);
  }
  return frame;
}

Status EFIAPI Transmit(SimpleNetworkProtocol* snp, uint64_t header_size, uint64_t size, void* buffer,
                       efi::MacAddress* source, efi::MacAddress* destination, uint16_t* protocol) {
  Interface* interface = Find(snp);
  if (interface == nullptr) return Status::kDeviceError;
  const auto link = ConnectedLink(snp);
  if (!link || buffer == nullptr || (header_size != 0 && header_size != kEthernetHeaderSize)) {
    return interface->transmit(snp, header_size, size, buffer, source, destination, protocol);
  }
  const Bytes frame = WholeFrame(snp, header_size, size, buffer, source, destination, protocol);
  const uint16_t type = EtherTypeOf(frame);
  if (type == kEtherTypeArp) {
    // There is no ARP on the session: the answer comes from here, and the request goes nowhere.
    if (auto answer = AnswerArp(frame, *link)) interface->answers.push_back(std::move(*answer));
    interface->done.push_back(buffer);
    return Status::kSuccess;
  }
  if (type != kEtherTypeIpv4) return interface->transmit(snp, header_size, size, buffer, source, destination, protocol);
  auto wrapped = WrapIpv4(frame, *link);
  if (!wrapped) {
    // Too long for the session (or not IPv4 at all): dropped, as a router would.
    interface->done.push_back(buffer);
    return Status::kSuccess;
  }
  auto session_frame = std::make_unique<Bytes>(std::move(*wrapped));
  const Status status =
      interface->transmit(snp, 0, session_frame->size(), session_frame->data(), nullptr, nullptr, nullptr);
  if (IsOk(status)) interface->in_flight.emplace_back(std::move(session_frame), buffer);
  return status;
}

Status EFIAPI GetStatus(SimpleNetworkProtocol* snp, uint32_t* interrupt_status, void** tx_buffer) {
  Interface* interface = Find(snp);
  if (interface == nullptr) return Status::kDeviceError;
  const Status status = interface->get_status(snp, interrupt_status, tx_buffer);
  if (tx_buffer == nullptr || IsError(status)) return status;
  if (*tx_buffer != nullptr) {
    auto& in_flight = interface->in_flight;
    const auto sent = std::find_if(in_flight.begin(), in_flight.end(),
                                   [&](const auto& entry) { return entry.first->data() == *tx_buffer; });
    if (sent != in_flight.end()) {
      *tx_buffer = sent->second;
      in_flight.erase(sent);
    }
  } else if (!interface->done.empty()) {
    *tx_buffer = interface->done.front();
    interface->done.pop_front();
  }
  return status;
}

void Report(const ByteView frame, uint64_t* header_size, efi::MacAddress* source, efi::MacAddress* destination,
            uint16_t* protocol) {
  if (header_size) *header_size = kEthernetHeaderSize;
  if (destination) std::copy_n(frame.begin(), 6, destination->addr);
  if (source) std::copy_n(frame.begin() + 6, 6, source->addr);
  if (protocol) *protocol = EtherTypeOf(frame);
}

Status EFIAPI Receive(SimpleNetworkProtocol* snp, uint64_t* header_size, uint64_t* size, void* buffer,
                      efi::MacAddress* source, efi::MacAddress* destination, uint16_t* protocol) {
  Interface* interface = Find(snp);
  if (interface == nullptr) return Status::kDeviceError;
  if (!interface->answers.empty() && size != nullptr && buffer != nullptr) {
    const Bytes& answer = interface->answers.front();
    if (*size < answer.size()) {
      *size = answer.size();
      return Status::kBufferTooSmall;
    }
    std::copy(answer.begin(), answer.end(), static_cast<uint8_t*>(buffer));
    *size = answer.size();
    Report(answer, header_size, source, destination, protocol);
    interface->answers.pop_front();
    return Status::kSuccess;
  }
  const Status status = interface->receive(snp, header_size, size, buffer, source, destination, protocol);
  const auto link = ConnectedLink(snp);
  if (IsError(status) || !link || size == nullptr || buffer == nullptr) return status;
  const MutableByteView frame(static_cast<uint8_t*>(buffer), *size);
  if (const auto length = UnwrapIpv4(frame, *link)) {
    *size = *length;
    Report(frame, header_size, source, destination, protocol);
  }
  return status;
}

void Filter(SimpleNetworkProtocol* snp) {
  if (snp == nullptr || snp->mode == nullptr || snp->transmit == &Transmit || Find(snp) != nullptr) return;
  if (snp->mode->media_header_size != kEthernetHeaderSize) return;
  Interface* free = Find(nullptr);
  if (free == nullptr) return;
  free->snp = snp;
  free->transmit = snp->transmit;
  free->receive = snp->receive;
  free->get_status = snp->get_status;
  snp->transmit = &Transmit;
  snp->receive = &Receive;
  snp->get_status = &GetStatus;
}

void EFIAPI OnInterface(efi::Event, void*) {
  for (efi::Handle handle : LocateHandles<SimpleNetworkProtocol>())
    Filter(HandleProtocol<SimpleNetworkProtocol>(handle));
}

void EFIAPI OnRecord(efi::Event, void*) { Record = LocateProtocol<efi::KovaPppoeData>(); }

}  // namespace

Status InstallPppoeFilter() {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  // Before MNP opens an interface, so that nothing reaches one past the filter.
  KOVA_TRY(boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, &OnInterface, nullptr, &InterfaceArrival));
  KOVA_TRY(boot->register_protocol_notify(&SimpleNetworkProtocol::kGuid, InterfaceArrival, &InterfaceRegistration));
  KOVA_TRY(boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, &OnRecord, nullptr, &RecordArrival));
  KOVA_TRY(boot->register_protocol_notify(&efi::KovaPppoeData::kGuid, RecordArrival, &RecordRegistration));
  OnInterface(nullptr, nullptr);
  OnRecord(nullptr, nullptr);
  return Status::kSuccess;
}

}  // namespace kova::board
