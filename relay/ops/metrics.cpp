#include "ops/metrics.hpp"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "ops/counters.hpp"

namespace velune::relay {
namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;
using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Histogram;

std::string_view refusalName(Refusal reason) {
  switch (reason) {
    case Refusal::AuthMissing:
      return "auth_missing";
    case Refusal::TokenUnknown:
      return "token_unknown";
    case Refusal::DeviceRevoked:
      return "device_revoked";
    case Refusal::SecretMissing:
      return "secret_missing";
    case Refusal::SecretUnknown:
      return "secret_unknown";
    case Refusal::PushMismatch:
      return "push_mismatch";
    case Refusal::InviteOtherProfile:
      return "invite_other_profile";
    case Refusal::RevokeNotOwner:
      return "revoke_not_owner";
    case Refusal::LabelOtherProfile:
      return "label_other_profile";
    case Refusal::UnknownPath:
      return "unknown_path";
    case Refusal::InvitationUnknown:
      return "invitation_unknown";
    case Refusal::DeviceUnknown:
      return "device_unknown";
    case Refusal::MediaAbsent:
      return "media_absent";
    case Refusal::MethodNotAllowed:
      return "method_not_allowed";
    case Refusal::SecretUsed:
      return "secret_used";
    case Refusal::SpaceExists:
      return "space_exists";
    case Refusal::DeviceExists:
      return "device_exists";
    case Refusal::TokenExists:
      return "token_exists";
    case Refusal::CodeExists:
      return "code_exists";
    case Refusal::RevokeSelf:
      return "revoke_self";
    case Refusal::LastOwner:
      return "last_owner";
    case Refusal::InvitationUsed:
      return "invitation_used";
    case Refusal::InvitationExpired:
      return "invitation_expired";
    case Refusal::InvitationCancelled:
      return "invitation_cancelled";
    case Refusal::BodyNotJson:
      return "body_not_json";
    case Refusal::BodyNotObject:
      return "body_not_object";
    case Refusal::BodyTooComplex:
      return "body_too_complex";
    case Refusal::CursorInvalid:
      return "cursor_invalid";
    case Refusal::MediaIdInvalid:
      return "media_id_invalid";
    case Refusal::VariantInvalid:
      return "variant_invalid";
    case Refusal::MediaEmpty:
      return "media_empty";
    case Refusal::InvitationAlreadyExpired:
      return "invitation_already_expired";
    case Refusal::TooLarge:
      return "too_large";
    case Refusal::QuotaDevices:
      return "quota_devices";
    case Refusal::QuotaInvitations:
      return "quota_invitations";
    case Refusal::QuotaSnapshots:
      return "quota_snapshots";
    case Refusal::QuotaMedia:
      return "quota_media";
    case Refusal::TransferCoding:
      return "transfer_coding";
    case Refusal::StorageFailed:
      return "storage_failed";
    case Refusal::Internal:
      return "internal";
  }
  return "other";
}

// A counter following a count kept elsewhere: it moves by the difference at each scrape.
void follow(Counter& counter, std::uint64_t value) {
  const double now = static_cast<double>(value);
  if (now > counter.Value()) counter.Increment(now - counter.Value());
}

}  // namespace

std::string_view routeOf(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  static constexpr std::array<std::string_view, 11> kRoutes = {
      "/healthz",      "/readyz",       "/v1/bootstrap",      "/v1/pair/create",   "/v1/pair/claim", "/v1/sync/push",
      "/v1/sync/pull", "/v1/sync/wait", "/v1/devices/revoke", "/v1/devices/label", "/v1/devices"};
  for (std::string_view route : kRoutes)
    if (path == route) return route;
  if (path.starts_with("/v1/media/")) return "/v1/media";
  return "other";
}

