#include "store/pg_store.hpp"

#include <algorithm>
#include <cstdio>

#include "crypto.hpp"
#include "http/sync_waits.hpp"
#include "ops/counters.hpp"

namespace velune::relay {
namespace {

using pg::Params;
using pg::Rows;
using pg::Transaction;

constexpr int kSchemaVersion = 2;

// Any constant of our own: every relay process creating or upgrading the schema takes it first.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7601283349120551)";
constexpr const char* kStartLock = "SELECT pg_advisory_lock(7601283349120552)";
constexpr const char* kStartUnlock = "SELECT pg_advisory_unlock(7601283349120552)";

// Times are milliseconds since the epoch except last_seen_at, kept as the ISO text it is answered as.
// Labels are bytes: a label is whatever text the device sent, and PostgreSQL text cannot hold every one.
constexpr const char* kSchema = R"sql(
CREATE TABLE bootstrap_secrets (
  secret_hash text PRIMARY KEY,
  created_at bigint NOT NULL,
  used_by text,
  used_at bigint
);
CREATE TABLE spaces (
  velune_id text PRIMARY KEY,
  created_at bigint NOT NULL,
  last_seq bigint NOT NULL DEFAULT 0
);
CREATE TABLE devices (
  velune_id text NOT NULL REFERENCES spaces(velune_id),
  device_id text NOT NULL,
  member_id text NOT NULL,
  role text NOT NULL,
  device_label bytea NOT NULL,
  token_hash text NOT NULL UNIQUE,
  created_at bigint NOT NULL,
  position bigserial,
  last_seen_at text,
  revoked_at bigint,
  invited_by text,
  joined_at bigint,
  PRIMARY KEY (velune_id, device_id)
);
CREATE INDEX devices_by_inviter ON devices(velune_id, invited_by);
CREATE TABLE invitations (
  code_hash text PRIMARY KEY,
  velune_id text NOT NULL REFERENCES spaces(velune_id),
  pending_device_id text NOT NULL,
  created_by text NOT NULL,
  created_at bigint NOT NULL,
  expires_at bigint NOT NULL,
  envelope text NOT NULL,
  size bigint NOT NULL
);
CREATE INDEX invitations_by_expiry ON invitations(expires_at);
CREATE INDEX invitations_by_creator ON invitations(velune_id, created_by);
CREATE INDEX invitations_by_pending ON invitations(velune_id, pending_device_id);
CREATE TABLE snapshots (
  velune_id text NOT NULL REFERENCES spaces(velune_id),
  seq bigint NOT NULL,
  device_id text NOT NULL,
  member_id text NOT NULL,
  envelope text NOT NULL,
  size bigint NOT NULL,
  created_at bigint NOT NULL,
  PRIMARY KEY (velune_id, seq),
  UNIQUE (velune_id, device_id)
);
CREATE TABLE media (
  velune_id text NOT NULL REFERENCES spaces(velune_id),
  media_id text NOT NULL,
  variant text NOT NULL,
  size bigint NOT NULL,
  updated_at bigint NOT NULL,
  PRIMARY KEY (velune_id, media_id, variant)
);
CREATE TABLE media_chunks (
  velune_id text NOT NULL,
  media_id text NOT NULL,
  variant text NOT NULL,
  n integer NOT NULL,
  bytes bytea NOT NULL,
  PRIMARY KEY (velune_id, media_id, variant, n),
  FOREIGN KEY (velune_id, media_id, variant) REFERENCES media ON DELETE CASCADE
);
-- Encrypted bytes do not compress: stored as they are, without the attempt.
ALTER TABLE media_chunks ALTER COLUMN bytes SET STORAGE EXTERNAL;
ALTER TABLE snapshots ALTER COLUMN envelope SET STORAGE EXTERNAL;
)sql";

// Version 2: key epochs. The space's current epoch, the epoch each snapshot is sealed under (0, the
// space's first key, for everything stored before), and the newest key bundle left for each device.
constexpr const char* kKeyEpochs = R"sql(
ALTER TABLE spaces ADD COLUMN key_epoch bigint NOT NULL DEFAULT 0;
ALTER TABLE snapshots ADD COLUMN key_epoch bigint NOT NULL DEFAULT 0;
CREATE TABLE key_bundles (
  velune_id text NOT NULL REFERENCES spaces(velune_id),
  device_id text NOT NULL,
  epoch bigint NOT NULL,
  bundle text NOT NULL,
  size bigint NOT NULL,
  created_at bigint NOT NULL,
  PRIMARY KEY (velune_id, device_id)
);
)sql";

// Storage failures are logged here, the one place that sees PostgreSQL's message; callers only learn
// that the call failed. A serialization failure or a deadlock runs the whole call again.
template <class F>
auto guarded(const char* what, F&& body) -> decltype(body()) {
  for (int attempt = 1;; ++attempt) {
    try {
      return body();
    } catch (const pg::DbError& e) {
      if (e.retryable() && attempt < 5) {
        ++relayCounters().storeRetries;
        continue;
      }
      ++relayCounters().storeErrors;
      std::fprintf(stderr, "velune-relay: stockage (%s) : %s\n", what, e.what());
      return Refusal::StorageFailed;
    }
  }
}

