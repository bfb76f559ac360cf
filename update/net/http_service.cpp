#include "update/net/http_service.h"

#include "update/net/dns_service.h"
#include "update/net/http_message.h"
#include "update/net/net_trace.h"
#include "update/net/usb_copy.h"
#include "update/net/zip_entry.h"

namespace kova::update {
namespace {
void (*ReceivePass)() = nullptr;
}  // namespace

void SetDownloadReceivePass(void (*pass)()) { ReceivePass = pass; }

Status HttpSession::Connect(efi::Handle device, const efi::Ip4IpConfigData* configuration) {
  if (!device) return Status::kAborted;
  device_ = device;
  has_routes_ = configuration != nullptr;
  if (configuration) {
    routes_ = *configuration;
    route_table_.assign(configuration->route_table, configuration->route_table
                                                        ? configuration->route_table + configuration->route_table_size
                                                        : configuration->route_table);
    routes_.route_table = route_table_.data();
    routes_.route_table_size = static_cast<uint32_t>(route_table_.size());
  }
  return Reconnect();
}

Status HttpSession::Reconnect() {
  connection_.reset();
  auto connection = TcpConnection::Connect(device_, agent_, endpoints_, has_routes_ ? &routes_ : nullptr);
  if (!connection) return connection.status();
  connection_ = std::move(*connection);
  return Status::kSuccess;
}

Status HttpSession::Disconnect() {
  if (!connection_) return Status::kNotStarted;
  const Status status = connection_->Close();
  connection_.reset();
  return status;
}

Result<PoolBuffer> HttpSession::ReceiveResponse(uint64_t max_body, bool& nothing_arrived, bool& reusable) {
  HttpResponseReader reader(max_body);
  reusable = false;
  PoolBuffer body;
  nothing_arrived = true;
  while (reader.stage() != HttpResponseReader::Stage::kDone) {
    // Once the body has its buffer, the service writes straight into it.
    if (reader.stage() == HttpResponseReader::Stage::kBody) {
      const auto count = connection_->ReceiveInto(reader.BodySpace());
      if (!count) return count.status() == Status::kTimeout ? Status::kTimeout : Status::kConnectionFin;
      reader.Commit(*count);
      received_.store(reader.received(), std::memory_order_relaxed);
      if (ReceivePass != nullptr) ReceivePass();
      continue;
    }
    auto segment = connection_->Receive();
    if (!segment) {
      if (segment.status() == Status::kConnectionFin || segment.status() == Status::kTimeout) return segment.status();
      return kHttpFailed;
    }
    if (!segment->empty()) nothing_arrived = false;
    const Status status = reader.Feed(*segment);
    if (IsError(status)) {
      NetTraceStatus(status, "HTTP_RecieveFile, status %d", reader.status_code());
      return kHttpFailed;
    }
    if (reader.stage() == HttpResponseReader::Stage::kNeedsBody) {
      auto buffer = PoolBuffer::Allocate(reader.content_length());
      if (!buffer) return Status::kOutOfResources;
      body = std::move(*buffer);
      reader.AttachBody(body.bytes());
      total_.store(reader.content_length(), std::memory_order_relaxed);
    }
    received_.store(reader.received(), std::memory_order_relaxed);
  }
  reusable = !reader.surplus();
  return body;
}

Result<PoolBuffer> HttpSession::Exchange(std::string_view host, std::string_view path, uint64_t max_body) {
  const auto request = BuildHttpRequest(host, path);
  NetTraceStatus(request.status(), "HTTP_GET %.*s", static_cast<int>(path.size()), path.data());
  if (!request) return kHttpFailed;
  if (!connection_ && IsError(Reconnect())) return kHttpFailed;

  // A kept-alive connection may have been closed by the server while idle; that shows only now, before any byte of
  // the answer, and is worth one new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool nothing_arrived = true;
    bool reusable = false;
    Result<PoolBuffer> body = kHttpFailed;
    if (IsOk(connection_->Transmit(AsBytes(request->data(), request->size())))) {
      body = ReceiveResponse(max_body, nothing_arrived, reusable);
    }
    total_.store(0, std::memory_order_relaxed);
    received_.store(0, std::memory_order_relaxed);
    // After a failed or overlong answer, what the server sends next belongs to no request of ours.
    if (!reusable) connection_.reset();
    if (body || !nothing_arrived || attempt == 1 || body.status() == Status::kTimeout) return body;
    if (IsError(Reconnect())) return body;
  }
  return kHttpFailed;
}

