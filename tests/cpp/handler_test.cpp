/*
 * Exercises the local host's request handling in-process, with no socket: request() builds a
 * message, handleRequest() answers it from a Host made by testHost() and a two-file embedded tree,
 * and the tests compare status, headers and body. Page injection and the session check are also
 * called directly. Heartbeats and live streams leave their trace in the Host, which the tests read
 * under host->mu. Within a test the table rows share one Host, so a row that changes it affects
 * those after it.
 */
#include "handler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "api.hpp"

namespace fs = std::filesystem;
using namespace velune;
namespace bhttp = http::bhttp;

namespace {

// An upper-case tag and one with an attribute come before two bare ones, so a looser match would
// inject in the wrong place.
const char kIndex[] = "<html><HEAD><head data-x><head>A<head>B";
const EmbeddedFile kTwoHeads[] = {
    {"assets/js/app.js", "x", 1},
    {"index.html", kIndex, sizeof kIndex - 1},
};

std::unique_ptr<Host> testHost(const fs::path& dir) {
  auto host = std::make_unique<Host>();
  // Holds <, > and &, so the tests notice if the session reaches the page's script unescaped.
  host->session = "tok<en>&";
  host->vaultPath = dir / "secure-vault.json";
  // The clock's epoch: a beat recorded during a test is plainly later.
  host->lastBeat = Clock::time_point{};
  return host;
}

// An empty session, origin or host leaves that header out altogether rather than sending it empty.
// By default the Host header is the accepted one and the session is absent.
http::Request request(bhttp::verb method, std::string target, std::string session = "", std::string origin = "",
                      std::string hostHeader = "127.0.0.1:37654") {
  http::Request req{method, target, 11};
  if (!hostHeader.empty()) req.set(bhttp::field::host, hostHeader);
  if (!session.empty()) req.set("X-Velune-Session", session);
  if (!origin.empty()) req.set(bhttp::field::origin, origin);
  return req;
}

}  // namespace

TEST(Injection, FirstBareHeadOnlyWithEscapedConfiguration) {
  Tree tree(kTwoHeads);
  auto html = indexHTML(tree, "tok<en>&");
  ASSERT_TRUE(html);
  const std::string script = injectedScript("tok<en>&");
  // The script follows the third tag, the first exact "<head>"; the later one before B stays
  // untouched.
  EXPECT_EQ(html.value(), "<html><HEAD><head data-x><head>" + script + "A<head>B");
  EXPECT_EQ(script,
            "<script>window.VELUNE_WINDOWS_HOST={\"platform\":\"windows\",\"secure\":true,"
            "\"session\":\"tok\\u003cen\\u003e\\u0026\",\"version\":\"0.8.1\"};window.VELUNE_BUILD_CONFIG="
            "{\"relayUrl\":\"\",\"version\":\"V80.1 Windows Sync Fix\"};</script>");

  // A space inside the tag is enough to miss the match. The page then comes back unchanged,
  // whereas a tree without index.html is a failure.
  const EmbeddedFile noHead[] = {{"index.html", "<head >x", 8}};
  EXPECT_EQ(indexHTML(Tree(noHead), "t").value(), "<head >x");
  const EmbeddedFile noIndex[] = {{"a.txt", "x", 1}};
  EXPECT_FALSE(indexHTML(Tree(noIndex), "t"));
}