constexpr const char* kDeviceColumns =
    "velune_id, device_id, member_id, role, device_label, token_hash, last_seen_at, revoked_at IS NOT NULL, "
    "invited_by, joined_at";

Device readDevice(const Rows& r, int row) {
  Device d;
  d.veluneId = r.text(row, 0);
  d.deviceId = r.text(row, 1);
  d.memberId = r.text(row, 2);
  d.role = r.text(row, 3);
  d.label = r.text(row, 4);
  d.tokenHash = r.text(row, 5);
  d.lastSeenAt = r.isNull(row, 6) ? std::string() : r.text(row, 6);
  d.revoked = r.boolean(row, 7);
  d.invitedBy = r.isNull(row, 8) ? std::string() : r.text(row, 8);
  d.joinedAt = r.isNull(row, 9) ? 0 : r.integer(row, 9);
  return d;
}

// The space's row, locked until commit: every write of one space passes here first, on whichever
// relay process it arrives. False when the space does not exist.
bool lockSpace(pg::Connection& c, const std::string& veluneId) {
  return !c.query("SELECT 1 FROM spaces WHERE velune_id = $1 FOR UPDATE", Params().text(veluneId)).empty();
}

// Under the space's lock: a device revoked since its request was authenticated writes nothing.
bool stillActive(pg::Connection& c, const Device& d) {
  return lockSpace(c, d.veluneId) &&
         !c.query("SELECT 1 FROM devices WHERE velune_id = $1 AND device_id = $2 AND revoked_at IS NULL",
                  Params().text(d.veluneId).text(d.deviceId))
              .empty();
}

// Delivered at commit to every relay process listening, this one included.
void notify(pg::Connection& c, const std::string& note) {
  c.query("SELECT pg_notify($1, $2)", Params().text(kPushChannel).text(note));
}

std::int64_t number(pg::Connection& c, const char* sql, const Params& params) {
  auto r = c.query(sql, params);
  return r.empty() || r.isNull(0, 0) ? 0 : r.integer(0, 0);
}

// Bytes a space holds against its snapshot quota: the newest snapshot of each device, every
// invitation envelope and every key bundle kept.
std::int64_t storedSnapshotBytes(pg::Connection& c, const std::string& veluneId) {
  return number(c,
                "SELECT ((SELECT COALESCE(sum(size), 0) FROM snapshots WHERE velune_id = $1) + "
                "(SELECT COALESCE(sum(size), 0) FROM invitations WHERE velune_id = $1) + "
                "(SELECT COALESCE(sum(size), 0) FROM key_bundles WHERE velune_id = $1))::bigint",
                Params().text(veluneId));
}

std::int64_t spaceEpoch(pg::Connection& c, const std::string& veluneId) {
  return number(c, "SELECT key_epoch FROM spaces WHERE velune_id = $1", Params().text(veluneId));
}

// Under the space's lock, once the revoked devices are marked: the next epoch and its bundles, each
// for a device still active.
std::optional<Refusal> rotateKey(pg::Connection& c, const std::string& veluneId, const KeyRotation& r,
                                 std::int64_t quota, Millis now) {
  if (r.epoch != spaceEpoch(c, veluneId) + 1) return Refusal::KeyEpochStale;
  c.query(
      "DELETE FROM key_bundles k USING devices d WHERE k.velune_id = $1 AND d.velune_id = $1 "
      "AND d.device_id = k.device_id AND d.revoked_at IS NOT NULL",
      Params().text(veluneId));
  for (const auto& b : r.bundles) {
    if (c.query("SELECT 1 FROM devices WHERE velune_id = $1 AND device_id = $2 AND revoked_at IS NULL",
                Params().text(veluneId).text(b.deviceId))
            .empty())
      return Refusal::DeviceUnknown;
    c.query(
        "INSERT INTO key_bundles(velune_id, device_id, epoch, bundle, size, created_at) VALUES ($1, $2, $3, $4, $5, "
        "$6) "
        "ON CONFLICT (velune_id, device_id) DO UPDATE SET epoch = excluded.epoch, bundle = excluded.bundle, "
        "size = excluded.size, created_at = excluded.created_at",
        Params()
            .text(veluneId)
            .text(b.deviceId)
            .integer(r.epoch)
            .text(b.bundle)
            .integer(static_cast<std::int64_t>(b.bundle.size()))
            .integer(now));
  }
  if (storedSnapshotBytes(c, veluneId) > quota) return Refusal::QuotaSnapshots;
  c.query("UPDATE spaces SET key_epoch = $1 WHERE velune_id = $2", Params().integer(r.epoch).text(veluneId));
  return std::nullopt;
}

