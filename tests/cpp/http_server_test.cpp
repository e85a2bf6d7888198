// The HTTP server itself, over real loopback sockets: what one misbehaving client or handler can do
// to the others.
#include "http_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velune;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = http::bhttp;
using tcp = asio::ip::tcp;

namespace {

// Answers to /held that are still open somewhere.
std::atomic<int> heldOpen = 0;

http::Response answer(http::Request& req) {
  if (req.target() == "/boom") throw std::runtime_error("boom");
  if (req.target() == "/held") {
    ++heldOpen;
    std::shared_ptr<void> token(nullptr, [](void*) { --heldOpen; });
    http::Response res{bhttp::status::ok, req.version()};
    res.body() = http::Payload::held("first;", http::Hold{std::chrono::milliseconds(50), "b", std::move(token)});
    return res;
  }
  if (req.target() == "/large")
    return http::makeResponse(req.version(), bhttp::status::ok, "application/octet-stream", std::string(64 << 20, 'x'));
  return http::makeResponse(req.version(), bhttp::status::ok, "text/plain", "ok:" + req.body());
}

// Every case runs with the workers sharing one loop and with a loop per worker.
class ServerTest : public ::testing::TestWithParam<bool> {
 protected:
  void start(http::ServerOptions options = {}) {
    options.loopPerThread = GetParam();
    server_ = std::make_unique<http::Server>(answer, std::move(options));
    ASSERT_FALSE(server_->listen("127.0.0.1", 0));
    server_->start();
  }

  // A connected client whose every wait has a deadline (Beast's stream deadlines hold for
  // asynchronous calls only, so each call runs the client's own context for a while).
  struct Client {
    asio::io_context ioc;
    beast::tcp_stream stream{ioc};
    beast::flat_buffer buffer;

    explicit Client(unsigned short port) { stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)); }
    void send(std::string_view text) { asio::write(stream.socket(), asio::buffer(text.data(), text.size())); }
    // Runs one asynchronous call to its end or to `wait`; false when it had not ended.
    template <class Start>
    bool within(std::chrono::milliseconds wait, Start start) {
      bool done = false;
      stream.expires_after(wait);
      start([&done] { done = true; });
      ioc.restart();
      ioc.run();
      return done;
    }
    // The next answer, or the error that ended the connection instead.
    std::pair<http::Response, beast::error_code> receive(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
      http::Response res;
      beast::error_code ec;
      within(wait, [&](auto done) {
        bhttp::async_read(stream, buffer, res, [&, done](beast::error_code e, std::size_t) {
          ec = e;
          done();
        });
      });
      return {std::move(res), ec};
    }
    // Reads raw bytes until `enough` holds for all of them; false when `wait` passed first or the
    // connection ended.
    bool readUntil(std::chrono::milliseconds wait, std::string& got,
                   const std::function<bool(const std::string&)>& enough) {
      static char chunk[4096];
      bool ok = false;
      std::function<void()> next;
      next = [&] {
        stream.async_read_some(asio::buffer(chunk), [&](beast::error_code e, std::size_t n) {
          got.append(chunk, n);
          if (enough(got)) ok = true;
          if (e || ok) return;
          next();
        });
      };
      within(wait, [&](auto) { next(); });
      return ok;
    }
    // Reads and drops everything until the server closes the connection (true) or `wait` passes (false).
    bool closedWithin(std::chrono::milliseconds wait, std::size_t* received = nullptr) {
      static char sink[65536];
      beast::error_code ec;
      std::function<void()> next;
      next = [&] {
        stream.async_read_some(asio::buffer(sink), [&](beast::error_code e, std::size_t n) {
          if (received) *received += n;
          if (e) {
            ec = e;
            return;
          }
          next();
        });
      };
      within(wait, [&](auto) { next(); });
      return ec && ec != beast::error::timeout;
    }
  };

  unsigned short port() const { return server_->port(); }
  std::unique_ptr<http::Server> server_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Loops, ServerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LoopPerThread" : "SharedLoop"; });

TEST_P(ServerTest, AThrowingHandlerAnswers500AndTheServerGoesOn) {
  start();
  Client client(port());
  client.send("GET /boom HTTP/1.1\r\nHost: x\r\n\r\n");
  auto [failed, ec] = client.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(failed.result_int(), 500u);
  client.send("GET /fine HTTP/1.1\r\nHost: x\r\n\r\n");
  auto [fine, ec2] = client.receive();
  ASSERT_FALSE(ec2) << ec2.message();
  EXPECT_EQ(fine.body(), "ok:");
}

