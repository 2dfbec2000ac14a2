// The HTTP layer under clients that do not behave: raw sockets against a server on SQLite (the
// layer does not depend on the back end; the API suite covers both).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <thread>

#include "TestServer.h"

namespace playerd::test {
namespace {

const char* kAdminKey = "test-admin-key-0123456789";

// Returns a blocking loopback socket that the caller must close, or -1 if the connection fails.
// With `from`, the socket is first bound to that source address, so the server sees a different
// peer; the zeroed local port lets the kernel pick one.
int Connect(int port, const char* from = nullptr) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // send() may take only part of the data, hence the offset loop. MSG_NOSIGNAL makes a write to
    // a closed connection return an error; otherwise SIGPIPE would end the whole test process.
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may refuse and close mid-body
    off += static_cast<size_t>(n);
  }
}

// Everything the server sends until it closes or stays quiet for `quietMs`.
std::string ReadAll(int fd, int quietMs = 3000) {
  std::string out;
  char buf[65536];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    // The timeout starts anew after each chunk, so it bounds the silence between chunks and not
    // the total time. A connection that is kept alive ends here either by the server's idle close
    // or by this timeout.
    if (::poll(&p, 1, quietMs) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Collects the status codes from raw bytes that may hold several answers. A match counts at the
// start, after a newline or after '}', because a pipelined answer follows directly on the JSON
// body before it. In "HTTP/1.1 200 OK" the code is the three characters at offset 9; an answer cut
// off before offset 12 is skipped.
std::vector<int> Statuses(const std::string& raw) {
  std::vector<int> out;
  for (size_t p = raw.find("HTTP/1.1 "); p != std::string::npos; p = raw.find("HTTP/1.1 ", p + 1))
    if (p + 12 <= raw.size() && (p == 0 || raw[p - 1] == '\n' || raw[p - 1] == '}'))
      out.push_back(std::atoi(raw.substr(p + 9, 3).c_str()));
  return out;
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format. The output is sized by deflateBound, so a single deflate call with Z_FINISH is enough
  // to complete the stream.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `extra` must consist of whole header lines, each ending in CRLF, since the blank line that ends
// the headers is added right after it.
std::string Post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path +
         " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

// SetUp only prepares the configuration; a test changes what it needs and then calls Start, which
// builds the server from it, so later changes to `config` come too late. `server` is declared
// after `db` and is therefore destroyed first, while its database still exists.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<TestDatabase>("sqlite");
    // Port 0 lets the system choose a free port; tests take the real one from Start or Port().
    config.port = 0;
    config.adminKey = kAdminKey;
    config.accessLog = false;
    config.logLevel = "warn";
    config.threads = 4;
    config.headerTimeoutSeconds = 0.5;
    config.idleTimeoutSeconds = 0.5;
  }
  int Start() {
    db->Fill(config);
    server = std::make_unique<Server>(config);
    server->Start();
    return server->Port();
  }
  // Sends the bytes on a connection of their own and returns all that comes back. `halfClose` ends
  // only the sending direction, so the answer can still be read.
  std::string Exchange(const std::string& request, bool halfClose = false) {
    int fd = Connect(server->Port());
    SendAll(fd, request);
    if (halfClose) ::shutdown(fd, SHUT_WR);
    std::string r = ReadAll(fd);
    ::close(fd);
    return r;
  }
  Config config;
  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<Server> server;
};

const std::string kLogin = R"({"customId":"dev-http","createAccount":true})";

TEST_F(HttpTest, PipelinedRequestsAreAnsweredInOrderAndHalfClosedClientsStillGetTheirAnswer) {
  Start();
  std::string three = "GET /health HTTP/1.1\r\nHost: t\r\n\r\n" + Post("/v1/login/custom-id", kLogin) +
                      "GET /nowhere HTTP/1.1\r\nHost: t\r\n\r\n";
  EXPECT_EQ(Statuses(Exchange(three)), (std::vector<int>{200, 200, 404}));
  // The client sends its request and closes its side at once: the write is applied and answered.
  auto raw = Exchange(Post("/v1/login/custom-id", kLogin), true);
  EXPECT_EQ(Statuses(raw), std::vector<int>{200});
  EXPECT_NE(raw.find("sessionTicket"), std::string::npos);
}

TEST_F(HttpTest, MalformedAndOversizedRequestsAreRefusedWithTheirStatus) {
  config.maxRequestBytes = 1024;
  Start();
  std::string manyHeaders = "GET /health HTTP/1.1\r\n";
  // These lines come to 990 bytes in all, so this case is about their number, while the next one
  // puts 20000 bytes into a single line.
  for (int i = 0; i < 100; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
  std::string bomb = Gzip(std::string(20 * 1024 * 1024, ' '));  // about 20 KB that inflate to 20 MiB
  std::string chunkedBig = "POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: "200" is 512 bytes, so four chunks carry 2048, twice the limit.
  // No Content-Length announces this, so the server can only find out while reading.
  for (int i = 0; i < 4; ++i) chunkedBig += "200\r\n" + std::string(512, 'x') + "\r\n";
  chunkedBig += "0\r\n\r\n";
  std::string chunkedOk = "POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          std::string("a\r\n") + kLogin.substr(0, 10) + "\r\n" +
                          [] {
                            std::string r;
                            char h[8];
                            // The login body is 44 bytes: the first chunk, "a", holds 10 and the
                            // remaining 34 are announced as "22". Splitting inside the JSON shows
                            // that the chunks are joined before parsing.
                            std::snprintf(h, sizeof h, "%zx", kLogin.size() - 10);
                            return std::string(h);
                          }() +
                          "\r\n" + kLogin.substr(10) + "\r\n0\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"too many header lines", manyHeaders + "\r\n", 431},
      {"one huge header line", "GET /health HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"declared body over the limit", Post("/v1/login/custom-id", std::string(2000, ' ')), 413},
      {"chunked body over the limit", chunkedBig, 413},
      {"gzip bomb", Post("/v1/login/custom-id", bomb, "Content-Encoding: gzip\r\n"), 413},
      {"gzip body within the limit", Post("/v1/login/custom-id", Gzip(kLogin), "Content-Encoding: gzip\r\n"), 200},
      {"chunked body within the limit", chunkedOk, 200},
      {"an encoding the API does not take", Post("/v1/login/custom-id", kLogin, "Content-Encoding: br\r\n"), 415},
      {"length and chunked together", Post("/v1/login/custom-id", kLogin, "Transfer-Encoding: chunked\r\n"), 400},
      {"unknown transfer coding", "POST /v1/login/custom-id HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"folded header line", "GET /health HTTP/1.1\r\nX-A: b\r\n  c\r\n\r\n", 400},
      {"not HTTP", "HELLO\r\n\r\n", 400},
      {"HTTP/2 preface", "GET / HTTP/2.0\r\n\r\n", 505},
      {"Range on the API", "GET /health HTTP/1.1\r\nRange: bytes=0-1\r\n\r\n", 416},
      {"HTTP/1.0 is served", "GET /health HTTP/1.0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    auto raw = Exchange(c.request);
    // Statuses looks for "HTTP/1.1 ", so the HTTP/1.0 case also requires the answer to carry
    // version 1.1 in its status line.
    auto got = Statuses(raw);
    // Stops before front() is called on an empty vector, which would be undefined.
    ASSERT_FALSE(got.empty()) << c.what << ": " << raw;
    EXPECT_EQ(got.front(), c.status) << c.what;
  }
}

TEST_F(HttpTest, ContentServesOneRangeAtMost) {
  int port = Start();
  Api api(port);
  std::string body(1000, 'z');
  // Distinct first and last bytes show which end a range was cut from: "bytes=998-" must give
  // "zQ", and the suffix form "bytes=-1" the final "Q".
  body[0] = 'A';
  body[999] = 'Q';
  httplib::Client admin("127.0.0.1", port);
  ASSERT_EQ(
      admin.Put("/v1/admin/content/f.bin", {{"X-Admin-Key", kAdminKey}}, body, "application/octet-stream")->status,
      200);
  auto me = api.LoginAs("dev-range");
  auto url = api.Get("/v1/content/f.bin/download-url", me.ticket).body["url"].get<std::string>();
  // The client already holds host and port, so only the part from "/v1/" on is requested.
  std::string path = url.substr(url.find("/v1/"));
  httplib::Client c("127.0.0.1", port);
  struct Case {
    const char* range;
    int status;
    std::string body;
  } cases[] = {
      {"bytes=0-0", 206, "A"},     {"bytes=-1", 206, "Q"},   {"bytes=998-", 206, "zQ"},
      {"bytes=0-,0-,0-", 416, ""}, {"bytes=5000-", 416, ""}, {"items=0-1", 416, ""},
  };
  for (const auto& k : cases) {
    auto r = c.Get(path.c_str(), {{"Range", k.range}});
    ASSERT_TRUE(r) << k.range;
    EXPECT_EQ(r->status, k.status) << k.range;
    // A refusal must also be short: under 200 bytes proves that the 1000-byte file was not sent
    // along with the 416.
    if (k.status == 206)
      EXPECT_EQ(r->body, k.body) << k.range;
    else
      EXPECT_LT(r->body.size(), 200u) << k.range;
  }
  EXPECT_EQ(c.Get(path.c_str())->body.size(), 1000u);
  // Without the admin key an upload gets the ordinary body limit, not the content one.
  auto guess = admin.Put("/v1/admin/content/f.bin", {{"X-Admin-Key", "wrong-key-0123456789"}}, std::string(100000, 'x'),
                         "application/octet-stream");
  ASSERT_TRUE(guess);
  EXPECT_EQ(guess->status, 413);
}

TEST_F(HttpTest, SlowAndIdleClientsAreClosed) {
  int port = Start();
  int slow = Connect(port);
  // The header line is left unfinished, so the request never becomes complete and only the header
  // deadline can end it.
  SendAll(slow, "GET /health HTTP/1.1\r\nX-Slow: ");  // and never more
  std::string answer = ReadAll(slow, 5000);           // the header deadline is half a second
  EXPECT_EQ(Statuses(answer), std::vector<int>{408});
  ::close(slow);

  int trickle = Connect(port);
  SendAll(trickle, "POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n{");  // then nothing
  EXPECT_EQ(Statuses(ReadAll(trickle, 5000)), std::vector<int>{408});  // the body fell under its minimum rate
  ::close(trickle);

  int idle = Connect(port);
  char byte;
  pollfd p{idle, POLLIN, 0};
  // A readable socket whose recv returns 0 was closed in an orderly way with nothing sent. Unlike
  // the two clients above, this one never began a request, so no 408 is expected.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);  // closed without a word
  ::close(idle);
}

TEST_F(HttpTest, ConnectionsAreCappedPerAddress) {
  config.maxConnectionsPerAddress = 3;
  // The timeouts must outlast the test; with the fixture's half second the held connections would
  // be closed and free their places.
  config.headerTimeoutSeconds = 30;
  config.idleTimeoutSeconds = 30;
  int port = Start();
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    // One answered request each, so all three are counted before the fourth comes.
    held.push_back(Connect(port, "127.0.0.2"));
    SendAll(held.back(), "GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
    // ReadAll gives up after 300 ms of silence and leaves the connection open, so it still counts
    // toward the cap.
    ASSERT_EQ(Statuses(ReadAll(held.back(), 300)), std::vector<int>{200});
  }
  // The fourth connection sends nothing: the 503 has to come without any request.
  int extra = Connect(port, "127.0.0.2");
  EXPECT_EQ(Statuses(ReadAll(extra)), std::vector<int>{503});
  ::close(extra);
  // Another address is not affected by the first one's connections.
  int other = Connect(port, "127.0.0.3");
  // "Connection: close" lets ReadAll finish on the server's close instead of waiting out its three
  // seconds of silence.
  SendAll(other, "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Statuses(ReadAll(other)), std::vector<int>{200});
  ::close(other);
  for (int fd : held) ::close(fd);
}

TEST_F(HttpTest, StopDrainsForItsTimeAndThenClosesWhatIsLeft) {
  config.headerTimeoutSeconds = 60;  // the stuck client would otherwise hold on for a minute
  config.idleTimeoutSeconds = 60;
  int port = Start();
  int stuck = Connect(port);
  // One of the 100 announced bytes is sent, which leaves a request in progress that cannot finish
  // during the drain.
  SendAll(stuck, "POST /v1/login/custom-id HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
  int idle = Connect(port);
  // Gives the server time to accept both connections and start on the request before Stop is
  // called.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = std::chrono::steady_clock::now();
  server->Stop(0.5);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(took, 5.0);  // bounded by the drain time, not by the client
  char byte;
  // Zero is an orderly close and a negative result a reset; either will do. The sockets block, so
  // a connection left open without data would hang the test here.
  EXPECT_LE(::recv(idle, &byte, 1, 0), 0);
  EXPECT_LE(::recv(stuck, &byte, 1, 0), 0);
  ::close(stuck);
  ::close(idle);
}

}  // namespace
}  // namespace playerd::test