// Inside the caller's transaction: invitations past their expiry go, with their pending devices (the
// token of an unclaimed invitation never left the inviting device). One space, or all of them.
// Answers the notes of the spaces that lost a device, sent already.
std::vector<std::string> dropExpiredInvitations(pg::Connection& c, const std::string* veluneId, Millis now) {
  std::vector<std::string> notes;
  auto told = [&](const Rows& gone) {
    for (int i = 0; i < gone.size(); ++i) {
      std::string note = deviceNote(gone.text(i, 0));
      if (std::find(notes.begin(), notes.end(), note) != notes.end()) continue;
      notify(c, note);
      notes.push_back(std::move(note));
    }
  };
  if (veluneId) {
    told(
        c.query("DELETE FROM devices d WHERE d.velune_id = $1 AND d.last_seen_at IS NULL AND d.revoked_at IS NULL AND "
                "EXISTS (SELECT 1 FROM invitations i WHERE i.velune_id = $1 AND i.pending_device_id = d.device_id "
                "AND i.expires_at <= $2) RETURNING d.velune_id",
                Params().text(*veluneId).integer(now)));
    c.query("DELETE FROM invitations WHERE velune_id = $1 AND expires_at <= $2", Params().text(*veluneId).integer(now));
    return notes;
  }
  told(
      c.query("DELETE FROM devices d WHERE d.last_seen_at IS NULL AND d.revoked_at IS NULL AND EXISTS ("
              "SELECT 1 FROM invitations i WHERE i.velune_id = d.velune_id AND i.pending_device_id = d.device_id "
              "AND i.expires_at <= $1) RETURNING d.velune_id",
              Params().integer(now)));
  c.query("DELETE FROM invitations WHERE expires_at <= $1", Params().integer(now));
  return notes;
}

}  // namespace

Result<std::unique_ptr<PgStore>> PgStore::open(const std::string& url, unsigned connections, Quotas quotas) {
  try {
    std::unique_ptr<PgStore> store(new PgStore(std::make_unique<pg::Pool>(url, connections), quotas));
    store->migrate();
    return Result<std::unique_ptr<PgStore>>::ok(std::move(store));
  } catch (const pg::DbError& e) {
    return Result<std::unique_ptr<PgStore>>::fail(std::string("Impossible d'ouvrir la base PostgreSQL : ") + e.what());
  }
}

void PgStore::migrate() {
  auto c = pool_->acquire();
  Transaction tx(*c);
  // Two processes starting together: the second waits here and then finds the schema made.
  c->exec(kSchemaLock);
  c->exec("CREATE TABLE IF NOT EXISTS velune_schema (version integer NOT NULL)");
  std::int64_t version = number(*c, "SELECT max(version) FROM velune_schema", Params());
  if (version > kSchemaVersion) throw pg::DbError("schéma plus récent que ce relais");
  if (version < 1) c->exec(kSchema);
  if (version < 2) c->exec(kKeyEpochs);
  if (version < kSchemaVersion) {
    c->exec("DELETE FROM velune_schema");
    c->query("INSERT INTO velune_schema(version) VALUES ($1)", Params().integer(kSchemaVersion));
  }
  tx.commit();
}

void PgStore::told(const std::string& note) {
  if (auto parsed = parseNote(note)) cache_.heard(*parsed);
}

PgStore::StartLock::StartLock(pg::Lease lease) : lease_(std::move(lease)) { lease_->exec(kStartLock); }

PgStore::StartLock::~StartLock() {
  try {
    lease_->exec(kStartUnlock);
  } catch (const pg::DbError&) {
    // The connection is gone, and the server released the lock with it.
  }
}

std::unique_ptr<PgStore::StartLock> PgStore::lockStart() {
  try {
    return std::make_unique<StartLock>(pool_->acquire());
  } catch (const pg::DbError& e) {
    std::fprintf(stderr, "velune-relay: stockage (lockStart) : %s\n", e.what());
    return nullptr;
  }
}

void PgStore::writeVariant(pg::Connection& c, const std::string& veluneId, const std::string& mediaId,
                           const std::string& variant, std::string_view bytes, Millis updatedAt) {
  c.query("INSERT INTO media(velune_id, media_id, variant, size, updated_at) VALUES ($1, $2, $3, $4, $5)",
          Params()
              .text(veluneId)
              .text(mediaId)
              .text(variant)
              .integer(static_cast<std::int64_t>(bytes.size()))
              .integer(updatedAt));
  for (std::int64_t n = 0; !bytes.empty(); ++n) {
    std::string_view chunk = bytes.substr(0, kChunkBytes);
    bytes.remove_prefix(chunk.size());
    c.query("INSERT INTO media_chunks(velune_id, media_id, variant, n, bytes) VALUES ($1, $2, $3, $4, $5)",
            Params().text(veluneId).text(mediaId).text(variant).integer(n).bytes(chunk));
  }
}

