#include "http/api.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "http/auth.hpp"
#include "store/sqlite_store.hpp"

namespace velune::relay {
namespace {

namespace bhttp = http::bhttp;
using Json = nlohmann::json;

constexpr Millis kT0 = 1'800'000'000'123;

// The API on a real store, driven without sockets and under a clock the test moves.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("relay-api-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    store_ = std::move(SqliteStore::open((dir_ / "relay.sqlite3").string(), 1).value());
    api_ = std::make_unique<Api>(
        *store_, [this] { return now_; }, BodyLimits{});
    ASSERT_TRUE(store_->addSecret(digestText("le-secret-de-l-operateur"), now_));
    auto res = call(bhttp::verb::post, "/v1/bootstrap",
                    {{"veluneId", "VL-API"},
                     {"memberId", "tavrin"},
                     {"role", "owner"},
                     {"deviceId", "owner"},
                     {"deviceLabel", "PC"},
                     {"tokenHash", digestText(ownerToken_)}},
                    "", "le-secret-de-l-operateur");
    ASSERT_EQ(res.result_int(), 200) << res.body();
  }
  void TearDown() override {
    api_.reset();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  http::Response call(bhttp::verb method, const std::string& target, const Json& body = nullptr,
                      const std::string& token = "", const std::string& secret = "") {
    http::Request req{method, target, 11};
    if (!token.empty()) req.set(bhttp::field::authorization, "Bearer " + token);
    if (!secret.empty()) req.set("X-Bootstrap-Secret", secret);
    if (!body.is_null()) req.body() = body.dump();
    req.prepare_payload();
    return api_->handle(req);
  }

  Json json(const http::Response& res) { return Json::parse(res.body()); }

  std::string ownerLastSeen() {
    Json answer = json(call(bhttp::verb::get, "/v1/devices", nullptr, ownerToken_));
    for (const auto& d : answer["devices"])
      if (d["deviceId"] == "owner") return d.value("lastSeenAt", "");
    return "?";
  }

  Json invitation(const std::string& codeTag, const std::string& expiresAt) {
    return {{"codeHash", digestText(codeTag)},
            {"targetProfile", "quenda"},
            {"pendingDeviceId", "pending-" + codeTag},
            {"tokenHash", digestText("token-" + codeTag)},
            {"expiresAt", expiresAt},
            {"envelope", {{"iv", "AAAAAAAAAAAAAAAA"}, {"ciphertext", "AAAAAAAAAAAAAAAAAAAAAA"}}}};
  }

  Millis now_ = kT0;
  std::string ownerToken_ = "jeton-du-premier-appareil";
  std::filesystem::path dir_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<Api> api_;
};

TEST_F(ApiTest, LastSeenIsTheSecondOfTheLatestAuthenticatedRequest) {
  EXPECT_EQ(ownerLastSeen(), isoSeconds(kT0));
  now_ = kT0 + 61'500;
  EXPECT_EQ(call(bhttp::verb::get, "/v1/sync/pull?since=0", nullptr, ownerToken_).result_int(), 200);
  now_ = kT0 + 3'600'000;  // the devices call itself is the latest request
  EXPECT_EQ(ownerLastSeen(), "2027-01-15T09:00:00Z");
  // A refused token leaves the owner's time alone.
  now_ += 5000;
  EXPECT_EQ(call(bhttp::verb::get, "/v1/devices", nullptr, "inconnu").result_int(), 401);
  now_ -= 5000;
  EXPECT_EQ(ownerLastSeen(), "2027-01-15T09:00:00Z");
}

TEST_F(ApiTest, InvitationsExpireByTheRelayClockAndAtMostAQuarterOfAnHourAhead) {
  auto res = call(bhttp::verb::post, "/v1/pair/create", invitation("far", "2999-12-31T23:59:59Z"), ownerToken_);
  ASSERT_EQ(res.result_int(), 200) << res.body();
  const Millis capped = kT0 + kMaxInvitationLife;
  EXPECT_EQ(json(res)["expiresAt"], isoMillis(capped));

  res = call(bhttp::verb::post, "/v1/pair/create", invitation("soon", isoMillis(kT0 + 1000)), ownerToken_);
  ASSERT_EQ(res.result_int(), 200) << res.body();
  EXPECT_EQ(json(res)["expiresAt"], isoMillis(kT0 + 1000));

  now_ = kT0 + 1000;
  res = call(bhttp::verb::post, "/v1/pair/claim", {{"codeHash", digestText("soon")}});
  EXPECT_EQ(res.result_int(), 410);
  now_ = capped - 1;
  res = call(bhttp::verb::post, "/v1/pair/claim", {{"codeHash", digestText("far")}});
  EXPECT_EQ(res.result_int(), 200) << res.body();
  EXPECT_EQ(json(res)["envelope"]["iv"], "AAAAAAAAAAAAAAAA");
}

TEST_F(ApiTest, BodyLimitsFollowTheRouteAndTheCaller) {
  BodyLimits limits;
  auto limitFor = [&](bhttp::verb method, const char* target, const std::string& token) {
    http::Request req{method, target, 11};
    if (!token.empty()) req.set(bhttp::field::authorization, "Bearer " + token);
    // The long body deadline goes with the large limit, and only with it.
    EXPECT_EQ(api_->takesLargeBody(req.base()), api_->bodyLimit(req.base()) > limits.small) << target;
    return api_->bodyLimit(req.base());
  };
  const std::string& owner = ownerToken_;
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/sync/push", owner), limits.snapshot);
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/sync/push?x=1", owner), limits.snapshot);
  EXPECT_EQ(limitFor(bhttp::verb::put, "/v1/media/p/display", owner), limits.media);
  EXPECT_EQ(limitFor(bhttp::verb::get, "/v1/media/p/display", owner), limits.small);
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/pair/create", owner), limits.small);
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/sync/pushx", owner), limits.small);
  // Large bodies only for a device the relay knows and has not revoked.
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/sync/push", ""), limits.small);
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/sync/push", "inconnu"), limits.small);
  EXPECT_EQ(limitFor(bhttp::verb::put, "/v1/media/p/display", ""), limits.small);
  ASSERT_EQ(call(bhttp::verb::post, "/v1/pair/create", invitation("a", "2027-01-15T08:10:00Z"), owner).result_int(),
            200);
  ASSERT_EQ(call(bhttp::verb::post, "/v1/devices/revoke", {{"deviceId", "pending-a"}}, owner).result_int(), 200);
  EXPECT_EQ(limitFor(bhttp::verb::post, "/v1/sync/push", "token-a"), limits.small);
}

// Bodies found by fuzzing the API: each once ended the relay. Each is refused and the relay goes on.
TEST_F(ApiTest, HostileBodiesAreRefusedAndTheRelayGoesOn) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string envelope = R"({"iv":"AAAAAAAAAAAAAAAA","ciphertext":"AAAAAAAAAAAAAAAAAAAAAA","x":)" + deep + "}";
  Json invite = invitation("deep", "2027-01-15T08:10:00Z");
  invite.erase("envelope");
  const std::string inviteText = invite.dump();
  const struct {
    const char* target;
    std::string body;
  } cases[] = {
      {"/v1/sync/push", R"({"veluneId":"VL-API","deviceId":"owner","memberId":"tavrin","envelope":)" + envelope + "}"},
      {"/v1/pair/create", inviteText.substr(0, inviteText.size() - 1) + R"(,"envelope":)" + envelope + "}"},
      {"/v1/pair/claim", deep},
  };
  for (const auto& c : cases) {
    http::Request req{bhttp::verb::post, c.target, 11};
    req.set(bhttp::field::authorization, "Bearer " + ownerToken_);
    req.body() = c.body;
    req.prepare_payload();
    auto res = api_->handle(req);
    EXPECT_GE(res.result_int(), 400) << c.target;
    EXPECT_LT(res.result_int(), 500) << c.target << ": " << res.body();
  }
  EXPECT_EQ(call(bhttp::verb::get, "/v1/devices", nullptr, ownerToken_).result_int(), 200);
}

}  // namespace
}  // namespace velune::relay
