// A small UEFI application that drives the network client's five interfaces as the updater does, against the
// peers of the machine test: a DHCP lease, one lookup, the index, a download copied to the USB drives, and the
// downloads that must fail. Each result is one "net: " line on the debug port; the trace goes there as well.
// Started by the board as a driver of its volume, it is the board's front end instead, and its power-on flow runs
// the same download over a PPPoE session, with the account that the machine's "opt/net" file names.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/fw_cfg.h"
#include "platform/efi/loaded_image.h"
#include "platform/efi/network/dhcp4.h"
#include "platform/efi/network/pppoe_data.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "update/net/http_message.h"
#include "update/net/http_service.h"
#include "update/net/net_services.h"
#include "update/net/net_trace.h"
#include "update/net/pppoe_service.h"
#include "update/net/tcp_connection.h"
#include "update/net/udp_session.h"
#include "update/net/zip_entry.h"

namespace kova {
namespace {

constexpr uint16_t kDebugPort = 0xE9;
constexpr uint16_t kExitPort = 0xF4;

void Out(std::string_view text) {
  for (const char c : text) asm volatile("outb %0, %1" : : "a"(c), "Nd"(kDebugPort));
}

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  Out("net: ");
  Out(text);
  Out("\n");
}

void TraceToPort(std::string_view line) {
  Out("trace: ");
  Out(line);
}

uint64_t Ticks() {
  uint32_t low, high;
  asm volatile("rdtsc" : "=a"(low), "=d"(high));
  return static_cast<uint64_t>(high) << 32 | low;
}

// A bare TCP4 receive loop over the same request, for the figure that compares the download with it. Like the
// download, which may find its kept-alive connection closed by the server, it counts a connection of its own.
uint64_t BareReceive(efi::Handle controller, efi::Handle image, const update::NetEndpoints& endpoints,
                     const efi::Ip4IpConfigData& lease, const std::string& path, uint64_t expected) {
  const uint64_t start = Ticks();
  auto connection = update::TcpConnection::Connect(controller, image, endpoints, &lease);
  if (!connection) return 0;
  const auto request = update::BuildHttpRequest("update.test", path);
  if (!request || IsError((*connection)->Transmit(AsBytes(request->data(), request->size())))) return 0;
  uint64_t received = 0;
  while (received < expected) {
    const auto segment = (*connection)->Receive();
    if (!segment) return 0;
    received += segment->size();
  }
  return Ticks() - start;
}

unsigned long long Raw(Status status) { return static_cast<unsigned long long>(status); }

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The request path of an index entry's file: the index may name its folders with backslashes, a request path has
// only slashes.
std::string RequestPath(const update::BiosIndexEntry& entry) {
  std::string path = Narrow(entry.rom_path) + "/" + Narrow(entry.name);
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

std::string Dotted(const efi::Ipv4Address& a) {
  char text[16];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", a.addr[0], a.addr[1], a.addr[2], a.addr[3]);
  return text;
}

void ConnectAll();

Status Run(efi::Handle image) {
  using namespace update;
  KovaCableProtocol& cable = GetCableService();
  KovaDnsProtocol& dns = GetDnsService();
  KovaHttpProtocol& http = GetHttpService();
  KovaDownloadProtocol& download = GetDownloadService();
  cable.image_handle = dns.image_handle = http.image_handle = image;
  efi::Handle services = nullptr;
  KOVA_TRY(InstallProtocol(&services, &cable));
  KOVA_TRY(InstallProtocol(&services, &dns));
  KOVA_TRY(InstallProtocol(&services, &http));
  KOVA_TRY(InstallProtocol(&services, &download));

  // Booted on its own, the application connects the network stack as a board's boot manager would.
  ConnectAll();

  uint64_t count = 0;
  efi::Handle* handles = nullptr;
  Status status = cable.cable_device_handle(&cable, &count, &handles);
  Line("controllers count %llu status %llx", static_cast<unsigned long long>(count), Raw(status));
  if (IsError(status) || count == 0) return Status::kNotFound;
  efi::Handle controller = handles[0];

  efi::Ip4IpConfigData lease{};
  status = cable.cable_init(&cable, controller, &lease);
  Line("lease station %s mask %s router %s status %llx", Dotted(lease.station_address).c_str(),
       Dotted(lease.subnet_mask).c_str(),
       lease.route_table ? Dotted(lease.route_table[0].gateway_address).c_str() : "-", Raw(status));
  KOVA_TRY(status);
  // The name server is asked through the router; a lease that names none leaves nobody to ask.
  if (lease.route_table == nullptr) return Status::kNotFound;
  const efi::Ipv4Address server = lease.route_table[0].gateway_address;

  DnsSession* lookup = nullptr;
  KOVA_TRY(dns.dns_init(&dns, &lookup, &lease.station_address, &lease.subnet_mask, &server));
  KOVA_TRY(dns.dns_connect(&dns, controller, &lease, lookup));
  efi::Ipv4Address address{};
  status = dns.dns_get_ip_by_name(&dns, lookup, "update.test", &address);
  Line("resolved address %s status %llx", Dotted(address).c_str(), Raw(status));
  KOVA_TRY(status);

  HttpSession* session = nullptr;
  KOVA_TRY(http.http_init(&http, &session, &lease.station_address, &lease.subnet_mask, &address));
  status = http.http_connect(&http, controller, &lease, session);
  Line("connected status %llx", Raw(status));
  KOVA_TRY(status);
  http.http_session = download.http_session = session;

  status = http.http_get_idx(&http, session, "update.test", "/index.txt");
  const BiosIndexEntry& newest = session->index().entries[0];
  Line("index count %u version %llu path %s name %s status %llx", static_cast<unsigned>(session->index().count),
       static_cast<unsigned long long>(newest.version), Narrow(newest.rom_path).c_str(), Narrow(newest.name).c_str(),
       Raw(status));
  KOVA_TRY(status);

  // Long enough for the server to close the kept-alive connection.
  GetBootServices()->stall(3'000'000);
  const std::string path = RequestPath(newest);
  const void* rom = nullptr;
  uint64_t size = 0;
  status = download.download_file(&download, "update.test", path.c_str(), true, true, &rom, &size);
  const uint32_t crc = rom ? Crc32Of(ByteView(static_cast<const uint8_t*>(rom), size)) : 0;
  std::u16string file_name(download.file_name);
  Line("download size %llu crc %08x file %s status %llx", static_cast<unsigned long long>(size), crc,
       Narrow(file_name).c_str(), Raw(status));

  // The figure: the download's throughput over a bare receive loop's, each run twice, interleaved.
  const uint64_t zip_size = session->zip_size();
  uint64_t bare = 0, downloaded = 0;
  const NetEndpoints endpoints{FromEfi(lease.station_address), FromEfi(lease.subnet_mask), FromEfi(address), 80};
  for (int round = 0; round < 2; ++round) {
    bare += BareReceive(controller, image, endpoints, lease, path, zip_size);
    const uint64_t start = Ticks();
    status = download.download_file(&download, "update.test", path.c_str(), false, false, &rom, &size);
    downloaded += IsOk(status) && size == zip_size ? Ticks() - start : 0;
  }
  if (bare != 0 && downloaded != 0) {
    Line("figure download_vs_bare_tcp %llu.%03llu", static_cast<unsigned long long>(bare / downloaded),
         static_cast<unsigned long long>(bare * 1000 / downloaded % 1000));
  }

  // The misbehaving answers come from a server of the test's own under another name, in a session of their own.
  efi::Ipv4Address faults{};
  status = dns.dns_get_ip_by_name(&dns, lookup, "faults.test", &faults);
  Line("faults address %s status %llx", Dotted(faults).c_str(), Raw(status));
  KOVA_TRY(status);
  KOVA_TRY(http.http_init(&http, &session, &lease.station_address, &lease.subnet_mask, &faults));
  KOVA_TRY(http.http_connect(&http, controller, &lease, session));
  http.http_session = download.http_session = session;
  for (const char* failing :
       {"/missing.zip", "/chunked.zip", "/endless.zip", "/silent.zip", "/vanish.zip", "/damaged.zip", "/evil.zip"}) {
    rom = nullptr;
    size = 1;
    status = download.download_file(&download, "faults.test", failing, true, true, &rom, &size);
    file_name = download.file_name;
    Line("failing %s status %llx image %s size %llu file %s", failing, Raw(status), rom ? "set" : "null",
         static_cast<unsigned long long>(size), Narrow(file_name).c_str());
  }

  // PPPoE with no concentrator on the link: discovery gives up after six PADIs.
  KovaPppoeProtocol& pppoe = GetPppoeService();
  pppoe.image_handle = image;
  KOVA_TRY(InstallProtocol(&services, &pppoe));
  PppoeConfigRecord account{};
  std::strcpy(account.login_name, "user");
  std::strcpy(account.login_password, "secret");
  PppoeService* link = nullptr;
  status = pppoe.pppoe_init(&pppoe, controller, &link, &account);
  Line("pppoe init status %llx", Raw(status));
  KOVA_TRY(status);
  status = pppoe.discovery(&pppoe, link);
  Line("pppoe discovery status %llx", Raw(status));
  pppoe.pppoe_stop(&pppoe, link);
  return Status::kSuccess;
}

// The words of a text, between the characters that `separates` says part them.
template <typename Text, typename Separates>
std::vector<std::string> Words(const Text& text, Separates separates) {
  std::vector<std::string> words;
  std::string word;
  for (const auto c : text) {
    if (separates(c)) {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The words of the command line that QEMU hands over as load options.
std::vector<std::string> Arguments(efi::Handle image) {
  auto* loaded = HandleProtocol<efi::LoadedImageProtocol>(image);
  if (!loaded || !loaded->load_options) return {};
  const auto* text = static_cast<const char16_t*>(loaded->load_options);
  const std::u16string_view options(text, loaded->load_options_size / 2);
  return Words(options.substr(0, options.find(u'\0')), [](char16_t c) { return c == u' '; });
}

void ConnectAll() {
  efi::BootServices* boot_services = GetBootServices();
  uint64_t count = 0;
  efi::Handle* all = nullptr;
  if (IsOk(boot_services->locate_handle_buffer(efi::LocateSearchType::kAllHandles, nullptr, nullptr, &count, &all))) {
    for (uint64_t i = 0; i < count; ++i) boot_services->connect_controller(all[i], nullptr, nullptr, true);
    boot_services->free_pool(all);
  }
}

// A PPPoE session against the concentrator of the machine test ("pppoe ACCOUNT PASSWORD"), and with "download"
// after them the index and the download over it, carried by the board's filter.
Status RunPppoe(efi::Handle image, const std::vector<std::string>& arguments) {
  using namespace update;
  const std::string& account = arguments[1];
  const std::string& password = arguments[2];
  const bool download_too = arguments.size() > 3 && arguments[3] == "download";
  ConnectAll();
  KovaPppoeProtocol& pppoe = GetPppoeService();
  KovaDnsProtocol& dns = GetDnsService();
  KovaHttpProtocol& http = GetHttpService();
  KovaDownloadProtocol& download = GetDownloadService();
  pppoe.image_handle = dns.image_handle = http.image_handle = image;
  efi::Handle services = nullptr;
  KOVA_TRY(InstallProtocol(&services, &pppoe));
  KOVA_TRY(InstallProtocol(&services, &dns));
  KOVA_TRY(InstallProtocol(&services, &http));
  KOVA_TRY(InstallProtocol(&services, &download));
  uint64_t count = 0;
  efi::Handle* handles = nullptr;
  Status status = pppoe.pppoe_device_handle(&pppoe, &count, &handles);
  if (IsError(status) || count == 0) return Status::kNotFound;
  const efi::Handle controller = handles[0];
  PppoeConfigRecord record{};
  std::strncpy(record.login_name, account.c_str(), sizeof(record.login_name) - 1);
  std::strncpy(record.login_password, password.c_str(), sizeof(record.login_password) - 1);
  PppoeService* link = nullptr;
  status = pppoe.pppoe_init(&pppoe, controller, &link, &record);
  Line("pppoe init status %llx", Raw(status));
  KOVA_TRY(status);
  status = pppoe.discovery(&pppoe, link);
  Line("pppoe discovery status %llx", Raw(status));
  KOVA_TRY(status);
  efi::Ipv4Address local{}, server{};
  status = pppoe.session(&pppoe, link, &local, &server);
  Line("pppoe session local %s dns %s status %llx", Dotted(local).c_str(), Dotted(server).c_str(), Raw(status));
  auto* published = LocateProtocol<efi::KovaPppoeData>();
  Line("pppoe record connected %u session %04x", published ? published->connected : 0u,
       published ? static_cast<unsigned>(published->session_id) : 0u);

  if (IsOk(status) && download_too) {
    // The concentrator is the name server and the web server, on the session's own network.
    efi::Ip4IpConfigData session_network{local, {{255, 255, 255, 0}}, 0, nullptr};
    DnsSession* lookup = nullptr;
    KOVA_TRY(dns.dns_init(&dns, &lookup, &local, &session_network.subnet_mask, &server));
    KOVA_TRY(dns.dns_connect(&dns, controller, &session_network, lookup));
    efi::Ipv4Address address{};
    status = dns.dns_get_ip_by_name(&dns, lookup, "update.test", &address);
    Line("resolved address %s status %llx", Dotted(address).c_str(), Raw(status));
    HttpSession* session = nullptr;
    if (IsOk(status)) status = http.http_init(&http, &session, &local, &session_network.subnet_mask, &address);
    if (IsOk(status)) status = http.http_connect(&http, controller, &session_network, session);
    if (IsOk(status)) {
      http.http_session = download.http_session = session;
      status = http.http_get_idx(&http, session, "update.test", "/index.txt");
    }
    if (IsOk(status)) {
      const BiosIndexEntry& newest = session->index().entries[0];
      Line("index count %u version %llu status %llx", static_cast<unsigned>(session->index().count),
           static_cast<unsigned long long>(newest.version), Raw(status));
      const std::string path = RequestPath(newest);
      const void* rom = nullptr;
      uint64_t size = 0;
      status = download.download_file(&download, "update.test", path.c_str(), true, true, &rom, &size);
      const uint32_t crc = rom ? Crc32Of(ByteView(static_cast<const uint8_t*>(rom), size)) : 0;
      Line("download size %llu crc %08x file %s status %llx", static_cast<unsigned long long>(size), crc,
           Narrow(std::u16string(download.file_name)).c_str(), Raw(status));
    }
  }
  pppoe.pppoe_stop(&pppoe, link);
  // Long enough for the PADT to leave before the machine goes.
  GetBootServices()->stall(500'000);
  return status;
}

// The words of the machine's "opt/net" file, when it has one.
std::vector<std::string> MachineArguments() {
  const auto file = board::FwCfgFind("opt/net");
  if (!file) return {};
  Bytes text(file->size);
  if (!board::FwCfgRead(*file, text)) return {};
  return Words(text, [](uint8_t c) { return c == ' ' || c == 0 || c == '\n'; });
}

bool IsPppoe(const std::vector<std::string>& arguments) { return arguments.size() >= 3 && arguments[0] == "pppoe"; }

void Finish(Status status) {
  Line("done %llx", Raw(status));
  asm volatile("outb %0, %1" : : "a"(static_cast<uint8_t>(IsOk(status) ? 0 : 1)), "Nd"(kExitPort));
}

efi::Handle OwnImage = nullptr;

// The board calls the front end's first operation once it has connected every device.
Status EFIAPI RunAsFrontEnd() {
  const auto arguments = MachineArguments();
  const Status status = IsPppoe(arguments) ? RunPppoe(OwnImage, arguments) : Status::kInvalidParameter;
  Finish(status);
  return status;
}

struct FrontEnd {
  static constexpr efi::Guid kGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
  Status(EFIAPI* run_post_flow)();
};
FrontEnd TheFrontEnd{RunAsFrontEnd};

}  // namespace

Status ImageEntry(efi::Handle image, efi::SystemTable*) {
  update::SetNetTraceSink(TraceToPort);
  auto* loaded = HandleProtocol<efi::LoadedImageProtocol>(image);
  if (loaded && loaded->image_code_type == efi::MemoryType::kBootServicesCode) {
    OwnImage = image;
    efi::Handle handle = nullptr;
    return InstallProtocol(&handle, &TheFrontEnd);
  }
  const auto arguments = Arguments(image);
  const Status status = IsPppoe(arguments) ? RunPppoe(image, arguments) : Run(image);
  Finish(status);
  return status;
}

}  // namespace kova