Outcome<bool> PgStore::addSecret(const std::string& secretHash, Millis now) {
  return guarded("addSecret", [&]() -> Outcome<bool> {
    auto c = pool_->acquire();
    auto r = c->query("INSERT INTO bootstrap_secrets(secret_hash, created_at) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                      Params().text(secretHash).integer(now));
    return r.affected() == 1;
  });
}

Outcome<bool> PgStore::hasSecrets() {
  return guarded("hasSecrets", [&]() -> Outcome<bool> {
    auto c = pool_->acquire();
    return !c->query("SELECT 1 FROM bootstrap_secrets LIMIT 1").empty();
  });
}

Outcome<Done> PgStore::bootstrap(const BootstrapRequest& r, Millis now) {
  return guarded("bootstrap", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    // Found by the SHA-256 of the secret, and locked: of two bootstraps with one secret, the second
    // waits for the first and then sees the secret used.
    auto secret = c->query("SELECT used_by FROM bootstrap_secrets WHERE secret_hash = $1 FOR UPDATE",
                           Params().text(r.secretHash));
    if (secret.empty()) return Refusal::SecretUnknown;
    if (!secret.isNull(0, 0)) {
      if (secret.text(0, 0) != r.veluneId) return Refusal::SecretUsed;
      // The page may retry a bootstrap whose answer it lost: the same device and token succeed again.
      auto q = c->query("SELECT token_hash FROM devices WHERE velune_id = $1 AND device_id = $2 AND revoked_at IS NULL",
                        Params().text(r.veluneId).text(r.deviceId));
      if (!q.empty() && constantTimeEqual(q.text(0, 0), r.tokenHash)) return Done{};
      return Refusal::SpaceExists;
    }
    // Two secrets racing for one new space: the primary key lets one insert through.
    auto space = c->query("INSERT INTO spaces(velune_id, created_at) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                          Params().text(r.veluneId).integer(now));
    if (space.affected() != 1) return Refusal::SpaceExists;
    auto device = c->query(
        "INSERT INTO devices(velune_id, device_id, member_id, role, device_label, token_hash, created_at, joined_at) "
        "VALUES ($1, $2, 'tavrin', 'owner', $3, $4, $5, $5) ON CONFLICT DO NOTHING",
        Params().text(r.veluneId).text(r.deviceId).bytes(r.deviceLabel).text(r.tokenHash).integer(now));
    if (device.affected() != 1) return Refusal::TokenExists;
    c->query("UPDATE bootstrap_secrets SET used_by = $1, used_at = $2 WHERE secret_hash = $3",
             Params().text(r.veluneId).integer(now).text(r.secretHash));
    tx.commit();
    return Done{};
  });
}

Outcome<Device> PgStore::deviceByToken(const std::string& tokenHash) {
  if (auto known = cache_.device(tokenHash)) return std::move(*known);
  return guarded("deviceByToken", [&]() -> Outcome<Device> {
    auto ticket = cache_.deviceTicket();
    auto c = pool_->acquire();
    static const std::string sql = std::string("SELECT ") + kDeviceColumns + " FROM devices WHERE token_hash = $1";
    auto r = c->query(sql.c_str(), Params().text(tokenHash));
    if (r.empty()) return Refusal::TokenUnknown;
    Device device = readDevice(r, 0);
    if (ticket) cache_.remember(*ticket, tokenHash, device);
    return device;
  });
}

Outcome<Done> PgStore::markSeen(const Device& device, const std::string& lastSeenAt) {
  // After the first sight, only the displayed time moves: it goes to the database in the background.
  if (!device.lastSeenAt.empty()) {
    seen_->note(device.veluneId, device.deviceId, lastSeenAt);
    cache_.seen(device.tokenHash, lastSeenAt);
    return Done{};
  }
  return guarded("markSeen", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    c->query("UPDATE devices SET last_seen_at = $1 WHERE velune_id = $2 AND device_id = $3",
             Params().text(lastSeenAt).text(device.veluneId).text(device.deviceId));
    cache_.seen(device.tokenHash, lastSeenAt);
    return Done{};
  });
}