Status HttpSession::FetchIndex(std::string_view host, std::string_view path) {
  auto text = Exchange(host, path, kMaxIndexSize);
  if (!text) return text.status();
  index_ = AnalyzeIdx(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  NetTrace("AnalyzeIdx: %u entries, newest %llu\n", static_cast<unsigned>(index_.count),
           static_cast<unsigned long long>(index_.entries[0].version));
  return Status::kSuccess;
}

Result<ByteView> HttpSession::Download(std::string_view host, std::string_view path, bool unzip, bool copy_to_usb) {
  auto body = Exchange(host, path, kMaxDownloadSize);
  if (!body) return body.status();
  body_ = std::move(*body);
  rom_.Reset();
  if (!unzip) {
    if (copy_to_usb) CopyFileToUsb(body_.view(), file_name_);
    return body_.view();
  }

  auto entry = ReadFirstZipEntry(body_.view());
  if (!entry) {
    NetTraceStatus(entry.status(), "UnzipRom");
    return entry.status();
  }
  auto rom = PoolBuffer::Allocate(entry->uncompressed_size);
  if (!rom) return Status::kOutOfResources;
  const Status status = InflateZipEntry(*entry, rom->bytes());
  NetTraceStatus(status, "UnzipRom");
  if (IsError(status)) return status;
  rom_ = std::move(*rom);

  // Only a plain capsule name may choose what is written on the drives; an entry with any other name is not
  // a firmware image of ours.
  entry_name_.assign(entry->name.begin(), entry->name.end());
  const auto usb_name = UsbFileNameFor(entry->name);
  if (!usb_name) {
    NetTraceStatus(Status::kAccessDenied, "UnzipRom: entry name refused");
    return Status::kAccessDenied;
  }
  file_name_ = u"\\" + *usb_name;
  if (copy_to_usb) CopyFileToUsb(rom_.view(), file_name_);
  return rom_.view();
}

std::optional<Ipv4Address> ParseIpv4(std::u16string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  Ipv4Address address{};
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    unsigned value = 0;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    address[part] = static_cast<uint8_t>(value);
  }
  if (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' && text[at] != '\n') {
    return std::nullopt;
  }
  return address;
}

namespace {

char16_t DownloadName[kMaxUsbFileName + 2] = u"\\Download.zip";

void PublishFileName(const std::u16string& name) {
  const size_t count = std::min(name.size(), sizeof(DownloadName) / sizeof(DownloadName[0]) - 1);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(count), DownloadName);
  DownloadName[count] = 0;
}

Status EFIAPI HttpDeviceHandle(KovaHttpProtocol*, uint64_t* count, efi::Handle** handles) {
  return LocateServiceHandles(efi::Tcp4ServiceBinding::kGuid, count, handles);
}

Status EFIAPI StrToIpv4(const efi::Char16* text, efi::Ipv4Address* address) {
  if (!text) return Status::kSuccess;
  const auto parsed = ParseIpv4(std::u16string_view(text));
  if (parsed && address) *address = ToEfi(*parsed);
  return Status::kSuccess;
}

Status EFIAPI HttpInit(KovaHttpProtocol* self, HttpSession** session, const efi::Ipv4Address* station,
                       const efi::Ipv4Address* mask, const efi::Ipv4Address* server) {
  if (!self || !session || !station || !mask || !server) return Status::kInvalidParameter;
  static std::unique_ptr<HttpSession> current;
  current = std::make_unique<HttpSession>(self->image_handle,
                                          NetEndpoints{FromEfi(*station), FromEfi(*mask), FromEfi(*server), kHttpPort});
  *session = current.get();
  return Status::kSuccess;
}

Status EFIAPI HttpConnect(KovaHttpProtocol*, efi::Handle device, const efi::Ip4IpConfigData* configuration,
                          HttpSession* session) {
  if (!session) return Status::kInvalidParameter;
  return session->Connect(device, configuration);
}

Status EFIAPI HttpGetIdx(KovaHttpProtocol*, HttpSession* session, const char* host, const char* path) {
  if (!session || !host || !path) return Status::kInvalidParameter;
  return session->FetchIndex(host, path);
}

Status EFIAPI HttpDisconnect(KovaHttpProtocol*, HttpSession* session) {
  if (!session) return Status::kInvalidParameter;
  return session->Disconnect();
}

Status EFIAPI DownloadFile(KovaDownloadProtocol* self, const char* host, const char* path, bool unzip, bool copy_to_usb,
                           const void** image, uint64_t* image_size) {
  if (image) *image = nullptr;
  if (image_size) *image_size = 0;
  if (!self || !self->http_session || !host || !path) return Status::kInvalidParameter;
  const auto result = self->http_session->Download(host, path, unzip, copy_to_usb);
  PublishFileName(self->http_session->file_name());
  if (!result) return result.status();
  if (image) *image = result->data();
  if (image_size) *image_size = result->size();
  return Status::kSuccess;
}

Status EFIAPI DownloadGetProgress(KovaDownloadProtocol* self, uint64_t* total, uint64_t* received) {
  const HttpSession* session = self ? self->http_session : nullptr;
  if (total) *total = session ? session->progress_total() : 0;
  if (received) *received = session ? session->progress_received() : 0;
  return Status::kSuccess;
}

}  // namespace

KovaHttpProtocol& GetHttpService() {
  static KovaHttpProtocol service = {nullptr,  nullptr,     nullptr,    HttpDeviceHandle, StrToIpv4,
                                     HttpInit, HttpConnect, HttpGetIdx, nullptr,          HttpDisconnect};
  return service;
}

KovaDownloadProtocol& GetDownloadService() {
  static KovaDownloadProtocol service = {nullptr, DownloadFile, DownloadGetProgress, DownloadName};
  return service;
}

}  // namespace kova::update
