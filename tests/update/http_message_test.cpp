#include "update/net/http_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova::test {
namespace {

using update::BuildHttpRequest;
using update::HttpResponseReader;
using Stage = HttpResponseReader::Stage;

ByteView View(const std::string& text) { return AsBytes(text.data(), text.size()); }

// Feeds the response in segments of `step` bytes, attaching a body buffer when asked; the body or the status.
struct Outcome {
  Status status = Status::kSuccess;
  Stage stage = Stage::kHeader;
  std::string body;
};

Outcome Receive(const std::string& response, size_t step, uint64_t limit = 1 << 20) {
  HttpResponseReader reader(limit);
  Bytes body;
  Outcome outcome;
  for (size_t at = 0; at < response.size() && IsOk(outcome.status); at += step) {
    outcome.status = reader.Feed(View(response.substr(at, step)));
    if (reader.stage() == Stage::kNeedsBody) {
      body.resize(reader.content_length());
      reader.AttachBody(body);
    }
  }
  outcome.stage = reader.stage();
  if (reader.stage() == Stage::kDone) outcome.body.assign(body.begin(), body.end());
  return outcome;
}

TEST(HttpRequest, AsksForTheIdentityEncoding) {
  EXPECT_EQ(*BuildHttpRequest("update.test", "/bios/index.txt"),
            "GET /bios/index.txt HTTP/1.1\r\nAccept: */*\r\nAccept-Encoding: identity\r\nHost: update.test\r\n"
            "Connection: Keep-Alive\r\n\r\n");
}

TEST(HttpRequest, RefusesWhatWouldChangeTheRequest) {
  const struct {
    std::string host, path;
    Status status;
  } cases[] = {
      {"update.test", "/a b", Status::kInvalidParameter},
      {"update.test", "/a\r\nX-Evil: 1", Status::kInvalidParameter},
      {"update.test\r\n", "/a", Status::kInvalidParameter},
      {"", "/a", Status::kInvalidParameter},
      {"update.test", "/" + std::string(1000, 'p'), Status::kBadBufferSize},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildHttpRequest(c.host, c.path).status(), c.status) << c.path.size();
}

TEST(HttpResponse, KeepsExactlyTheBodyWhateverTheSegments) {
  const std::string header = "HTTP/1.1 200 OK\r\nServer: t\r\ncontent-LENGTH:   11 \r\nConnection: keep-alive\r\n\r\n";
  const std::string response = header + "hello world" + "TRAILING";
  for (size_t step : {1, 2, 3, 7, 64, 4096}) {
    const Outcome outcome = Receive(response, step);
    EXPECT_EQ(outcome.stage, Stage::kDone) << step;
    EXPECT_EQ(outcome.body, "hello world") << step;
  }
  EXPECT_EQ(Receive("HTTP/1.0 200 OK\nContent-Length: 2\n\nok", 5).body, "ok");

  // What follows the announced length makes the connection unfit for another request.
  for (const bool extra : {false, true}) {
    HttpResponseReader reader(100);
    const std::string text = header + "hello world" + (extra ? "X" : "");
    ASSERT_EQ(reader.Feed(View(text)), Status::kSuccess);
    Bytes body(reader.content_length());
    reader.AttachBody(body);
    EXPECT_EQ(reader.stage(), Stage::kDone);
    EXPECT_EQ(reader.surplus(), extra);
  }
}

TEST(HttpResponse, RefusesWhatItCannotTakeAsIs) {
  const struct {
    std::string response;
    Status status;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!", Status::kNotFound},
      {"HTTP/1.1 301 Moved\r\nLocation: /x\r\nContent-Length: 1\r\n\r\nx", Status::kHttpError},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", Status::kUnsupported},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Status::kUnsupported},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nendless body", Status::kUnsupported},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", Status::kProtocolError},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", Status::kProtocolError},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", Status::kBadBufferSize},
      {"SMTP ready\r\n\r\n", Status::kProtocolError},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'x'), Status::kBadBufferSize},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Receive(c.response, 1000);
    EXPECT_EQ(outcome.status, c.status) << c.response.substr(0, 40);
    EXPECT_EQ(outcome.stage, Stage::kFailed) << c.response.substr(0, 40);
  }
}

}  // namespace
}  // namespace kova::test
