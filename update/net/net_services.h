#pragma once
// The five service interfaces of the network client, as the updater installs them on one handle and calls them: the
// DHCP link (Cable), PPPoE, DNS, HTTP and Download. Addresses and buffers travel as arguments.

#include <cstdint>

#include "platform/efi/network/ip4.h"
#include "platform/efi/network/network_base.h"

namespace kova::update {

class DnsSession;
class HttpSession;
class PppoeService;

// What a DNS lookup returns when a reply came that does not answer the question (not an error).
inline constexpr Status kDnsNoAnswer = static_cast<Status>(1);
// What the HTTP request and receive paths return for a refused or failed exchange.
inline constexpr Status kHttpFailed = static_cast<Status>(~0ull);

struct KovaCableProtocol {
  static constexpr efi::Guid kGuid = {0xAD5308BB, 0x8507, 0x4A42, {0xA9, 0x17, 0x45, 0x37, 0x0E, 0xDB, 0xCF, 0xFB}};

  efi::Handle image_handle;
  Status(EFIAPI* cable_device_handle)(KovaCableProtocol* self, uint64_t* count, efi::Handle** handles);
  // The route table of the result is pool memory of the caller's.
  Status(EFIAPI* cable_init)(KovaCableProtocol* self, efi::Handle controller, efi::Ip4IpConfigData* configuration);
  Status(EFIAPI* stop)(KovaCableProtocol* self);
};

// The account and password that the updater asks for, at most 32 characters each, and the DNS servers to ask for.
struct PppoeConfigRecord {
  static constexpr size_t kTextSize = 41;
  char login_name[kTextSize];
  char login_password[kTextSize];
  efi::Ipv4Address primary_dns;
  efi::Ipv4Address secondary_dns;
};

struct KovaPppoeProtocol {
  static constexpr efi::Guid kGuid = {0x22F737C9, 0xF55B, 0x4DAF, {0xAC, 0x4E, 0xD7, 0x5E, 0xB6, 0x0F, 0xE6, 0x5A}};

  efi::Handle image_handle;
  efi::Handle controller_handle;
  Status(EFIAPI* pppoe_device_handle)(KovaPppoeProtocol* self, uint64_t* count, efi::Handle** handles);
  Status(EFIAPI* pppoe_init)(KovaPppoeProtocol* self, efi::Handle controller, PppoeService** service,
                             const PppoeConfigRecord* configuration);
  Status(EFIAPI* discovery)(KovaPppoeProtocol* self, PppoeService* service);
  Status(EFIAPI* session)(KovaPppoeProtocol* self, PppoeService* service, efi::Ipv4Address* local_address,
                          efi::Ipv4Address* dns_address);
  Status(EFIAPI* pppoe_stop)(KovaPppoeProtocol* self, PppoeService* service);
};

struct KovaDnsProtocol {
  static constexpr efi::Guid kGuid = {0x523E5D4F, 0x0EEA, 0x44E3, {0x95, 0x13, 0xD1, 0x5B, 0x92, 0xD2, 0x0F, 0x96}};

  efi::Handle image_handle;
  efi::Handle controller_handle;
  Status(EFIAPI* dns_device_handle)(KovaDnsProtocol* self, uint64_t* count, efi::Handle** handles);
  Status(EFIAPI* dns_init)(KovaDnsProtocol* self, DnsSession** session, const efi::Ipv4Address* station,
                           const efi::Ipv4Address* subnet_mask, const efi::Ipv4Address* server);
  Status(EFIAPI* dns_connect)(KovaDnsProtocol* self, efi::Handle device, const efi::Ip4IpConfigData* configuration,
                              DnsSession* session);
  // kSuccess with the address, kDnsNoAnswer, or the transport's error.
  Status(EFIAPI* dns_get_ip_by_name)(KovaDnsProtocol* self, DnsSession* session, const char* host,
                                     efi::Ipv4Address* address);
  Status(EFIAPI* dns_get_idx_ip_by_name)(KovaDnsProtocol* self, DnsSession* session, efi::Ipv4Address* address);
};

struct KovaHttpProtocol {
  static constexpr efi::Guid kGuid = {0x91B026B9, 0x6411, 0x4E82, {0x84, 0x26, 0x3A, 0xB1, 0x7C, 0x27, 0xFC, 0x56}};

  efi::Handle image_handle;
  efi::Handle controller_handle;
  HttpSession* http_session;
  Status(EFIAPI* http_device_handle)(KovaHttpProtocol* self, uint64_t* count, efi::Handle** handles);
  Status(EFIAPI* str_to_ipv4)(const efi::Char16* text, efi::Ipv4Address* address);
  Status(EFIAPI* http_init)(KovaHttpProtocol* self, HttpSession** session, const efi::Ipv4Address* station,
                            const efi::Ipv4Address* subnet_mask, const efi::Ipv4Address* server);
  Status(EFIAPI* http_connect)(KovaHttpProtocol* self, efi::Handle device, const efi::Ip4IpConfigData* configuration,
                               HttpSession* session);
  Status(EFIAPI* http_get_idx)(KovaHttpProtocol* self, HttpSession* session, const char* host, const char* path);
  void* reserved;
  Status(EFIAPI* http_disconnect)(KovaHttpProtocol* self, HttpSession* session);
};

struct KovaDownloadProtocol {
  static constexpr efi::Guid kGuid = {0xF43B7AC1, 0xF230, 0x4037, {0xB2, 0x08, 0x09, 0x5D, 0x64, 0x85, 0x8C, 0xB6}};

  HttpSession* http_session;
  // The image stays the session's; after a failure the out arguments are null and 0.
  Status(EFIAPI* download_file)(KovaDownloadProtocol* self, const char* host, const char* path, bool unzip,
                                bool copy_to_usb, const void** image, uint64_t* image_size);
  Status(EFIAPI* download_get_progress)(KovaDownloadProtocol* self, uint64_t* total, uint64_t* received);
  const efi::Char16* file_name;  // the name on the drives, "\Download.zip" until an entry names it
};

KovaCableProtocol& GetCableService();
KovaPppoeProtocol& GetPppoeService();
KovaDnsProtocol& GetDnsService();
KovaHttpProtocol& GetHttpService();
KovaDownloadProtocol& GetDownloadService();

}  // namespace kova::update
