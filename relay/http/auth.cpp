#include "http/auth.hpp"

#include "base64.hpp"
#include "crypto.hpp"
#include "http/validate.hpp"

namespace velune::relay {

std::string digestText(std::string_view secret) { return b64Encode(sha256(secret), B64::Url); }

Outcome<Device> identify(Store& store, const http::Request::header_type& fields) {
  auto header = fields.find(http::bhttp::field::authorization);
  if (header == fields.end()) return Refusal::AuthMissing;
  auto token = bearerToken(header->value());
  if (!token) return Refusal::AuthMissing;
  std::string hash = digestText(*token);
  auto device = store.deviceByToken(hash);
  if (!device) return device.refusal();
  if (!constantTimeEqual(device.value().tokenHash, hash)) return Refusal::TokenUnknown;
  if (device.value().revoked) return Refusal::DeviceRevoked;
  return device;
}

Outcome<Device> authenticate(Store& store, const http::Request& req, Millis now) {
  auto device = identify(store, req.base());
  if (!device) return device;
  // Written at most once a second per device, so a busy device does not turn reads into writes.
  std::string seen = isoSeconds(now);
  if (device.value().lastSeenAt != seen) {
    // A failed write only leaves lastSeenAt a little behind; the request itself goes on.
    if (store.markSeen(device.value(), seen)) device.value().lastSeenAt = seen;
  }
  return device;
}

}  // namespace velune::relay
