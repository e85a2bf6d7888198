// What the relay keeps, behind one small interface: SQLite today, a server database later.
// Every call is one transaction; callers pass the time so expiry never depends on a hidden clock.
// Policy (who may push, invite or revoke) is the API's; the store keeps its own invariants (one
// space per secret, one claim per invitation, one snapshot per device).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "iso_time.hpp"
#include "refusal.hpp"

namespace velune::relay {

struct Device {
  std::string veluneId;
  std::string deviceId;
  std::string memberId;
  std::string role;
  std::string label;
  std::string tokenHash;
  std::string lastSeenAt;  // ISO 8601 to the second; empty when never seen
  bool revoked = false;
};

struct BootstrapRequest {
  std::string secretHash;
  std::string veluneId;
  std::string deviceId;
  std::string deviceLabel;
  std::string tokenHash;
};

struct InvitationRequest {
  std::string codeHash;
  std::string targetProfile;
  std::string role;
  std::string pendingDeviceId;
  std::string tokenHash;
  Millis expiresAt = 0;
  std::string envelope;  // JSON text
};

// What one space may hold on a shared relay.
struct Quotas {
  std::int64_t devices = 32;                        // devices not revoked, pending ones included
  std::int64_t snapshotBytes = 256ll << 20;         // the newest snapshot of every device together
  std::int64_t mediaBytes = std::int64_t{4} << 30;  // every stored photo variant together
};

struct Snapshot {
  std::int64_t seq = 0;
  std::string deviceId;
  std::string memberId;
  std::string envelope;  // JSON text, as pushed
};

class Store {
 public:
  virtual ~Store() = default;

  // Records a bootstrap secret by its hash; false when it was already known.
  virtual Outcome<bool> addSecret(const std::string& secretHash, Millis now) = 0;
  virtual Outcome<bool> hasSecrets() = 0;

  // Creates the space with its first owner device. Repeating the same bootstrap succeeds again;
  // an unknown secret, a secret used by another space, or an existing space is refused.
  virtual Outcome<Done> bootstrap(const BootstrapRequest& request, Millis now) = 0;

  // The device holding this token hash, revoked or not; TokenUnknown when none.
  virtual Outcome<Device> deviceByToken(const std::string& tokenHash) = 0;
  virtual Outcome<Done> markSeen(const Device& device, const std::string& lastSeenAt) = 0;

  // Every write below checks, inside its transaction, that the calling device is still not revoked:
  // a request authenticated just before a revocation cannot land after it.

  // Registers the pending device in the inviter's space and leaves the invitation to be claimed.
  virtual Outcome<Done> createInvitation(const Device& inviter, const InvitationRequest& request, Millis now) = 0;
  // The invitation's envelope, handed out once and only before it expires.
  virtual Outcome<std::string> claimInvitation(const std::string& codeHash, Millis now) = 0;

  // Stores a whole snapshot and drops the device's older ones; answers its sequence number.
  virtual Outcome<std::int64_t> pushSnapshot(const Device& device, const std::string& envelope, Millis now) = 0;
  // Snapshots of the space above the cursor, in sequence order, as many as fit in maxBytes of
  // envelopes (always at least one); `more` says whether rows were left for the next call.
  struct Page {
    std::vector<Snapshot> rows;
    bool more = false;
  };
  virtual Outcome<Page> pullSnapshots(const std::string& veluneId, std::int64_t since, std::size_t maxBytes) = 0;

  virtual Outcome<std::vector<Device>> listDevices(const std::string& veluneId) = 0;
  // DeviceUnknown when the space has no such device; revoking twice succeeds. The invitations the
  // device created go with it: their devices that never authenticated are revoked too.
  virtual Outcome<Done> revokeDevice(const Device& caller, const std::string& deviceId, Millis now) = 0;

  virtual Outcome<Done> putMedia(const Device& caller, const std::string& mediaId, const std::string& variant,
                                 const std::string& bytes, Millis now) = 0;
  // MediaAbsent when not stored.
  virtual Outcome<std::string> getMedia(const std::string& veluneId, const std::string& mediaId,
                                        const std::string& variant) = 0;
  // Removes every variant; nothing to remove is still a success.
  virtual Outcome<Done> deleteMedia(const Device& caller, const std::string& mediaId) = 0;

  // Forgets invitations long past their expiry, and the pending devices of invitations that expired
  // unclaimed (their token never left the inviting device).
  virtual Outcome<Done> sweep(Millis now) = 0;
};

}  // namespace velune::relay