Outcome<Done> PgStore::createInvitation(const Device& inviter, const InvitationRequest& r, Millis now) {
  return guarded("createInvitation", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    if (!stillActive(*c, inviter)) return Refusal::DeviceRevoked;
    const std::string& veluneId = inviter.veluneId;
    auto notes = dropExpiredInvitations(*c, &veluneId, now);
    if (number(*c, "SELECT count(*) FROM devices WHERE velune_id = $1 AND revoked_at IS NULL",
               Params().text(veluneId)) >= quotas_.devices)
      return Refusal::QuotaDevices;
    if (number(*c, "SELECT count(*) FROM invitations WHERE velune_id = $1", Params().text(veluneId)) >=
        quotas_.invitations)
      return Refusal::QuotaInvitations;
    if (storedSnapshotBytes(*c, veluneId) + static_cast<std::int64_t>(r.envelope.size()) > quotas_.snapshotBytes)
      return Refusal::QuotaSnapshots;
    if (!c->query("SELECT 1 FROM invitations WHERE code_hash = $1", Params().text(r.codeHash)).empty())
      return Refusal::CodeExists;
    if (!c->query("SELECT 1 FROM devices WHERE velune_id = $1 AND device_id = $2",
                  Params().text(veluneId).text(r.pendingDeviceId))
             .empty())
      return Refusal::DeviceExists;
    if (!c->query("SELECT 1 FROM devices WHERE token_hash = $1", Params().text(r.tokenHash)).empty())
      return Refusal::TokenExists;
    // The checks above ran under the space's lock; another space may still race for the same token
    // or code, which the unique keys settle.
    auto device = c->query(
        "INSERT INTO devices(velune_id, device_id, member_id, role, device_label, token_hash, created_at, "
        "invited_by) VALUES ($1, $2, $3, $4, ''::bytea, $5, $6, $7) ON CONFLICT DO NOTHING",
        Params()
            .text(veluneId)
            .text(r.pendingDeviceId)
            .text(r.targetProfile)
            .text(r.role)
            .text(r.tokenHash)
            .integer(now)
            .text(inviter.deviceId));
    if (device.affected() != 1) return Refusal::TokenExists;
    auto invitation = c->query(
        "INSERT INTO invitations(code_hash, velune_id, pending_device_id, created_by, created_at, expires_at, "
        "envelope, size) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING",
        Params()
            .text(r.codeHash)
            .text(veluneId)
            .text(r.pendingDeviceId)
            .text(inviter.deviceId)
            .integer(now)
            .integer(r.expiresAt)
            .text(r.envelope)
            .integer(static_cast<std::int64_t>(r.envelope.size())));
    if (invitation.affected() != 1) return Refusal::CodeExists;
    tx.commit();
    for (const auto& note : notes) told(note);
    return Done{};
  });
}

Outcome<std::string> PgStore::claimInvitation(const std::string& codeHash, Millis now) {
  return guarded("claimInvitation", [&]() -> Outcome<std::string> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    auto space = c->query("SELECT velune_id FROM invitations WHERE code_hash = $1", Params().text(codeHash));
    if (space.empty()) return Refusal::InvitationUnknown;
    // The space first, as every write takes it, then the invitation's row: of concurrent claims on
    // any process, the first deletes it and the others find nothing.
    std::string veluneId = space.text(0, 0);
    lockSpace(*c, veluneId);
    auto inv =
        c->query("SELECT pending_device_id, expires_at, envelope FROM invitations WHERE code_hash = $1 FOR UPDATE",
                 Params().text(codeHash));
    if (inv.empty()) return Refusal::InvitationUnknown;
    std::string deviceId = inv.text(0, 0);
    if (now >= inv.integer(0, 1)) {
      // Told once; the sweep would have taken it within the minute anyway.
      auto notes = dropExpiredInvitations(*c, &veluneId, now);
      tx.commit();
      for (const auto& note : notes) told(note);
      return Refusal::InvitationExpired;
    }
    std::string envelope = inv.text(0, 2);
    if (c->query("SELECT 1 FROM devices WHERE velune_id = $1 AND device_id = $2 AND revoked_at IS NULL",
                 Params().text(veluneId).text(deviceId))
            .empty())
      return Refusal::InvitationCancelled;
    // The envelope wraps the space's key under the code: once delivered it has no reason to stay.
    c->query("DELETE FROM invitations WHERE code_hash = $1", Params().text(codeHash));
    c->query("UPDATE devices SET joined_at = $1 WHERE velune_id = $2 AND device_id = $3",
             Params().integer(now).text(veluneId).text(deviceId));
    notify(*c, deviceNote(veluneId));
    tx.commit();
    told(deviceNote(veluneId));
    return envelope;
  });
}

