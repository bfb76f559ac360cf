#include "update/net/http_message.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kova::update {
namespace {

bool IsPlain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A decimal number of digits only, without overflow.
std::optional<uint64_t> ParseDecimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

Result<std::string> BuildHttpRequest(std::string_view host, std::string_view path) {
  if (host.empty() || path.empty() || !IsPlain(host) || !IsPlain(path)) return Status::kInvalidParameter;
  std::string request;
  request.append("GET ").append(path).append(" HTTP/1.1\r\n");
  request.append("Accept: */*\r\n");
  // Nothing here undoes a content encoding, so none may be offered.
  request.append("Accept-Encoding: identity\r\n");
  request.append("Host: ").append(host).append("\r\n");
  request.append("Connection: Keep-Alive\r\n");
  request.append("\r\n");
  if (request.size() + 1 > kHttpRequestLimit) return Status::kBadBufferSize;
  return request;
}

Status HttpResponseReader::Feed(ByteView segment) {
  switch (stage_) {
    case Stage::kFailed:
      return Status::kAborted;
    case Stage::kNeedsBody:
      return Status::kNotReady;
    case Stage::kDone:
      surplus_ = surplus_ || !segment.empty();  // the rest is not kept
      return Status::kSuccess;
    case Stage::kBody:
      Store(segment);
      return Status::kSuccess;
    case Stage::kHeader:
      break;
  }
  // Gather the header up to its blank line, which may come in any segment.
  const size_t scanned = header_.size() >= 3 ? header_.size() - 3 : 0;
  const size_t room = kHttpHeaderLimit - header_.size();
  const size_t taken = std::min(room, segment.size());
  header_.append(reinterpret_cast<const char*>(segment.data()), taken);
  size_t end = header_.find("\r\n\r\n", scanned);
  size_t end_size = 4;
  const size_t lf_end = header_.find("\n\n", scanned);
  if (lf_end != std::string::npos && (end == std::string::npos || lf_end < end)) {
    end = lf_end;
    end_size = 2;
  }
  if (end == std::string::npos) {
    if (header_.size() >= kHttpHeaderLimit) return Fail(Status::kBadBufferSize);
    return Status::kSuccess;
  }
  // What follows the blank line, in what was gathered and in the part of the segment that did not fit, is body.
  const size_t body_start = end + end_size;
  early_body_.assign(header_.begin() + static_cast<std::ptrdiff_t>(body_start), header_.end());
  early_body_.insert(early_body_.end(), segment.begin() + static_cast<std::ptrdiff_t>(taken), segment.end());
  header_.resize(end);
  return ReadHeader();
}

Status HttpResponseReader::ReadHeader() {
  std::string_view rest = header_;
  auto next_line = [&rest]() {
    const size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    return line;
  };

  // "HTTP/1.1 200 OK"
  const std::string_view status_line = Trim(next_line());
  if (status_line.size() < 12 || status_line.substr(0, 5) != "HTTP/" || status_line.find(' ') == std::string::npos) {
    return Fail(Status::kProtocolError);
  }
  const std::string_view after_version = status_line.substr(status_line.find(' ') + 1);
  const auto code = ParseDecimal(after_version.substr(0, 3));
  if (!code || (after_version.size() > 3 && after_version[3] != ' ')) return Fail(Status::kProtocolError);
  status_code_ = static_cast<int>(*code);
  if (status_code_ == 404) return Fail(Status::kNotFound);
  if (status_code_ != 200) return Fail(Status::kHttpError);

  std::optional<uint64_t> length;
  while (!rest.empty()) {
    const std::string_view line = next_line();
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsIgnoringCase(name, "Transfer-Encoding")) return Fail(Status::kUnsupported);
    if (EqualsIgnoringCase(name, "Content-Length")) {
      const auto parsed = ParseDecimal(value);
      if (!parsed || (length && *length != *parsed)) return Fail(Status::kProtocolError);
      length = parsed;
    }
  }
  if (!length || *length == 0) return Fail(Status::kUnsupported);
  if (*length > max_body_) return Fail(Status::kBadBufferSize);
  content_length_ = *length;
  header_.clear();
  header_.shrink_to_fit();
  stage_ = Stage::kNeedsBody;
  return Status::kSuccess;
}

void HttpResponseReader::AttachBody(MutableByteView body) {
  if (stage_ != Stage::kNeedsBody || body.size() != content_length_) return;
  body_ = body;
  stage_ = Stage::kBody;
  const Bytes early = std::move(early_body_);
  early_body_ = {};
  Store(early);
}

void HttpResponseReader::Commit(size_t count) {
  if (stage_ != Stage::kBody || count > content_length_ - received_) return;
  received_ += count;
  if (received_ == content_length_) stage_ = Stage::kDone;
}

void HttpResponseReader::Store(ByteView bytes) {
  const uint64_t wanted = content_length_ - received_;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(wanted, bytes.size()));
  if (count != 0) std::memcpy(body_.data() + received_, bytes.data(), count);
  received_ += count;
  if (count < bytes.size()) surplus_ = true;
  if (received_ == content_length_) stage_ = Stage::kDone;
}

}  // namespace kova::update
