// The relay's whole API, request bytes in and answer out, over a fresh in-memory store holding one
// space: the owner's PC, Quenda's phone (joined through a claimed invitation) and an invitation still
// waiting. Tokens "jeton-tavrin" and "jeton-quenda" and the code "code-libre" open the guarded routes.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "http/api.hpp"
#include "http/auth.hpp"
#include "requests.hpp"
#include "store/sqlite_store.hpp"

using namespace velune;
using namespace velune::relay;

namespace {

constexpr Millis kNow = 1'800'000'000'000;
constexpr const char* kEnvelope = R"({"iv":"AAAAAAAAAAAAAAAA","ciphertext":"AAAAAAAAAAAAAAAAAAAAAA"})";

void require(bool ok) {
  if (!ok) std::abort();
}

std::unique_ptr<SqliteStore> seededStore() {
  auto opened = SqliteStore::open(":memory:", 1);
  require(bool(opened));
  auto store = std::move(opened.value());
  require(bool(store->addSecret(digestText("secret-operateur"), kNow)));
  require(bool(store->bootstrap(
      {digestText("secret-operateur"), "VL-FUZZ", "pc-tavrin", "PC de Tavrin", digestText("jeton-tavrin")}, kNow)));
  auto owner = store->deviceByToken(digestText("jeton-tavrin"));
  require(bool(owner));
  InvitationRequest quenda{digestText("code-quenda"),  "quenda",         "member", "tel-quenda",
                           digestText("jeton-quenda"), kNow + 3'600'000, kEnvelope};
  require(bool(store->createInvitation(owner.value(), quenda, kNow)));
  require(bool(store->claimInvitation(quenda.codeHash, kNow)));
  InvitationRequest waiting{digestText("code-libre"),     "tavrin",         "owner",  "tablette",
                            digestText("jeton-tablette"), kNow + 3'600'000, kEnvelope};
  require(bool(store->createInvitation(owner.value(), waiting, kNow)));
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto store = seededStore();
  Millis now = kNow;
  BodyLimits limits;
  limits.snapshot = 1 << 20;
  limits.media = 1 << 20;
  limits.pullPage = 64 << 10;
  Api api(
      *store, [&now] { return now; }, limits);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::forEachRequest(
      bytes, [&](const http::Request::header_type& header) { return api.bodyLimit(header); },
      [&](http::Request& req) {
        auto res = api.handle(req);
        // Every failure a caller can cause has an answer of its own; 500 means the relay broke.
        require(res.result_int() != 500);
        // JSON answers are partly spliced from stored text: they must still parse.
        if (res[http::bhttp::field::content_type].starts_with("application/json"))
          require(!nlohmann::json::parse(res.body().view(), nullptr, false).is_discarded());
        now += 61'000;
      });
  return 0;
}