Outcome<std::int64_t> PgStore::pushSnapshot(const Device& device, const std::string& envelope, Millis now,
                                            std::int64_t keyEpoch) {
  return guarded("pushSnapshot", [&]() -> Outcome<std::int64_t> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    if (!lockSpace(*c, device.veluneId)) return Refusal::DeviceRevoked;
    // Read after the lock, so a revocation or a new key epoch committed meanwhile is seen. The device's
    // older snapshot goes away with this push, so only the others count against the quota.
    auto state = c->query(
        "SELECT EXISTS (SELECT 1 FROM devices WHERE velune_id = $1 AND device_id = $2 AND revoked_at IS NULL), "
        "((SELECT COALESCE(sum(size), 0) FROM snapshots WHERE velune_id = $1 AND device_id <> $2) + "
        "(SELECT COALESCE(sum(size), 0) FROM invitations WHERE velune_id = $1))::bigint, "
        "(SELECT key_epoch FROM spaces WHERE velune_id = $1)::bigint",
        Params().text(device.veluneId).text(device.deviceId));
    if (!state.boolean(0, 0)) return Refusal::DeviceRevoked;
    if (auto current = state.integer(0, 2); keyEpoch != current)
      return keyEpoch < current ? Refusal::KeyEpochOld : Refusal::KeyEpochUnknown;
    if (state.integer(0, 1) + static_cast<std::int64_t>(envelope.size()) > quotas_.snapshotBytes)
      return Refusal::QuotaSnapshots;
    // seq is the push time in milliseconds, or one above the space's last seq when the clock lags
    // behind it. Taken under the space's lock, which holds until commit: no later seq of this space
    // can become visible before this one. Each snapshot is whole, so the newest one of a device takes
    // the place of its older one. The note goes out in the same statement.
    const std::string noteHead = "p " + spaceKey(device.veluneId) + " ";
    const std::string noteTail = " " + deviceKey(device.veluneId, device.deviceId);
    auto stored = c->query(
        "WITH s AS (UPDATE spaces SET last_seq = GREATEST($1::bigint, last_seq + 1) WHERE velune_id = $2::text "
        "RETURNING last_seq), "
        "w AS (INSERT INTO snapshots(velune_id, seq, device_id, member_id, envelope, size, created_at, key_epoch) "
        "SELECT $2::text, last_seq, $3::text, $4::text, $5::text, $6::bigint, $1::bigint, $10::bigint FROM s "
        "ON CONFLICT (velune_id, device_id) DO UPDATE SET "
        "seq = EXCLUDED.seq, member_id = EXCLUDED.member_id, envelope = EXCLUDED.envelope, size = EXCLUDED.size, "
        "created_at = EXCLUDED.created_at, key_epoch = EXCLUDED.key_epoch RETURNING seq) "
        "SELECT seq, pg_notify($7::text, $8::text || seq::text || $9::text) FROM w",
        Params()
            .integer(now)
            .text(device.veluneId)
            .text(device.deviceId)
            .text(device.memberId)
            .text(envelope)
            .integer(static_cast<std::int64_t>(envelope.size()))
            .text(kPushChannel)
            .text(noteHead)
            .text(noteTail)
            .integer(keyEpoch));
    std::int64_t seq = stored.integer(0, 0);
    tx.commit();
    told(noteHead + std::to_string(seq) + noteTail);
    return seq;
  });
}

std::optional<std::int64_t> PgStore::readLatest(pg::Connection& c, const std::string& veluneId,
                                                const std::string& deviceId) {
  auto ticket = cache_.spaceTicket(veluneId);
  if (!ticket) return std::nullopt;
  try {
    auto r = c.query("SELECT device_id, seq FROM snapshots WHERE velune_id = $1", Params().text(veluneId));
    PgCache::Seqs seqs;
    std::int64_t latest = 0;
    for (int i = 0; i < r.size(); ++i) {
      seqs.emplace_back(deviceKey(veluneId, r.text(i, 0)), r.integer(i, 1));
      if (r.bytes(i, 0) != deviceId) latest = std::max(latest, r.integer(i, 1));
    }
    cache_.filled(*ticket, veluneId, seqs);
    return latest;
  } catch (...) {
    cache_.abandon(*ticket, veluneId);
    throw;
  }
}

