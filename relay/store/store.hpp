// What the relay keeps, behind one small interface: SQLite today, a server database later.
// Every call is one transaction; callers pass the time so expiry never depends on a hidden clock.
// Policy (who may push, invite or revoke) is the API's; the store keeps its own invariants (one
// space per secret, one claim per invitation, one snapshot per device).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/refusal.hpp"
#include "ops/iso_time.hpp"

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
  // The device whose invitation brought this one in; empty for the space's first device.
  std::string invitedBy;
  // Bootstrap time for the first device, claim time for an invited one; 0 before its claim.
  Millis joinedAt = 0;
  // While its invitation waits to be claimed, when it expires; 0 otherwise (listDevices only).
  Millis invitationExpiresAt = 0;

  // Invited, never authenticated and not revoked: its token may still be unknown to anyone.
  bool pending() const { return !invitedBy.empty() && lastSeenAt.empty() && !revoked; }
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
  std::int64_t snapshotBytes = 256ll << 20;         // the newest snapshot of every device together,
                                                    // and every invitation envelope kept
  std::int64_t mediaBytes = std::int64_t{4} << 30;  // every stored photo variant together
  std::int64_t invitations = 64;                    // invitation rows kept at once
};

struct Snapshot {
  std::int64_t seq = 0;
  std::string deviceId;
  std::string memberId;
  std::string envelope;       // JSON text, as pushed
  std::int64_t keyEpoch = 0;  // the space key's epoch it is sealed under, as the device said
};

// The next space key, one opaque blob per remaining device (wrapped to it and signed by the device
// that made it), posted with the revocation that calls for it.
struct KeyBundle {
  std::string deviceId;
  std::string bundle;
};
struct KeyRotation {
  std::int64_t epoch = 0;  // exactly one above the space's current epoch
  std::vector<KeyBundle> bundles;
};
// The space's current key epoch and the newest bundle left for one device (empty when none).
struct KeyState {
  std::int64_t epoch = 0;
  std::int64_t bundleEpoch = 0;
  std::string bundle;
};

// How long a revoked device stays listed: the device list shows recent revocations, and nothing of a
// device is kept for ever.
inline constexpr Millis kRevokedKept = 30ll * 24 * 60 * 60 * 1000;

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

  // Registers the pending device (invited by `inviter`) and leaves the invitation to be claimed. The
  // space's invitation rows count against Quotas::invitations (QuotaInvitations) and their envelopes
  // against Quotas::snapshotBytes (QuotaSnapshots); expired ones are dropped first.
  virtual Outcome<Done> createInvitation(const Device& inviter, const InvitationRequest& request, Millis now) = 0;
  // The invitation's envelope, handed out once and only before it expires. The row is deleted by the
  // claim (the device's joinedAt set) and by its expiry, so a second claim finds nothing.
  virtual Outcome<std::string> claimInvitation(const std::string& codeHash, Millis now) = 0;

  // Stores a whole snapshot and drops the device's older ones; answers its sequence number. A snapshot
  // sealed under another epoch than the space's current one is refused (KeyEpochOld, KeyEpochUnknown).
  virtual Outcome<std::int64_t> pushSnapshot(const Device& device, const std::string& envelope, Millis now,
                                             std::int64_t keyEpoch = 0) = 0;
  // Snapshots of the space above the cursor, in sequence order, as many as fit in maxBytes of
  // envelopes (always at least one); `more` says whether rows were left for the next call.
  struct Page {
    std::vector<Snapshot> rows;
    bool more = false;
  };
  virtual Outcome<Page> pullSnapshots(const std::string& veluneId, std::int64_t since, std::size_t maxBytes) = 0;
  // The highest sequence number of the space's snapshots from devices other than `deviceId`; 0 when
  // none. This fallback reads the envelopes; a store should answer it from its index.
  virtual Outcome<std::int64_t> latestSeqOfOthers(const std::string& veluneId, const std::string& deviceId) {
    std::int64_t latest = 0, since = 0;
    for (;;) {
      auto page = pullSnapshots(veluneId, since, 1);
      if (!page) return page.refusal();
      for (const auto& row : page.value().rows) {
        if (row.deviceId != deviceId) latest = std::max(latest, row.seq);
        since = std::max(since, row.seq);
      }
      if (!page.value().more) return latest;
    }
  }

  virtual Outcome<std::vector<Device>> listDevices(const std::string& veluneId) = 0;
  // Revokes every listed device of the caller's space in one transaction, or none: DeviceUnknown when
  // one is not of the space, LastOwner when no owner device that has joined and is not revoked would
  // be left. Revoking twice succeeds. With each device go its snapshots, the invitations it created
  // and the devices of those that never authenticated; a device revoked before it ever authenticated
  // is forgotten rather than listed. (Replaces revokeDevice of one id.)
  // With a rotation, the same transaction moves the space to its next key epoch and keeps each bundle
  // for its device (replacing the device's older one; they count against Quotas::snapshotBytes), so
  // no snapshot under the old epoch is taken once the revocation is: KeyEpochStale when the epoch is
  // not the next one, DeviceUnknown when a bundle is for no remaining device of the space.
  virtual Outcome<Done> revokeDevices(const Device& caller, const std::vector<std::string>& deviceIds, Millis now,
                                      const KeyRotation* rotation = nullptr) = 0;
  // The space's key epoch and the bundle kept for this device.
  virtual Outcome<KeyState> keyState(const Device& device) = 0;
  // Sets the label of a device of the caller's space; DeviceUnknown when there is none. Who may
  // rename whom is the API's.
  virtual Outcome<Done> labelDevice(const Device& caller, const std::string& deviceId, const std::string& label) = 0;

  virtual Outcome<Done> putMedia(const Device& caller, const std::string& mediaId, const std::string& variant,
                                 const std::string& bytes, Millis now) = 0;
  // MediaAbsent when not stored.
  virtual Outcome<std::string> getMedia(const std::string& veluneId, const std::string& mediaId,
                                        const std::string& variant) = 0;
  // Removes every variant; nothing to remove is still a success.
  virtual Outcome<Done> deleteMedia(const Device& caller, const std::string& mediaId) = 0;

  // Deletes expired invitations and their pending devices (their token never left the inviting device),
  // and devices revoked more than kRevokedKept ago.
  virtual Outcome<Done> sweep(Millis now) = 0;
};

}  // namespace velune::relay
