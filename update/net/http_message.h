#pragma once
// The GET request of the updater and the reading of its response, one TCP segment at a time. Only a 200 answer with a
// Content-Length body is taken: the body is what the firmware image is unpacked from, so nothing is guessed.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"

namespace kova::update {

inline constexpr uint16_t kHttpPort = 80;
inline constexpr size_t kHttpRequestLimit = 1024;  // the request text and its terminator
inline constexpr size_t kHttpHeaderLimit = 8192;

// Refuses a host or path with spaces or control characters (they would change what the request asks) and a request
// that does not fit the limit.
Result<std::string> BuildHttpRequest(std::string_view host, std::string_view path);

class HttpResponseReader {
 public:
  enum class Stage { kHeader, kNeedsBody, kBody, kDone, kFailed };

  // A body longer than max_body is refused before anything of it is kept.
  explicit HttpResponseReader(uint64_t max_body) : max_body_(max_body) {}

  // Takes the next segment. An error status means the response is unusable (not 200, no or zero length, chunked,
  // a header too long); the reader then stays failed.
  Status Feed(ByteView segment);

  // Once the header is read (kNeedsBody), the caller hands in a buffer of content_length() bytes, allocated once;
  // the bytes of the body that came with the header move into it.
  void AttachBody(MutableByteView body);

  // While the body is read: where its next bytes go, for a receiver that writes them in place, and the count that
  // it wrote there.
  MutableByteView BodySpace() { return stage_ == Stage::kBody ? body_.subspan(received_) : MutableByteView(); }
  void Commit(size_t count);

  Stage stage() const { return stage_; }
  int status_code() const { return status_code_; }
  uint64_t content_length() const { return content_length_; }
  uint64_t received() const { return received_; }
  // The server sent more than it announced: the connection no longer lines up with its requests.
  bool surplus() const { return surplus_; }

 private:
  Status ReadHeader();
  Status Fail(Status status) {
    stage_ = Stage::kFailed;
    return status;
  }
  void Store(ByteView bytes);

  uint64_t max_body_;
  Stage stage_ = Stage::kHeader;
  std::string header_;
  Bytes early_body_;  // body bytes that came with the header, until the body buffer is attached
  MutableByteView body_;
  int status_code_ = 0;
  uint64_t content_length_ = 0;
  uint64_t received_ = 0;
  bool surplus_ = false;
};

}  // namespace kova::update