Outcome<Store::Page> PgStore::pullSnapshots(const std::string& veluneId, std::int64_t since, std::size_t maxBytes) {
  // Nothing above the cursor, as far as every note heard says: no round trip.
  auto known = cache_.latest(veluneId);
  if (known && *known <= since) return Page{};
  return guarded("pullSnapshots", [&]() -> Outcome<Page> {
    auto c = pool_->acquire();
    if (!known)
      if (auto latest = readLatest(*c, veluneId, {}); latest && *latest <= since) return Page{};
    // Rows in seq order while their envelopes fit in the budget, always the first; envelopes of the rows
    // left out are never read. Binary rows: each envelope comes as the bytes stored.
    auto rows = c->query(
        "WITH r AS (SELECT seq, row_number() OVER w AS k, (sum(size) OVER w)::bigint AS running, "
        "count(*) OVER () AS total FROM snapshots WHERE velune_id = $1 AND seq > $2 WINDOW w AS (ORDER BY seq)) "
        "SELECT s.seq, s.device_id, s.member_id, s.envelope, s.key_epoch, r.total FROM r JOIN snapshots s "
        "ON s.velune_id = $1 AND s.seq = r.seq WHERE r.k = 1 OR r.running <= $3 ORDER BY s.seq",
        Params().text(veluneId).integer(since).integer(static_cast<std::int64_t>(maxBytes)));
    Page page;
    page.rows.reserve(static_cast<std::size_t>(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
      page.rows.push_back(
          Snapshot{rows.integer(i, 0), rows.text(i, 1), rows.text(i, 2), rows.text(i, 3), rows.integer(i, 4)});
    page.more = !rows.empty() && rows.integer(0, 5) > rows.size();
    return page;
  });
}

Outcome<std::int64_t> PgStore::latestSeqOfOthers(const std::string& veluneId, const std::string& deviceId) {
  if (auto known = cache_.latest(veluneId, deviceKey(veluneId, deviceId))) return *known;
  return guarded("latestSeqOfOthers", [&]() -> Outcome<std::int64_t> {
    auto c = pool_->acquire();
    if (auto latest = readLatest(*c, veluneId, deviceId)) return *latest;
    return number(*c, "SELECT COALESCE(max(seq), 0)::bigint FROM snapshots WHERE velune_id = $1 AND device_id <> $2",
                  Params().text(veluneId).text(deviceId));
  });
}

Outcome<std::vector<Device>> PgStore::listDevices(const std::string& veluneId) {
  // The list shows this process's latest sightings too.
  seen_->flush();
  return guarded("listDevices", [&]() -> Outcome<std::vector<Device>> {
    auto c = pool_->acquire();
    static const std::string sql =
        std::string("SELECT ") + kDeviceColumns +
        ", (SELECT min(i.expires_at) FROM invitations i WHERE i.velune_id = d.velune_id "
        "AND i.pending_device_id = d.device_id) FROM devices d WHERE velune_id = $1 ORDER BY created_at, position";
    auto r = c->query(sql.c_str(), Params().text(veluneId));
    std::vector<Device> rows;
    for (int i = 0; i < r.size(); ++i) {
      rows.push_back(readDevice(r, i));
      rows.back().invitationExpiresAt = r.isNull(i, 10) ? 0 : r.integer(i, 10);
    }
    return rows;
  });
}

Outcome<Done> PgStore::revokeDevices(const Device& caller, const std::vector<std::string>& deviceIds, Millis now,
                                     const KeyRotation* rotation) {
  return guarded("revokeDevices", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    const std::string& veluneId = caller.veluneId;
    for (const auto& id : deviceIds)
      if (c->query("SELECT 1 FROM devices WHERE velune_id = $1 AND device_id = $2", Params().text(veluneId).text(id))
              .empty())
        return Refusal::DeviceUnknown;
    // What a revoked device set up and nobody has used yet cannot outlive it: a stolen device could
    // otherwise invite a device of its own just before being revoked.
    std::vector<std::string> targets = deviceIds;
    for (const auto& id : deviceIds) {
      auto planted = c->query(
          "SELECT device_id FROM devices WHERE velune_id = $1 AND invited_by = $2 AND revoked_at IS NULL "
          "AND last_seen_at IS NULL",
          Params().text(veluneId).text(id));
      for (int i = 0; i < planted.size(); ++i) targets.push_back(planted.text(i, 0));
    }
    for (const auto& id : targets) {
      Params p;
      p.text(veluneId).text(id);
      c->query("UPDATE devices SET revoked_at = COALESCE(revoked_at, $3) WHERE velune_id = $1 AND device_id = $2",
               Params().text(veluneId).text(id).integer(now));
      // Gone from every later pull and from the space's quota.
      c->query("DELETE FROM snapshots WHERE velune_id = $1 AND device_id = $2", p);
      c->query("DELETE FROM invitations WHERE velune_id = $1 AND (created_by = $2 OR pending_device_id = $2)", p);
    }
    // A device whose token never served is forgotten: no history to show, and no row left behind by
    // an invite-then-revoke loop.
    c->query(
        "DELETE FROM devices WHERE velune_id = $1 AND revoked_at IS NOT NULL AND invited_by IS NOT NULL "
        "AND last_seen_at IS NULL",
        Params().text(veluneId));
    if (number(*c,
               "SELECT count(*) FROM devices WHERE velune_id = $1 AND role = 'owner' AND revoked_at IS NULL "
               "AND (invited_by IS NULL OR last_seen_at IS NOT NULL)",
               Params().text(veluneId)) == 0)
      return Refusal::LastOwner;
    if (rotation)
      if (auto refused = rotateKey(*c, veluneId, *rotation, quotas_.snapshotBytes, now)) return *refused;
    notify(*c, revocationNote(veluneId));
    tx.commit();
    told(revocationNote(veluneId));
    return Done{};
  });
}

Outcome<KeyState> PgStore::keyState(const Device& device) {
  return guarded("keyState", [&]() -> Outcome<KeyState> {
    auto c = pool_->acquire();
    auto r = c->query(
        "SELECT s.key_epoch, k.epoch, k.bundle FROM spaces s LEFT JOIN key_bundles k ON k.velune_id = s.velune_id "
        "AND k.device_id = $2 WHERE s.velune_id = $1",
        Params().text(device.veluneId).text(device.deviceId));
    KeyState state;
    if (r.empty()) return state;
    state.epoch = r.integer(0, 0);
    if (!r.isNull(0, 1)) {
      state.bundleEpoch = r.integer(0, 1);
      state.bundle = r.text(0, 2);
    }
    return state;
  });
}

Outcome<Done> PgStore::labelDevice(const Device& caller, const std::string& deviceId, const std::string& label) {
  return guarded("labelDevice", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    auto renamed = c->query("UPDATE devices SET device_label = $1 WHERE velune_id = $2 AND device_id = $3",
                            Params().bytes(label).text(caller.veluneId).text(deviceId));
    if (renamed.affected() == 0) return Refusal::DeviceUnknown;
    notify(*c, deviceNote(caller.veluneId));
    tx.commit();
    told(deviceNote(caller.veluneId));
    return Done{};
  });
}