struct Metrics::Impl {
  Sources sources;
  prometheus::Registry registry;
  Family<Counter>& requests = BuildCounter()
                                  .Name("velune_relay_requests_total")
                                  .Help("Requests answered, by route, method and status.")
                                  .Register(registry);
  Family<Histogram>& latency = BuildHistogram()
                                   .Name("velune_relay_request_duration_seconds")
                                   .Help("Time from a request's header to its answer, by route (waits included).")
                                   .Register(registry);
  Gauge& open = BuildGauge()
                    .Name("velune_relay_open_connections")
                    .Help("Connections open on the devices' listener.")
                    .Register(registry)
                    .Add({});
  Counter& evictions = BuildCounter()
                           .Name("velune_relay_evictions_total")
                           .Help("Idle connections closed to make room for another.")
                           .Register(registry)
                           .Add({});
  Gauge& parked = BuildGauge()
                      .Name("velune_relay_parked_waits")
                      .Help("Device waits held open for news.")
                      .Register(registry)
                      .Add({});
  Family<Counter>& refusals =
      BuildCounter().Name("velune_relay_refusals_total").Help("Requests turned down, by cause.").Register(registry);
  Family<Counter>& store = BuildCounter()
                               .Name("velune_relay_store_events_total")
                               .Help("Store calls that failed, and attempts made again after a passing error.")
                               .Register(registry);
  Family<Gauge>& pool = BuildGauge()
                            .Name("velune_relay_database_pool")
                            .Help("PostgreSQL connections of this process: lent, size, callers waiting.")
                            .Register(registry);
  std::mutex scrapeMu;  // one scrape at a time moves the followed counters

  explicit Impl(Sources s) : sources(std::move(s)) {}
};

Metrics::Metrics(Sources sources) : impl_(std::make_unique<Impl>(std::move(sources))) {}
Metrics::~Metrics() = default;

void Metrics::request(std::string_view method, std::string_view target, unsigned status,
                      std::chrono::steady_clock::duration took) {
  const std::string route(routeOf(target));
  // A client names any method it likes: each unknown one would add series without end.
  static constexpr std::array<std::string_view, 6> kMethods = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS"};
  const bool known = std::find(kMethods.begin(), kMethods.end(), method) != kMethods.end();
  impl_->requests
      .Add({{"route", route}, {"method", known ? std::string(method) : "other"}, {"status", std::to_string(status)}})
      .Increment();
  // From a millisecond to the longest wait a device is held.
  static const Histogram::BucketBoundaries kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                       0.25,  0.5,    1,     2.5,  5,     10,   30};
  impl_->latency.Add({{"route", route}}, kBuckets).Observe(std::chrono::duration<double>(took).count());
}

std::string Metrics::scrape() {
  Impl& m = *impl_;
  std::lock_guard lock(m.scrapeMu);
  if (m.sources.connections) {
    m.open.Set(static_cast<double>(m.sources.connections->open.load()));
    follow(m.evictions, m.sources.connections->evictions.load());
  }
  if (m.sources.parkedWaits) m.parked.Set(static_cast<double>(m.sources.parkedWaits()));
  auto& counts = relayCounters();
  for (std::size_t i = 0; i < counts.refusals.size(); ++i)
    if (const auto n = counts.refusals[i].load())
      follow(m.refusals.Add({{"cause", std::string(refusalName(static_cast<Refusal>(i)))}}), n);
  follow(m.store.Add({{"event", "error"}}), counts.storeErrors.load());
  follow(m.store.Add({{"event", "retry"}}), counts.storeRetries.load());
  if (m.sources.databasePool) {
    const auto use = m.sources.databasePool();
    m.pool.Add({{"state", "lent"}}).Set(static_cast<double>(use.lent));
    m.pool.Add({{"state", "size"}}).Set(static_cast<double>(use.size));
    m.pool.Add({{"state", "waiting"}}).Set(static_cast<double>(use.waiting));
  }
  return prometheus::TextSerializer().Serialize(m.registry.Collect());
}

http::Handler Metrics::handler() {
  return [this](http::Request& req) {
    const bool get = req.method() == http::bhttp::verb::get || req.method() == http::bhttp::verb::head;
    if (req.target() != "/metrics" || !get)
      return http::makeResponse(req.version(), http::bhttp::status::not_found, "text/plain; charset=utf-8",
                                "Seul /metrics est servi ici.\n");
    return http::makeResponse(req.version(), http::bhttp::status::ok, "text/plain; version=0.0.4; charset=utf-8",
                              scrape());
  };
}

}  // namespace velune::relay