TEST_P(ServerTest, OnlyPlainChunkedTransferCodingIsRead) {
  start();
  struct Case {
    std::string coding;
    unsigned status;
  };
  const Case cases[] = {
      {"chunked", 200}, {"gzip, chunked", 400}, {"chunked, chunked", 400}, {"Chunked ", 400}, {"identity", 400}};
  for (const auto& c : cases) {
    Client client(port());
    client.send("POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + c.coding + "\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    auto [res, ec] = client.receive();
    ASSERT_FALSE(ec) << c.coding << ": " << ec.message();
    EXPECT_EQ(res.result_int(), c.status) << c.coding;
    if (c.status == 200) EXPECT_EQ(res.body(), "ok:abc");
    if (c.status != 200) EXPECT_FALSE(res.keep_alive()) << c.coding;
  }
}

TEST_P(ServerTest, AtTheLimitTheLongestIdleConnectionMakesRoom) {
  http::ServerOptions options;
  options.maxConnections = 4;
  start(options);
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<Client>(port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a clear order of arrival
  }
  Client late(port());
  late.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
  auto [res, ec] = late.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_TRUE(idle.front()->closedWithin(std::chrono::milliseconds(1000))) << "the first to wait went first";
  EXPECT_FALSE(idle.back()->closedWithin(std::chrono::milliseconds(200))) << "the newest stays";
}

TEST_P(ServerTest, AtTheLimitWithNobodyIdleNewConnectionsWaitForABodyDeadline) {
  http::ServerOptions options;
  options.maxConnections = 2;
  options.bodyTimeout = std::chrono::milliseconds(700);
  start(options);
  // Two stalled bodies fill the limit.
  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < 2; ++i) {
    stalled.push_back(std::make_unique<Client>(port()));
    stalled.back()->send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its header is read: it waits for no request
  }
  auto started = std::chrono::steady_clock::now();
  Client waiting(port());
  waiting.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
  auto [res, ec] = waiting.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(res.result_int(), 200u);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GT(waited, std::chrono::milliseconds(400));
  EXPECT_LT(waited, std::chrono::seconds(3));
  for (auto& client : stalled) EXPECT_TRUE(client->closedWithin(std::chrono::milliseconds(300)));
}

TEST_P(ServerTest, AnAnswerNobodyReadsIsCutOffAtTheWriteDeadline) {
  http::ServerOptions options;
  options.writeTimeout = std::chrono::milliseconds(500);
  start(options);
  Client reader(port());
  reader.send("GET /large HTTP/1.1\r\nHost: x\r\n\r\n");
  // Making the answer may take a while on a busy machine: the deadline runs from its first bytes.
  reader.stream.socket().wait(tcp::socket::wait_read);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // 64 MiB could never sit in the socket buffers: the connection ends before all of it comes.
  std::size_t received = 0;
  EXPECT_TRUE(reader.closedWithin(std::chrono::seconds(5), &received));
  EXPECT_LT(received, std::size_t{64} << 20);
}

TEST_P(ServerTest, ARefusedPeerIsClosedBeforeAnyAnswer) {
  http::ServerOptions options;
  std::atomic<int> asked = 0;
  options.admit = [&](const tcp::socket& s) {
    ++asked;
    return s.remote_endpoint().port() % 2 == 0;
  };
  start(options);
  int refused = 0, served = 0;
  for (int i = 0; i < 10; ++i) {
    Client client(port());
    bool admitted = client.stream.socket().local_endpoint().port() % 2 == 0;
    client.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    auto [res, ec] = client.receive();
    if (admitted) {
      EXPECT_FALSE(ec) << ec.message();
      ++served;
    } else {
      EXPECT_TRUE(ec) << "a refused peer got an answer";
      ++refused;
    }
  }
  EXPECT_EQ(asked, 10);
  EXPECT_EQ(refused + served, 10);
}