TEST(Authorize, SessionAndOriginRule) {
  auto host = testHost(fs::temp_directory_path());
  struct Case {
    std::string session, origin;
    bool ok;
  };
  // The session must match in full and in case: a missing last character or upper case fails. An
  // absent Origin is accepted, but one that is present must be exactly ours, so even a trailing
  // slash is refused.
  const Case cases[] = {
      {"tok<en>&", "", true},
      {"tok<en>&", "http://127.0.0.1:37654", true},
      {"", "", false},
      {"tok<en>", "", false},
      {"TOK<EN>&", "", false},
      {"tok<en>&", "http://localhost:37654", false},
      {"tok<en>&", "http://127.0.0.1:37654/", false},
      {"tok<en>&", "null", false},
      {"tok<en>&", "https://example.org", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(authorize(*host, request(bhttp::verb::post, "/", c.session, c.origin)), c.ok)
        << "'" << c.session << "' '" << c.origin << "'";
}

TEST(Routing, EveryRowAndTheHostCheck) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("velune-route-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto host = testHost(dir);
  Tree tree(kTwoHeads);
  struct Case {
    bhttp::verb method;
    std::string target, session, hostHeader;
    unsigned status;
    std::string type, body;
  };
  const std::string tok = host->session;
  // The expected body shows which rule answered. With a good session and host, GET on vault/open
  // is refused for its method, while POST on secret/k gets as far as the locked vault, 423. The
  // heartbeat takes PUT as well as POST. A bad host gets the JSON error on vault and secret paths
  // but an empty body on the heartbeat and files; a missing port or a missing Host header counts
  // as bad.
  const Case cases[] = {
      {bhttp::verb::get, "/__vl/v1/vault/open", tok, "127.0.0.1:37654", 403, "application/json; charset=utf-8",
       "{\"error\":\"Accès refusé.\"}\n"},
      {bhttp::verb::post, "/__vl/v1/secret/k", tok, "127.0.0.1:37654", 423, "application/json; charset=utf-8",
       "{\"error\":\"Coffre verrouillé.\"}\n"},
      {bhttp::verb::get, "/__vl/v1/secret", tok, "127.0.0.1:37654", 404, "text/plain; charset=utf-8",
       "404 page not found\n"},
      {bhttp::verb::get, "/__vl/other?x=1", tok, "127.0.0.1:37654", 404, "text/plain; charset=utf-8",
       "404 page not found\n"},
      {bhttp::verb::get, "/__vl/v1/heartbeat", "", "127.0.0.1:37654", 403, "", ""},
      {bhttp::verb::put, "/__vl/v1/heartbeat", tok, "127.0.0.1:37654", 204, "", ""},
      {bhttp::verb::get, "/__vl", tok, "127.0.0.1:37654", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {bhttp::verb::get, "/assets/js/app.js", "", "127.0.0.1:37654", 200, "text/javascript; charset=utf-8", "x"},
      // Any other host name is refused, API or not (DNS rebinding).
      {bhttp::verb::get, "/", "", "localhost:37654", 403, "", ""},
      {bhttp::verb::get, "/assets/js/app.js", "", "evil.example:37654", 403, "", ""},
      {bhttp::verb::post, "/__vl/v1/vault/open", tok, "127.0.0.1", 403, "application/json; charset=utf-8",
       "{\"error\":\"Accès refusé.\"}\n"},
      {bhttp::verb::get, "/__vl/v1/secret/k", tok, "", 403, "application/json; charset=utf-8",
       "{\"error\":\"Accès refusé.\"}\n"},
      {bhttp::verb::post, "/__vl/v1/heartbeat", tok, "rebound.example", 403, "", ""},
  };
  for (const auto& c : cases) {
    auto req = request(c.method, c.target, c.session, "", c.hostHeader);
    auto res = handleRequest(*host, tree, req);
    EXPECT_EQ(res.result_int(), c.status) << c.target << " " << c.hostHeader;
    // An absent header reads as an empty string, so an empty type in the table means that no
    // Content-Type was sent.
    EXPECT_EQ(res[bhttp::field::content_type], c.type) << c.target;
    EXPECT_EQ(res.body(), c.body) << c.target;
    // These three headers are required on every row, refusals and 404s included.
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.target;
    EXPECT_EQ(res["Referrer-Policy"], "no-referrer") << c.target;
    EXPECT_EQ(res["Cross-Origin-Resource-Policy"], "same-origin") << c.target;
  }
  {
    std::lock_guard lock(host->mu);
    EXPECT_TRUE(host->everBeat);  // the PUT heartbeat counted, the refused ones did not
  }
  // The index is served whatever the method, here DELETE, and its query is ignored. It carries the
  // session in its script, hence no-store.
  for (const char* target : {"/", "/index.html", "/index.html?x"}) {
    auto req = request(bhttp::verb::delete_, target);
    auto res = handleRequest(*host, tree, req);
    EXPECT_EQ(res.result_int(), 200u);
    EXPECT_EQ(res[bhttp::field::cache_control], "no-store");
    EXPECT_NE(res.body().find("VELUNE_WINDOWS_HOST"), std::string::npos) << target;
  }
  // A doubled slash must not be taken for the index path; only the absence of the injected script
  // is checked, not the status.
  auto raw = request(bhttp::verb::get, "//index.html");
  EXPECT_EQ(handleRequest(*host, tree, raw).body().find("VELUNE_WINDOWS_HOST"), std::string::npos);
  fs::remove_all(dir);
}

// Another site (another loopback port is the same site, not the same origin) may not load our files
// or call the API through the browser; the page's own requests and typed addresses still pass.
TEST(Routing, OnlySameOriginFetchesAreServed) {
  fs::path dir = fs::temp_directory_path() / ("velune-fetch-site-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto host = testHost(dir);
  Tree tree(kTwoHeads);
  struct Case {
    std::string fetchSite;
    unsigned status;
  };
  // An empty value stands for a client that sends no Sec-Fetch-Site at all, which is let through.
  const Case cases[] = {{"", 200}, {"none", 200}, {"same-origin", 200}, {"same-site", 403}, {"cross-site", 403}};
  for (const auto& c : cases) {
    for (const char* target : {"/", "/assets/js/app.js"}) {
      auto req = request(bhttp::verb::get, target);
      if (!c.fetchSite.empty()) req.set("Sec-Fetch-Site", c.fetchSite);
      auto res = handleRequest(*host, tree, req);
      EXPECT_EQ(res.result_int(), c.status) << target << " " << c.fetchSite;
      if (c.status == 403) EXPECT_EQ(res.body(), "") << target;
    }
    // The same rule on the API: heartbeat and secret are sent with a valid session, so only the
    // fetch site can turn them away.
    auto heartbeat = request(bhttp::verb::post, "/__vl/v1/heartbeat", host->session);
    if (!c.fetchSite.empty()) heartbeat.set("Sec-Fetch-Site", c.fetchSite);
    EXPECT_EQ(handleRequest(*host, tree, heartbeat).result_int(), c.status == 200 ? 204u : 403u) << c.fetchSite;
    auto secret = request(bhttp::verb::get, "/__vl/v1/secret/k", host->session);
    if (!c.fetchSite.empty()) secret.set("Sec-Fetch-Site", c.fetchSite);
    auto answer = handleRequest(*host, tree, secret);
    if (c.status == 403)
      EXPECT_EQ(answer.body(), "{\"error\":\"Accès refusé.\"}\n") << c.fetchSite;
    else
      EXPECT_EQ(answer.result_int(), 423u) << c.fetchSite;
  }
  fs::remove_all(dir);
}

TEST(Liveness, AnOpenStreamCountsUntilItsAnswerIsReleasedAndTheCapRefusesMore) {
  auto dir = fs::temp_directory_path() / ("velune-live-" + std::to_string(::getpid()));
  auto host = testHost(dir);
  Tree tree(kTwoHeads);
  // Locks for the length of one read only, so no request is handled while the test holds the
  // mutex.
  auto streams = [&] {
    std::lock_guard lock(host->mu);
    return host->liveStreams;
  };

  // Refused requests must not take a slot, hence the count of zero below.
  for (const char* session : {"", "wrong"}) {
    auto req = request(bhttp::verb::get, "/__vl/v1/live", session);
    EXPECT_EQ(handleRequest(*host, tree, req).result_int(), 403u) << session;
  }
  EXPECT_EQ(streams(), 0u);

  // Holding the answers keeps the streams open, since the count follows the answer's lifetime. The
  // vector relocates them as it grows, and the count must still end at exactly kMaxLiveStreams.
  std::vector<http::Response> open;
  for (std::size_t i = 0; i < kMaxLiveStreams; ++i) {
    auto req = request(bhttp::verb::get, "/__vl/v1/live", host->session);
    open.push_back(handleRequest(*host, tree, req));
    ASSERT_EQ(open.back().result_int(), 200u);
  }
  const auto& first = open.front();
  EXPECT_EQ(first[bhttp::field::content_type], "text/event-stream");
  EXPECT_EQ(first[bhttp::field::cache_control], "no-store");
  EXPECT_FALSE(first.has_content_length()) << "the answer ends with the connection";
  // An assertion rather than an expectation, because the next line dereferences the hold.
  ASSERT_TRUE(first.body().hold());
  EXPECT_EQ(first.body().hold()->every, kLiveBeatEvery);
  EXPECT_EQ(streams(), kMaxLiveStreams);
  {
    std::lock_guard lock(host->mu);
    EXPECT_TRUE(host->everBeat) << "an open stream is the window's first sign of life";
  }
  // One more than the cap, with a valid session: 429 tells a full house apart from the 403 of a
  // refused session.
  auto over = request(bhttp::verb::get, "/__vl/v1/live", host->session);
  EXPECT_EQ(handleRequest(*host, tree, over).result_int(), 429u);

  // The connection's end releases its answer: the stream stops counting and its end is the last
  // sign of life.
  auto before = Clock::now();
  // Destroying the answer stands in for the connection's end.
  open.pop_back();
  EXPECT_EQ(streams(), kMaxLiveStreams - 1);
  {
    std::lock_guard lock(host->mu);
    // Not strictly greater: the clock may not have advanced between the two readings.
    EXPECT_GE(host->lastBeat, before);
  }
  open.clear();
  EXPECT_EQ(streams(), 0u);
}

// The challenge a window sends before it trusts the port again: answered without the session, with
// the HMAC-SHA256 of the nonce's bytes under the session, and only for a strict nonce of our origin.
TEST(Proof, AnswersTheNonceUnderTheSessionAndRefusesEverythingElse) {
  auto host = testHost(fs::temp_directory_path());
  Tree tree(kTwoHeads);
  // 32 bytes are 256 bits: 42 characters carry 252 and the 43rd the last four, so its two low bits
  // must be zero. "8" is 60, binary 111100, and fits; "9" is 61, 111101, and is refused below.
  const std::string nonce = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";  // bytes 0 to 31
  const std::string json = "application/json; charset=utf-8";
  // Split in two because "f" is a hex digit: written in one piece, the escape would run on and
  // swallow it.
  const std::string invalid =
      "{\"error\":\"D\xC3\xA9"
      "fi invalide.\"}\n";
  const std::string refused = "{\"error\":\"Acc\xC3\xA8s refus\xC3\xA9.\"}\n";
  struct Case {
    bhttp::verb method;
    std::string target, session, origin, hostHeader, fetchSite;
    unsigned status;
    std::string type, body;
  };
  // The query must be exactly one nonce parameter: another one before or after it is a 400. The
  // row ending in "+/" has the right length, 43, but the wrong alphabet. A foreign Origin is
  // refused with the JSON error, whereas a bad host or a cross-site fetch gets an empty 403. The
  // underscore row sends an accepted Origin and fetch site together and covers the URL alphabet.
  const Case cases[] = {
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce, "", "", "127.0.0.1:37654", "", 200, json,
       "{\"proof\":\"1Tc2MHB5gsx58A1RUC2aS-Tc9Gs6v7IwQRVKr2LKo8o\"}\n"},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=__________________________________________8", "",
       "http://127.0.0.1:37654", "127.0.0.1:37654", "same-origin", 200, json,
       "{\"proof\":\"516P7n_M1-RLxahi-HEBQYQqcd28tmj_z3BpUt5bbAw\"}\n"},
      // A wrong session changes nothing: the proof is asked before any session is sent.
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce, "wrong", "", "127.0.0.1:37654", "", 200, json,
       "{\"proof\":\"1Tc2MHB5gsx58A1RUC2aS-Tc9Gs6v7IwQRVKr2LKo8o\"}\n"},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce, "", "http://localhost:37654", "127.0.0.1:37654", "", 403,
       json, refused},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce, "", "null", "127.0.0.1:37654", "", 403, json, refused},
      {bhttp::verb::post, "/__vl/v1/proof?nonce=" + nonce, "", "", "127.0.0.1:37654", "", 405, json,
       "{\"error\":\"M\xC3\xA9thode interdite.\"}\n"},
      {bhttp::verb::get, "/__vl/v1/proof", "", "", "127.0.0.1:37654", "", 400, json, invalid},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=", "", "", "127.0.0.1:37654", "", 400, json, invalid},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce.substr(0, 42), "", "", "127.0.0.1:37654", "", 400, json,
       invalid},  // 31 bytes
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce + "A", "", "", "127.0.0.1:37654", "", 400, json,
       invalid},  // 33 bytes
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce.substr(0, 42) + "9", "", "", "127.0.0.1:37654", "", 400, json,
       invalid},  // stray low bits
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce + "=", "", "", "127.0.0.1:37654", "", 400, json, invalid},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce.substr(0, 41) + "+/", "", "", "127.0.0.1:37654", "", 400, json,
       invalid},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce + "&x=1", "", "", "127.0.0.1:37654", "", 400, json, invalid},
      {bhttp::verb::get, "/__vl/v1/proof?x=1&nonce=" + nonce, "", "", "127.0.0.1:37654", "", 400, json, invalid},
      {bhttp::verb::get, "/__vl/v1/proof/?nonce=" + nonce, "", "", "127.0.0.1:37654", "", 404,
       "text/plain; charset=utf-8", "404 page not found\n"},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce, "", "", "localhost:37654", "", 403, "", ""},
      {bhttp::verb::get, "/__vl/v1/proof?nonce=" + nonce, "", "", "127.0.0.1:37654", "cross-site", 403, "", ""},
  };
  for (const auto& c : cases) {
    auto req = request(c.method, c.target, c.session, c.origin, c.hostHeader);
    // As with the other headers, an empty value leaves it out.
    if (!c.fetchSite.empty()) req.set("Sec-Fetch-Site", c.fetchSite);
    auto res = handleRequest(*host, tree, req);
    EXPECT_EQ(res.result_int(), c.status) << c.target << " " << c.origin << " " << c.hostHeader;
    EXPECT_EQ(res[bhttp::field::content_type], c.type) << c.target;
    EXPECT_EQ(res.body(), c.body) << c.target;
    // A proof holds for one nonce only, so a cached copy must not answer a later challenge.
    if (c.status == 200) EXPECT_EQ(res[bhttp::field::cache_control], "no-store");
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.target;
  }
  // Taken after the loop, once every request has been handled, and held to the end of the test.
  std::lock_guard lock(host->mu);
  EXPECT_FALSE(host->everBeat) << "a proof is no sign of life";
}
