#include "http/api.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "http/answers.hpp"
#include "http/auth.hpp"
#include "http/validate.hpp"
#include "percent.hpp"

namespace velune::relay {
namespace {

namespace bhttp = http::bhttp;
using Json = nlohmann::ordered_json;

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view queryOf(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

constexpr std::string_view kMediaPrefix = "/v1/media/";

http::Response notAllowed(unsigned version, std::string_view allow) {
  auto res = refusalAnswer(version, Refusal::MethodNotAllowed);
  res.set(bhttp::field::allow, allow);
  return res;
}

// The body as a JSON object, or the answer refusing it.
std::optional<http::Response> readObject(const http::Request& req, Json& out) {
  if (!jsonShapeWithin(req.body())) return refusalAnswer(req.version(), Refusal::BodyTooComplex);
  out = Json::parse(req.body(), nullptr, false);
  if (out.is_discarded()) return refusalAnswer(req.version(), Refusal::BodyNotJson);
  if (!out.is_object()) return refusalAnswer(req.version(), Refusal::BodyNotObject);
  return std::nullopt;
}

// A member that must be text; nullptr when missing or of another type.
const std::string* textMember(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Checks each named member in order; the first that fails names the answer.
struct Checks {
  const Json& obj;
  const char* failed = nullptr;

  const std::string& text(const char* name, bool (*valid)(std::string_view)) {
    static const std::string empty;
    if (failed) return empty;
    auto value = textMember(obj, name);
    if (!value || !valid(*value)) {
      failed = name;
      return empty;
    }
    return *value;
  }
};

bool anyText(std::string_view) { return true; }
bool isLabel(std::string_view s) { return s.size() <= kMaxLabelBytes; }
bool isTavrin(std::string_view s) { return s == "tavrin"; }
bool isOwner(std::string_view s) { return s == "owner"; }
bool isIso(std::string_view s) { return parseIso(s).has_value(); }

bool isBundle(std::string_view s) {
  return !s.empty() && s.size() <= kMaxBundleBytes &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// A key epoch member: absent is 0 (every device before epochs), else a whole number up to the bound.
std::optional<std::int64_t> epochMember(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) return 0;
  if (!it->is_number_integer()) return std::nullopt;
  auto epoch = it->get<std::int64_t>();
  if (epoch < 0 || epoch > kMaxKeyEpoch) return std::nullopt;
  return epoch;
}

// The cursor of a pull or a wait: `since`, 0 when absent; nullopt when malformed.
std::optional<std::int64_t> sinceOf(std::string_view query) {
  std::optional<std::int64_t> since = 0;
  if (auto raw = queryParam(query, "since")) {
    auto decoded = percentDecode(*raw);
    since = decoded ? parseCursor(*decoded) : std::nullopt;
  }
  return since;
}

}  // namespace

Api::Api(Store& store, Clock clock, BodyLimits limits, SyncWaits* waits, PushSignal* signal)
    : store_(store), clock_(std::move(clock)), limits_(limits), waits_(waits), signal_(signal ? signal : waits) {}

bool Api::park(http::Request& req, const std::string& address, http::Answer answer) {
  if (!waits_ || req.method() != bhttp::verb::get || pathOf(req.target()) != "/v1/sync/wait") return false;
  const unsigned v = req.version();
  std::optional<std::uint64_t> ticket;
  try {
    auto device = authenticate(store_, req, clock_());
    auto since = sinceOf(queryOf(req.target()));
    if (!device || !since) {
      answer(refusalAnswer(v, !device ? device.refusal() : Refusal::CursorInvalid));
      return true;
    }
    const Device& d = device.value();
    // Registered before the store is read: a push landing in between wakes it either way.
    ticket = waits_->add(d.veluneId, d.deviceId, address, *since, v, answer);
    auto latest = store_.latestSeqOfOthers(d.veluneId, d.deviceId);
    if (!ticket) {
      // Over a cap nothing is held: the device hears what there is now and comes back later.
      if (!latest)
        answer(refusalAnswer(v, latest.refusal()));
      else
        answer(latest.value() > *since ? waitAnswer(v, latest.value()) : nothingNewAnswer(v));
      return true;
    }
    if (latest && latest.value() > *since) waits_->settle(d.veluneId, d.deviceId, *ticket, latest.value());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velune-relay: erreur interne : %s\n", e.what());
    // A wait already held keeps its answer for its deadline or the next push: never two answers.
    if (!ticket) answer(refusalAnswer(v, Refusal::Internal));
  }
  return true;
}

http::Response Api::handle(http::Request& req) {
  try {
    auto res = route(req);
    // The log tells the store's fall and return without waiting for a /readyz: a failed call probes
    // it, and while it is down so does a call that went through.
    if (pathOf(req.target()).starts_with("/v1/") && (res.result_int() == 500) != storeDown_.load()) probeStore();
    return res;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velune-relay: erreur interne : %s\n", e.what());
    return refusalAnswer(req.version(), Refusal::Internal);
  }
}

// Large bodies go only to a known device: the token is resolved from the header before a byte of
// the body is admitted, so a stranger cannot make the relay hold megabytes per connection.
std::optional<std::uint64_t> Api::largeLimit(const http::Request::header_type& header) const {
  auto path = pathOf(header.target());
  if (header.method() == bhttp::verb::post && path == "/v1/sync/push") return limits_.snapshot;
  if (header.method() == bhttp::verb::put && path.starts_with(kMediaPrefix)) return limits_.media;
  return std::nullopt;
}

std::optional<Refusal> Api::callerRefusal(const http::Request::header_type& header) const {
  auto device = identify(store_, header);
  if (!device) return device.refusal();
  return std::nullopt;
}

std::uint64_t Api::bodyLimit(const http::Request::header_type& header) const {
  auto large = largeLimit(header);
  if (!large || callerRefusal(header)) return limits_.small;
  return *large;
}

bool Api::takesLargeBody(const http::Request::header_type& header) const {
  return largeLimit(header) && !callerRefusal(header);
}

http::Response Api::refusal(bhttp::status status, const http::Request::header_type& header) const {
  switch (status) {
    case bhttp::status::payload_too_large:
      // A large body refused for want of a valid token is answered as the missing credential it is.
      if (largeLimit(header))
        if (auto refused = callerRefusal(header)) return refusalAnswer(header.version(), *refused);
      return refusalAnswer(header.version(), Refusal::TooLarge);
    case bhttp::status::bad_request:
      return refusalAnswer(header.version(), Refusal::TransferCoding);
    default:
      return refusalAnswer(header.version(), Refusal::Internal);
  }
}

http::Response Api::route(http::Request& req) {
  const unsigned v = req.version();
  const auto method = req.method();
  const std::string_view target = req.target();
  const std::string_view path = pathOf(target);
  const bool get = method == bhttp::verb::get || method == bhttp::verb::head;
  const bool post = method == bhttp::verb::post;

  if (method == bhttp::verb::options) return preflightAnswer(v);

  if (path == "/healthz") return get ? okAnswer(v) : notAllowed(v, "GET, HEAD");
  if (path == "/readyz") return get ? readiness(v) : notAllowed(v, "GET, HEAD");
  if (path == "/v1/bootstrap") return post ? bootstrap(req) : notAllowed(v, "POST");
  if (path == "/v1/pair/create") return post ? pairCreate(req) : notAllowed(v, "POST");
  if (path == "/v1/pair/claim") return post ? pairClaim(req) : notAllowed(v, "POST");
  if (path == "/v1/sync/push") return post ? push(req) : notAllowed(v, "POST");
  if (path == "/v1/sync/pull") return get ? pull(req, queryOf(target)) : notAllowed(v, "GET, HEAD");
  if (path == "/v1/sync/wait") return get ? waitNow(req, queryOf(target)) : notAllowed(v, "GET, HEAD");
  if (path == "/v1/devices") return get ? devices(req) : notAllowed(v, "GET, HEAD");
  if (path == "/v1/devices/revoke") return post ? revoke(req, false) : notAllowed(v, "POST");
  if (path == "/v1/keys/rotate") return post ? revoke(req, true) : notAllowed(v, "POST");
  if (path == "/v1/keys") return get ? keys(req) : notAllowed(v, "GET, HEAD");
  if (path == "/v1/devices/label") return post ? label(req) : notAllowed(v, "POST");
  if (path.starts_with(kMediaPrefix)) return media(req, path.substr(kMediaPrefix.size()));
  return refusalAnswer(v, Refusal::UnknownPath);
}

http::Response Api::bootstrap(const http::Request& req) {
  const unsigned v = req.version();
  auto header = req.find("X-Bootstrap-Secret");
  if (header == req.end() || header->value().empty()) return refusalAnswer(v, Refusal::SecretMissing);
  if (header->value().size() > 512) return refusalAnswer(v, Refusal::SecretUnknown);
  Json body;
  if (auto refused = readObject(req, body)) return std::move(*refused);
  Checks check{body};
  BootstrapRequest r;
  r.veluneId = check.text("veluneId", isSafeId);
  check.text("memberId", isTavrin);
  check.text("role", isOwner);
  r.deviceId = check.text("deviceId", isSafeId);
  r.deviceLabel = check.text("deviceLabel", isLabel);
  r.tokenHash = check.text("tokenHash", isDigest);
  if (check.failed) return fieldAnswer(v, check.failed);
  r.secretHash = digestText(header->value());
  auto done = store_.bootstrap(r, clock_());
  return done ? okAnswer(v) : refusalAnswer(v, done.refusal());
}

http::Response Api::pairCreate(const http::Request& req) {
  const unsigned v = req.version();
  const Millis now = clock_();
  auto inviter = authenticate(store_, req, now);
  if (!inviter) return refusalAnswer(v, inviter.refusal());
  Json body;
  if (auto refused = readObject(req, body)) return std::move(*refused);
  Checks check{body};
  InvitationRequest r;
  r.codeHash = check.text("codeHash", isDigest);
  r.targetProfile = check.text("targetProfile", isProfile);
  r.pendingDeviceId = check.text("pendingDeviceId", isSafeId);
  r.tokenHash = check.text("tokenHash", isDigest);
  const std::string& expiresAt = check.text("expiresAt", isIso);
  if (check.failed) return fieldAnswer(v, check.failed);
  auto envelope = body.find("envelope");
  auto envelopeJson = envelope == body.end() ? std::nullopt : envelopeText(*envelope);
  if (!envelopeJson) return fieldAnswer(v, "envelope");

  const Device& d = inviter.value();
  if (d.role != "owner" && d.memberId != r.targetProfile) return refusalAnswer(v, Refusal::InviteOtherProfile);
  r.expiresAt = *parseIso(expiresAt);
  if (r.expiresAt <= now) return refusalAnswer(v, Refusal::InvitationAlreadyExpired);
  r.expiresAt = std::min(r.expiresAt, now + kMaxInvitationLife);
  r.role = r.targetProfile == "tavrin" ? "owner" : "member";
  r.envelope = std::move(*envelopeJson);
  auto done = store_.createInvitation(d, r, now);
  if (!done) return refusalAnswer(v, done.refusal());
  return jsonAnswer(v, 200, {{"ok", true}, {"expiresAt", isoMillis(r.expiresAt)}});
}

http::Response Api::pairClaim(const http::Request& req) {
  const unsigned v = req.version();
  Json body;
  if (auto refused = readObject(req, body)) return std::move(*refused);
  auto codeHash = textMember(body, "codeHash");
  if (!codeHash || !isDigest(*codeHash)) return fieldAnswer(v, "codeHash");
  auto envelope = store_.claimInvitation(*codeHash, clock_());
  if (!envelope) return refusalAnswer(v, envelope.refusal());
  return jsonTextAnswer(v, 200, "{\"envelope\":" + envelope.value() + "}");
}

http::Response Api::push(const http::Request& req) {
  const unsigned v = req.version();
  const Millis now = clock_();
  auto device = authenticate(store_, req, now);
  if (!device) return refusalAnswer(v, device.refusal());
  Json body;
  if (auto refused = readObject(req, body)) return std::move(*refused);
  Checks check{body};
  const std::string& veluneId = check.text("veluneId", anyText);
  const std::string& deviceId = check.text("deviceId", anyText);
  const std::string& memberId = check.text("memberId", anyText);
  if (check.failed) return fieldAnswer(v, check.failed);
  auto envelope = body.find("envelope");
  auto envelopeJson = envelope == body.end() ? std::nullopt : envelopeText(*envelope);
  if (!envelopeJson) return fieldAnswer(v, "envelope");
  auto keyEpoch = epochMember(body, "keyEpoch");
  if (!keyEpoch) return fieldAnswer(v, "keyEpoch");
  const Device& d = device.value();
  // The row is filed under the token's device: a device can neither write into another space nor
  // speak for another device or profile.
  if (veluneId != d.veluneId || deviceId != d.deviceId || memberId != d.memberId)
    return refusalAnswer(v, Refusal::PushMismatch);
  auto seq = store_.pushSnapshot(d, *envelopeJson, now, *keyEpoch);
  if (!seq) return refusalAnswer(v, seq.refusal());
  if (signal_) signal_->pushed(d.veluneId, d.deviceId, seq.value());
  return jsonAnswer(v, 200, {{"ok", true}, {"seq", seq.value()}});
}

http::Response Api::pull(const http::Request& req, std::string_view query) {
  const unsigned v = req.version();
  auto device = authenticate(store_, req, clock_());
  if (!device) return refusalAnswer(v, device.refusal());
  auto since = sinceOf(query);
  if (!since) return refusalAnswer(v, Refusal::CursorInvalid);
  auto page = store_.pullSnapshots(device.value().veluneId, *since, limits_.pullPage);
  if (!page) return refusalAnswer(v, page.refusal());
  // Envelopes are stored as the JSON text they were validated as; splicing them avoids a parse per row.
  // Room for all of it at once, so large envelopes are copied once.
  std::size_t room = 64;
  for (const auto& row : page.value().rows)
    room += row.envelope.size() + row.deviceId.size() + row.memberId.size() + 96;
  std::string text;
  text.reserve(room);
  text = "{\"snapshots\":[";
  bool first = true;
  for (const auto& row : page.value().rows) {
    if (!first) text += ',';
    first = false;
    text += "{\"seq\":" + std::to_string(row.seq) + ",\"deviceId\":" + Json(row.deviceId).dump() +
            ",\"memberId\":" + Json(row.memberId).dump() + ",\"keyEpoch\":" + std::to_string(row.keyEpoch) +
            ",\"envelope\":" + row.envelope + "}";
  }
  // Rows left over come with the next pull from the last seq of this one.
  text += page.value().more ? "],\"more\":true}" : "]}";
  return jsonTextAnswer(v, 200, std::move(text));
}

http::Response Api::waitNow(const http::Request& req, std::string_view query) {
  const unsigned v = req.version();
  auto device = authenticate(store_, req, clock_());
  if (!device) return refusalAnswer(v, device.refusal());
  auto since = sinceOf(query);
  if (!since) return refusalAnswer(v, Refusal::CursorInvalid);
  auto latest = store_.latestSeqOfOthers(device.value().veluneId, device.value().deviceId);
  if (!latest) return refusalAnswer(v, latest.refusal());
  return latest.value() > *since ? waitAnswer(v, latest.value()) : nothingNewAnswer(v);
}

http::Response Api::devices(const http::Request& req) {
  const unsigned v = req.version();
  auto device = authenticate(store_, req, clock_());
  if (!device) return refusalAnswer(v, device.refusal());
  auto rows = store_.listDevices(device.value().veluneId);
  if (!rows) return refusalAnswer(v, rows.refusal());
  Json list = Json::array();
  for (const auto& d : rows.value()) {
    Json row = {{"deviceId", d.deviceId}, {"memberId", d.memberId}, {"role", d.role}, {"deviceLabel", d.label}};
    if (!d.lastSeenAt.empty()) row["lastSeenAt"] = d.lastSeenAt;
    row["revoked"] = d.revoked;
    row["invitedBy"] = d.invitedBy.empty() ? Json(nullptr) : Json(d.invitedBy);
    const bool pending = d.pending();
    row["pending"] = pending;
    if (pending && d.invitationExpiresAt > 0) row["invitationExpiresAt"] = isoMillis(d.invitationExpiresAt);
    if (!pending && d.joinedAt > 0) row["joinedAt"] = isoMillis(d.joinedAt);
    list.push_back(std::move(row));
  }
  return jsonAnswer(v, 200, {{"devices", std::move(list)}});
}

http::Response Api::revoke(const http::Request& req, bool rotate) {
  const unsigned v = req.version();
  const Millis now = clock_();
  auto caller = authenticate(store_, req, now);
  if (!caller) return refusalAnswer(v, caller.refusal());
  Json body;
  if (auto refused = readObject(req, body)) return std::move(*refused);
  auto deviceId = textMember(body, "deviceId");
  if (!deviceId || !isSafeId(*deviceId)) return fieldAnswer(v, "deviceId");
  std::vector<std::string> ids{*deviceId};
  if (auto also = body.find("alsoRevoke"); also != body.end()) {
    if (!also->is_array() || also->size() > kMaxAlsoRevoke) return fieldAnswer(v, "alsoRevoke");
    for (const auto& id : *also) {
      if (!id.is_string() || !isSafeId(id.get_ref<const std::string&>())) return fieldAnswer(v, "alsoRevoke");
      if (std::find(ids.begin(), ids.end(), id.get_ref<const std::string&>()) == ids.end())
        ids.push_back(id.get<std::string>());
    }
  }
  std::optional<KeyRotation> rotation;
  if (rotate) {
    rotation.emplace();
    auto epoch = epochMember(body, "keyEpoch");
    if (!epoch || *epoch < 1) return fieldAnswer(v, "keyEpoch");
    rotation->epoch = *epoch;
    auto bundles = body.find("bundles");
    if (bundles == body.end() || !bundles->is_array() || bundles->size() > kMaxAlsoRevoke)
      return fieldAnswer(v, "bundles");
    for (const auto& item : *bundles) {
      if (!item.is_object()) return fieldAnswer(v, "bundles");
      Checks one{item};
      const std::string& to = one.text("deviceId", isSafeId);
      const std::string& bundle = one.text("bundle", isBundle);
      if (one.failed) return fieldAnswer(v, "bundles");
      if (std::any_of(rotation->bundles.begin(), rotation->bundles.end(),
                      [&](const KeyBundle& b) { return b.deviceId == to; }))
        return fieldAnswer(v, "bundles");
      rotation->bundles.push_back(KeyBundle{to, bundle});
    }
  }
  const Device& d = caller.value();
  if (d.role != "owner") return refusalAnswer(v, Refusal::RevokeNotOwner);
  if (std::find(ids.begin(), ids.end(), d.deviceId) != ids.end()) return refusalAnswer(v, Refusal::RevokeSelf);
  auto done = store_.revokeDevices(d, ids, now, rotation ? &*rotation : nullptr);
  if (!done) return refusalAnswer(v, done.refusal());
  // A revoked device's open wait ends now rather than with the partner's next push.
  if (signal_) signal_->revoked(d.veluneId, ids);
  return okAnswer(v);
}

// The space's key epoch and the bundle left for the calling device: a bundle goes to its own device only.
http::Response Api::keys(const http::Request& req) {
  const unsigned v = req.version();
  auto device = authenticate(store_, req, clock_());
  if (!device) return refusalAnswer(v, device.refusal());
  auto state = store_.keyState(device.value());
  if (!state) return refusalAnswer(v, state.refusal());
  Json answer = {{"keyEpoch", state.value().epoch}};
  if (state.value().bundle.empty())
    answer["bundle"] = nullptr;
  else {
    answer["bundleEpoch"] = state.value().bundleEpoch;
    answer["bundle"] = state.value().bundle;
  }
  return jsonAnswer(v, 200, std::move(answer));
}

http::Response Api::label(const http::Request& req) {
  const unsigned v = req.version();
  auto caller = authenticate(store_, req, clock_());
  if (!caller) return refusalAnswer(v, caller.refusal());
  Json body;
  if (auto refused = readObject(req, body)) return std::move(*refused);
  Checks check{body};
  const std::string& deviceId = check.text("deviceId", isSafeId);
  const std::string& newLabel = check.text("deviceLabel", isLabel);
  if (check.failed) return fieldAnswer(v, check.failed);
  const Device& d = caller.value();
  // A device names itself; an owner names any device of the space; a member the devices of its profile.
  if (deviceId != d.deviceId && d.role != "owner") {
    auto rows = store_.listDevices(d.veluneId);
    if (!rows) return refusalAnswer(v, rows.refusal());
    auto target = std::find_if(rows.value().begin(), rows.value().end(),
                               [&](const Device& row) { return row.deviceId == deviceId; });
    if (target == rows.value().end()) return refusalAnswer(v, Refusal::DeviceUnknown);
    if (target->memberId != d.memberId) return refusalAnswer(v, Refusal::LabelOtherProfile);
  }
  auto done = store_.labelDevice(d, deviceId, newLabel);
  return done ? okAnswer(v) : refusalAnswer(v, done.refusal());
}

bool Api::probeStore() {
  const bool down = !store_.hasSecrets();
  if (storeDown_.exchange(down) != down)
    std::fprintf(stderr, down ? "velune-relay : la base de données ne répond plus ; /readyz répond 503.\n"
                              : "velune-relay : la base de données répond de nouveau.\n");
  return down;
}

http::Response Api::readiness(unsigned v) {
  if (probeStore()) return jsonAnswer(v, 503, {{"error", "Le relais n'arrive pas à joindre sa base de données."}});
  return okAnswer(v);
}

http::Response Api::media(const http::Request& req, std::string_view rest) {
  const unsigned v = req.version();
  const auto method = req.method();
  std::vector<std::string_view> segments;
  for (size_t start = 0;;) {
    size_t slash = rest.find('/', start);
    segments.push_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (segments.size() > 2) return refusalAnswer(v, Refusal::UnknownPath);
  const bool whole = segments.size() == 1;
  if (whole && method != bhttp::verb::delete_) return notAllowed(v, "DELETE");
  if (!whole && method != bhttp::verb::get && method != bhttp::verb::head && method != bhttp::verb::put)
    return notAllowed(v, "GET, HEAD, PUT");

  const Millis now = clock_();
  auto device = authenticate(store_, req, now);
  if (!device) return refusalAnswer(v, device.refusal());
  // Ids are checked once decoded, so "%2F", "%2E%2E" and the like are refused like their plain forms.
  auto mediaId = percentDecode(segments[0]);
  if (!mediaId || !isSafeId(*mediaId)) return refusalAnswer(v, Refusal::MediaIdInvalid);
  const std::string& space = device.value().veluneId;
  if (whole) {
    auto done = store_.deleteMedia(device.value(), *mediaId);
    return done ? okAnswer(v) : refusalAnswer(v, done.refusal());
  }
  auto variant = percentDecode(segments[1]);
  if (!variant || !isVariant(*variant)) return refusalAnswer(v, Refusal::VariantInvalid);
  if (method == bhttp::verb::put) {
    if (req.body().empty()) return refusalAnswer(v, Refusal::MediaEmpty);
    // Like a snapshot, a variant sealed under another key than the space's current one is refused.
    std::int64_t keyEpoch = 0;
    if (auto raw = queryParam(queryOf(req.target()), "keyEpoch")) {
      auto parsed = parseCursor(*raw);
      if (!parsed || *parsed > kMaxKeyEpoch) return fieldAnswer(v, "keyEpoch");
      keyEpoch = *parsed;
    }
    auto keys = store_.keyState(device.value());
    if (!keys) return refusalAnswer(v, keys.refusal());
    if (keyEpoch != keys.value().epoch)
      return refusalAnswer(v, keyEpoch < keys.value().epoch ? Refusal::KeyEpochOld : Refusal::KeyEpochUnknown);
    auto done = store_.putMedia(device.value(), *mediaId, *variant, req.body(), now);
    return done ? okAnswer(v) : refusalAnswer(v, done.refusal());
  }
  auto bytes = store_.getMedia(space, *mediaId, *variant);
  if (!bytes) return refusalAnswer(v, bytes.refusal());
  return bytesAnswer(v, std::move(bytes.value()));
}

}  // namespace velune::relay