Outcome<Done> PgStore::putMedia(const Device& caller, const std::string& mediaId, const std::string& variant,
                                const std::string& bytes, Millis now) {
  return guarded("putMedia", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    const std::string& veluneId = caller.veluneId;
    // The variant replaced by this one does not count.
    std::int64_t stored = number(*c,
                                 "SELECT sum(size)::bigint FROM media WHERE velune_id = $1 AND NOT "
                                 "(media_id = $2 AND variant = $3)",
                                 Params().text(veluneId).text(mediaId).text(variant));
    if (stored + static_cast<std::int64_t>(bytes.size()) > quotas_.mediaBytes) return Refusal::QuotaMedia;
    c->query("DELETE FROM media WHERE velune_id = $1 AND media_id = $2 AND variant = $3",
             Params().text(veluneId).text(mediaId).text(variant));
    writeVariant(*c, veluneId, mediaId, variant, bytes, now);
    tx.commit();
    return Done{};
  });
}

Outcome<std::string> PgStore::getMedia(const std::string& veluneId, const std::string& mediaId,
                                       const std::string& variant) {
  return guarded("getMedia", [&]() -> Outcome<std::string> {
    auto c = pool_->acquire();
    // One transaction, so the size and the chunks are of the same version of the variant.
    Transaction tx(*c);
    auto head = c->query("SELECT size FROM media WHERE velune_id = $1 AND media_id = $2 AND variant = $3",
                         Params().text(veluneId).text(mediaId).text(variant));
    if (head.empty()) return Refusal::MediaAbsent;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(head.integer(0, 0)));
    // Chunk by chunk into the one buffer the answer is sent from.
    c->each("SELECT bytes FROM media_chunks WHERE velune_id = $1 AND media_id = $2 AND variant = $3 ORDER BY n",
            Params().text(veluneId).text(mediaId).text(variant), [&](const Rows& row) { bytes += row.bytes(0, 0); });
    tx.commit();
    return bytes;
  });
}

Outcome<Done> PgStore::deleteMedia(const Device& caller, const std::string& mediaId) {
  return guarded("deleteMedia", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    c->query("DELETE FROM media WHERE velune_id = $1 AND media_id = $2", Params().text(caller.veluneId).text(mediaId));
    tx.commit();
    return Done{};
  });
}

Outcome<Done> PgStore::sweep(Millis now) {
  return guarded("sweep", [&]() -> Outcome<Done> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    auto notes = dropExpiredInvitations(*c, nullptr, now);
    c->query("DELETE FROM devices WHERE revoked_at IS NOT NULL AND revoked_at <= $1",
             Params().integer(now - kRevokedKept));
    tx.commit();
    for (const auto& note : notes) told(note);
    return Done{};
  });
}

Outcome<std::string> PgStore::integrityCheck() {
  return guarded("integrityCheck", [&]() -> Outcome<std::string> {
    auto c = pool_->acquire();
    Transaction tx(*c);
    c->exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    struct Check {
      const char* sql;
      const char* problem;
    };
    const Check checks[] = {
        {"SELECT count(*) FROM media m WHERE m.size <> COALESCE((SELECT sum(length(k.bytes)) FROM media_chunks k "
         "WHERE k.velune_id = m.velune_id AND k.media_id = m.media_id AND k.variant = m.variant), 0)",
         "photos dont les morceaux ne font pas la taille"},
        {"SELECT count(*) FROM snapshots WHERE size <> octet_length(envelope)", "snapshots de taille erronée"},
        {"SELECT count(*) FROM snapshots s JOIN spaces p USING (velune_id) WHERE s.seq > p.last_seq",
         "snapshots au-dessus du compteur de leur Velune"},
        {"SELECT count(*) FROM bootstrap_secrets b WHERE b.used_by IS NOT NULL AND NOT EXISTS "
         "(SELECT 1 FROM spaces s WHERE s.velune_id = b.used_by)",
         "secrets liés à un Velune absent"},
    };
    std::string verdict;
    for (const auto& check : checks) {
      std::int64_t bad = number(*c, check.sql, Params());
      if (bad == 0) continue;
      if (!verdict.empty()) verdict += '\n';
      verdict += std::to_string(bad) + " " + check.problem;
    }
    tx.commit();
    return verdict.empty() ? std::string("ok") : verdict;
  });
}

}  // namespace velune::relay