TEST_P(ServerTest, AHeldAnswerOutlivesTheIdleDeadlineLeavesTheCapAloneAndEndsWithItsClient) {
  http::ServerOptions options;
  options.headerTimeout = std::chrono::milliseconds(200);
  options.maxConnections = 1;
  start(options);
  auto held = std::make_unique<Client>(port());
  held->send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
  // Twenty beats take five header deadlines.
  std::string got;
  ASSERT_TRUE(held->readUntil(std::chrono::seconds(20), got, [](const std::string& text) {
    auto body = text.find("\r\n\r\nfirst;");
    return body != std::string::npos && text.size() - body >= 10 + 20;
  })) << got;
  EXPECT_NE(got.find("Connection: close"), std::string::npos) << got;
  EXPECT_EQ(got.find("Content-Length"), std::string::npos) << got;

  // The one place the cap allows is still free for requests.
  Client other(port());
  other.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
  auto [res, ec] = other.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(res.body(), "ok:");
  EXPECT_EQ(heldOpen, 1);

  held.reset();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (heldOpen != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(heldOpen, 0) << "the client's close released the answer";
}

// A request the park hook answers at once (a refused wait) never leaves the count, not even for a
// moment: at the limit, a newcomer is not served beside the two connections that hold it.
TEST_P(ServerTest, ARequestTheParkHookAnswersAtOnceKeepsItsSlot) {
  http::ServerOptions options;
  options.maxConnections = 2;
  options.park = [](http::Request& req, const std::string&, http::Answer answer) {
    if (req.target() != "/now") return false;
    answer(http::makeResponse(req.version(), bhttp::status::unauthorized, "text/plain", "no"));
    return true;
  };
  start(options);
  Client stalled(port());
  stalled.send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
  Client busy(port());
  busy.send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both headers read: nobody waits
  Client late(port());
  late.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
  // Its body done, `busy` sends requests the hook answers at once, then a body that stalls.
  std::string more = "bc";
  for (int i = 0; i < 50; ++i) more += "GET /now HTTP/1.1\r\nHost: x\r\n\r\n";
  busy.send(more + "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
  // Read until its 50 answers are in, or until it is closed: between two requests it may make room.
  std::string got;
  bool answeredAll = busy.readUntil(std::chrono::seconds(10), got, [](const std::string& text) {
    std::size_t n = 0;
    for (auto at = text.find("HTTP/1.1 401"); at != std::string::npos; at = text.find("HTTP/1.1 401", at + 1)) ++n;
    return n == 50;
  });
  // `late` is served only in the place of another; otherwise it still waits. On a busy machine that
  // may be `stalled`, its header not read yet when `late` came, or `busy` between two requests.
  auto [res, ec] = late.receive(std::chrono::milliseconds(500));
  if (!ec && answeredAll)
    EXPECT_TRUE(busy.closedWithin(std::chrono::seconds(2)) || stalled.closedWithin(std::chrono::seconds(1)))
        << "a third connection was served beside two";
}

// A wait the hook holds leaves the count until its answer comes; the answer then needs a slot, and
// with every slot serving a request it waits for one rather than go over the limit.
TEST_P(ServerTest, AParkedWaitLeavesTheCountUntilItsAnswerGetsASlot) {
  std::mutex mu;
  std::vector<http::Answer> parked;
  http::ServerOptions options;
  options.maxConnections = 2;
  options.park = [&](http::Request& req, const std::string&, http::Answer answer) {
    if (req.target() != "/wait") return false;
    std::lock_guard lock(mu);
    parked.push_back(std::move(answer));
    return true;
  };
  start(options);
  auto waitHeld = [&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        std::lock_guard lock(mu);
        if (!parked.empty() || std::chrono::steady_clock::now() > deadline) return !parked.empty();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };

  Client first(port());
  first.send("GET /wait HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(waitHeld());
  // With the wait parked, both slots still take requests.
  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < 2; ++i) {
    stalled.push_back(std::make_unique<Client>(port()));
    stalled.back()->send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both headers read: nobody waits
  {
    std::lock_guard lock(mu);
    parked.front()(http::makeResponse(11, bhttp::status::ok, "text/plain", "news"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (first.stream.socket().available() != 0) {
    // Only in the place of a stalled connection whose header was not read yet (a busy machine).
    bool madeRoom =
        stalled[0]->closedWithin(std::chrono::seconds(1)) || stalled[1]->closedWithin(std::chrono::seconds(1));
    EXPECT_TRUE(madeRoom) << "answered over the limit";
  } else {
    // A slot frees: the answer goes out.
    stalled.pop_back();
  }
  auto [res, ec] = first.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(res.body(), "news");
}
