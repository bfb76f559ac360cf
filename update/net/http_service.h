#pragma once
// The HTTP side of the updater: the index and the download over one kept-alive connection to the update server,
// opened again when the server closed it while idle. The body is allocated once, at its announced length.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pool.h"
#include "update/net/net_services.h"
#include "update/net/tcp_connection.h"
#include "update/net/update_index.h"

namespace kova::update {

inline constexpr uint64_t kMaxIndexSize = 1ull << 20;
inline constexpr uint64_t kMaxDownloadSize = 96ull << 20;
inline constexpr char16_t kDefaultDownloadName[] = u"\\Download.zip";

class HttpSession {
 public:
  HttpSession(efi::Handle agent, const NetEndpoints& endpoints) : agent_(agent), endpoints_(endpoints) {}

  Status Connect(efi::Handle device, const efi::Ip4IpConfigData* configuration);
  Status FetchIndex(std::string_view host, std::string_view path);
  // The unpacked image (unzip) or the body; the image stays the session's.
  Result<ByteView> Download(std::string_view host, std::string_view path, bool unzip, bool copy_to_usb);
  Status Disconnect();

  const UpdateIndex& index() const { return index_; }
  const std::u16string& file_name() const { return file_name_; }
  const std::u16string& entry_name() const { return entry_name_; }
  uint64_t zip_size() const { return body_.size(); }
  uint64_t progress_total() const { return total_.load(std::memory_order_relaxed); }
  uint64_t progress_received() const { return received_.load(std::memory_order_relaxed); }

 private:
  Result<PoolBuffer> Exchange(std::string_view host, std::string_view path, uint64_t max_body);
  Result<PoolBuffer> ReceiveResponse(uint64_t max_body, bool& nothing_arrived, bool& reusable);
  Status Reconnect();

  efi::Handle agent_;
  NetEndpoints endpoints_;
  efi::Handle device_ = nullptr;
  efi::Ip4IpConfigData routes_{};
  std::vector<efi::Ip4RouteTable> route_table_;
  bool has_routes_ = false;
  std::unique_ptr<TcpConnection> connection_;
  UpdateIndex index_;
  PoolBuffer body_;
  PoolBuffer rom_;
  std::u16string entry_name_;
  std::u16string file_name_ = kDefaultDownloadName;
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> received_{0};
};

// Called after each chunk of a body arrives, on the thread that downloads (the updater repaints its progress box
// there); none by default.
void SetDownloadReceivePass(void (*pass)());

// Dotted decimal to an address; the address is left alone unless the whole text parses.
std::optional<Ipv4Address> ParseIpv4(std::u16string_view text);

}  // namespace kova::update
