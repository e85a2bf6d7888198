#include "store/sqlite_store.hpp"

#include <cstdio>

#include "crypto.hpp"
#include "ops/counters.hpp"

namespace velune::relay {
namespace {

using sqlite::Transaction;

constexpr int kSchemaVersion = 5;

// Times are milliseconds since the epoch except last_seen_at, kept as the ISO text it is answered as.
constexpr const char* kSchema = R"sql(
CREATE TABLE bootstrap_secrets (
  secret_hash TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  used_by TEXT,
  used_at INTEGER
);
CREATE TABLE spaces (
  velune_id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
CREATE TABLE devices (
  velune_id TEXT NOT NULL REFERENCES spaces(velune_id),
  device_id TEXT NOT NULL,
  member_id TEXT NOT NULL,
  role TEXT NOT NULL,
  device_label TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  last_seen_at TEXT,
  revoked_at INTEGER,
  PRIMARY KEY (velune_id, device_id)
);
CREATE TABLE invitations (
  code_hash TEXT PRIMARY KEY,
  velune_id TEXT NOT NULL REFERENCES spaces(velune_id),
  pending_device_id TEXT NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  envelope TEXT,
  claimed_at INTEGER
);
CREATE INDEX invitations_by_expiry ON invitations(expires_at);
CREATE TABLE snapshots (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  velune_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  member_id TEXT NOT NULL,
  envelope TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX snapshots_by_space ON snapshots(velune_id, seq);
CREATE INDEX snapshots_by_device ON snapshots(velune_id, device_id, seq);
CREATE TABLE media (
  velune_id TEXT NOT NULL,
  media_id TEXT NOT NULL,
  variant TEXT NOT NULL,
  bytes BLOB NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (velune_id, media_id, variant)
);
)sql";

// Version 2: the byte size of every snapshot and photo variant, so quotas and pull pages add sizes
// up without reading the stored texts and blobs.
constexpr const char* kSizes = R"sql(
ALTER TABLE snapshots ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
UPDATE snapshots SET size = LENGTH(CAST(envelope AS BLOB));
ALTER TABLE media ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
UPDATE media SET size = LENGTH(bytes);
)sql";

// Version 3: who invited each device and when it joined; invitation rows live only until claimed,
// expired or cancelled, and their envelope bytes count; a revoked device keeps no snapshot.
constexpr const char* kInvitedBy = R"sql(
ALTER TABLE devices ADD COLUMN invited_by TEXT;
ALTER TABLE devices ADD COLUMN joined_at INTEGER;
UPDATE devices SET invited_by = (SELECT i.created_by FROM invitations i
  WHERE i.velune_id = devices.velune_id AND i.pending_device_id = devices.device_id);
UPDATE devices SET joined_at = (SELECT i.claimed_at FROM invitations i
  WHERE i.velune_id = devices.velune_id AND i.pending_device_id = devices.device_id);
UPDATE devices SET joined_at = created_at WHERE joined_at IS NULL AND NOT EXISTS (SELECT 1 FROM invitations i
  WHERE i.velune_id = devices.velune_id AND i.pending_device_id = devices.device_id);
DELETE FROM invitations WHERE claimed_at IS NOT NULL OR envelope IS NULL;
ALTER TABLE invitations ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
UPDATE invitations SET size = LENGTH(CAST(envelope AS BLOB));
CREATE INDEX invitations_by_pending ON invitations(velune_id, pending_device_id);
CREATE INDEX invitations_by_creator ON invitations(velune_id, created_by);
CREATE INDEX devices_by_inviter ON devices(velune_id, invited_by);
DELETE FROM snapshots WHERE EXISTS (SELECT 1 FROM devices d WHERE d.velune_id = snapshots.velune_id
  AND d.device_id = snapshots.device_id AND d.revoked_at IS NOT NULL);
)sql";

// Version 4: seq counts per space, like on PostgreSQL: one counter for every space let a couple's
// cursor jump with other couples' pushes. Each space goes on from its own highest seq, which every
// cursor of its devices is at or below.
constexpr const char* kSeqPerSpace = R"sql(
ALTER TABLE spaces ADD COLUMN last_seq INTEGER NOT NULL DEFAULT 0;
UPDATE spaces SET last_seq = COALESCE((SELECT MAX(seq) FROM snapshots s WHERE s.velune_id = spaces.velune_id), 0);
CREATE TABLE snapshots_v4 (
  velune_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  member_id TEXT NOT NULL,
  envelope TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  size INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (velune_id, seq)
) WITHOUT ROWID;
INSERT INTO snapshots_v4(velune_id, seq, device_id, member_id, envelope, created_at, size)
  SELECT velune_id, seq, device_id, member_id, envelope, created_at, size FROM snapshots;
DROP TABLE snapshots;
ALTER TABLE snapshots_v4 RENAME TO snapshots;
CREATE INDEX snapshots_by_device ON snapshots(velune_id, device_id, seq);
)sql";

// Version 5: key epochs. The space's current epoch, the epoch each snapshot is sealed under (0, the
// space's first key, for everything stored before), and the newest key bundle left for each device.
constexpr const char* kKeyEpochs = R"sql(
ALTER TABLE spaces ADD COLUMN key_epoch INTEGER NOT NULL DEFAULT 0;
ALTER TABLE snapshots ADD COLUMN key_epoch INTEGER NOT NULL DEFAULT 0;
CREATE TABLE key_bundles (
  velune_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  epoch INTEGER NOT NULL,
  bundle TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (velune_id, device_id)
) WITHOUT ROWID;
)sql";

// Storage failures are logged here, the one place that sees SQLite's message; callers only learn
// that the call failed.
template <class F>
auto guarded(const char* what, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const sqlite::DbError& e) {
    ++relayCounters().storeErrors;
    std::fprintf(stderr, "velune-relay: stockage (%s) : %s\n", what, e.what());
    return Refusal::StorageFailed;
  }
}

Device readDevice(const sqlite::Query& q) {
  Device d;
  d.veluneId = q.text(0);
  d.deviceId = q.text(1);
  d.memberId = q.text(2);
  d.role = q.text(3);
  d.label = q.text(4);
  d.tokenHash = q.text(5);
  d.lastSeenAt = q.isNull(6) ? std::string() : q.text(6);
  d.revoked = !q.isNull(7);
  d.invitedBy = q.isNull(8) ? std::string() : q.text(8);
  d.joinedAt = q.isNull(9) ? 0 : q.integer(9);
  return d;
}

constexpr const char* kDeviceColumns =
    "velune_id, device_id, member_id, role, device_label, token_hash, last_seen_at, revoked_at, invited_by, joined_at";

bool exists(sqlite::Connection& c, const char* sql, std::string_view a) {
  auto q = c.query(sql);
  q.bind(1, a);
  return q.next();
}

bool exists(sqlite::Connection& c, const char* sql, std::string_view a, std::string_view b) {
  auto q = c.query(sql);
  q.bind(1, a).bind(2, b);
  return q.next();
}

// Inside the caller's write transaction: a device revoked since its request was authenticated
// writes nothing.
bool stillActive(sqlite::Connection& c, const Device& d) {
  return exists(c, "SELECT 1 FROM devices WHERE velune_id = ? AND device_id = ? AND revoked_at IS NULL", d.veluneId,
                d.deviceId);
}

std::int64_t count(sqlite::Connection& c, const char* sql, std::string_view a, std::string_view b = {},
                   std::string_view d = {}) {
  auto q = c.query(sql);
  q.bind(1, a);
  if (!b.empty()) q.bind(2, b);
  if (!d.empty()) q.bind(3, d);
  return q.next() && !q.isNull(0) ? q.integer(0) : 0;
}

// Bytes a space holds against its snapshot quota: the newest snapshot of each device, every
// invitation envelope and every key bundle kept.
std::int64_t storedSnapshotBytes(sqlite::Connection& c, std::string_view veluneId) {
  return count(c, "SELECT SUM(size) FROM snapshots WHERE velune_id = ?", veluneId) +
         count(c, "SELECT SUM(size) FROM invitations WHERE velune_id = ?", veluneId) +
         count(c, "SELECT SUM(size) FROM key_bundles WHERE velune_id = ?", veluneId);
}

std::int64_t spaceEpoch(sqlite::Connection& c, std::string_view veluneId) {
  return count(c, "SELECT key_epoch FROM spaces WHERE velune_id = ?", veluneId);
}

// Inside the revocation's transaction, once the revoked devices are marked: the next epoch and its
// bundles, each for a device still active.
std::optional<Refusal> rotateKey(sqlite::Connection& c, const std::string& veluneId, const KeyRotation& r,
                                 std::int64_t quota, Millis now) {
  if (r.epoch != spaceEpoch(c, veluneId) + 1) return Refusal::KeyEpochStale;
  c.query(
       "DELETE FROM key_bundles WHERE velune_id = ? AND device_id IN (SELECT device_id FROM devices "
       "WHERE velune_id = ? AND revoked_at IS NOT NULL)")
      .bind(1, veluneId)
      .bind(2, veluneId)
      .run();
  for (const auto& b : r.bundles) {
    if (!exists(c, "SELECT 1 FROM devices WHERE velune_id = ? AND device_id = ? AND revoked_at IS NULL", veluneId,
                b.deviceId))
      return Refusal::DeviceUnknown;
    c.query("DELETE FROM key_bundles WHERE velune_id = ? AND device_id = ?")
        .bind(1, veluneId)
        .bind(2, b.deviceId)
        .run();
    c.query("INSERT INTO key_bundles(velune_id, device_id, epoch, bundle, size, created_at) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, veluneId)
        .bind(2, b.deviceId)
        .bind(3, r.epoch)
        .bind(4, b.bundle)
        .bind(5, static_cast<std::int64_t>(b.bundle.size()))
        .bind(6, now)
        .run();
  }
  if (storedSnapshotBytes(c, veluneId) > quota) return Refusal::QuotaSnapshots;
  c.query("UPDATE spaces SET key_epoch = ? WHERE velune_id = ?").bind(1, r.epoch).bind(2, veluneId).run();
  return std::nullopt;
}

// Inside the caller's write transaction: invitations past their expiry go, with their pending devices
// (the token of an unclaimed invitation never left the inviting device). One space, or all of them.
void dropExpiredInvitations(sqlite::Connection& c, std::optional<std::string_view> veluneId, Millis now) {
  if (veluneId) {
    c.query(
         "DELETE FROM devices WHERE velune_id = ?1 AND last_seen_at IS NULL AND revoked_at IS NULL AND EXISTS ("
         "SELECT 1 FROM invitations i WHERE i.velune_id = ?1 AND i.pending_device_id = devices.device_id "
         "AND i.expires_at <= ?2)")
        .bind(1, *veluneId)
        .bind(2, now)
        .run();
    c.query("DELETE FROM invitations WHERE velune_id = ? AND expires_at <= ?").bind(1, *veluneId).bind(2, now).run();
    return;
  }
  c.query(
       "DELETE FROM devices WHERE last_seen_at IS NULL AND revoked_at IS NULL AND EXISTS ("
       "SELECT 1 FROM invitations i WHERE i.velune_id = devices.velune_id AND "
       "i.pending_device_id = devices.device_id AND i.expires_at <= ?)")
      .bind(1, now)
      .run();
  c.query("DELETE FROM invitations WHERE expires_at <= ?").bind(1, now).run();
}

}  // namespace

Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::string& file, unsigned connections, Quotas quotas) {
  try {
    std::unique_ptr<SqliteStore> store(new SqliteStore(std::make_unique<sqlite::Database>(file, connections), quotas));
    store->migrate();
    return Result<std::unique_ptr<SqliteStore>>::ok(std::move(store));
  } catch (const sqlite::DbError& e) {
    return Result<std::unique_ptr<SqliteStore>>::fail("Impossible d'ouvrir la base " + file + " : " + e.what());
  }
}

void SqliteStore::migrate() {
  auto c = db_->acquire();
  Transaction tx(*db_, *c, Transaction::Kind::Write);
  std::int64_t version = 0;
  {
    auto q = c->query("PRAGMA user_version");
    if (q.next()) version = q.integer(0);
  }
  if (version > kSchemaVersion) throw sqlite::DbError("schéma plus récent que ce relais");
  if (version == 0) c->exec(kSchema);
  if (version < 2) c->exec(kSizes);
  if (version < 3) c->exec(kInvitedBy);
  if (version < 4) c->exec(kSeqPerSpace);
  if (version < 5) {
    c->exec(kKeyEpochs);
    c->exec("PRAGMA user_version = 5");
  }
  tx.commit();
}

Outcome<bool> SqliteStore::addSecret(const std::string& secretHash, Millis now) {
  return guarded("addSecret", [&]() -> Outcome<bool> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    c->query("INSERT OR IGNORE INTO bootstrap_secrets(secret_hash, created_at) VALUES (?, ?)")
        .bind(1, secretHash)
        .bind(2, now)
        .run();
    bool added = c->changes() == 1;
    tx.commit();
    return added;
  });
}

Outcome<bool> SqliteStore::hasSecrets() {
  return guarded("hasSecrets", [&]() -> Outcome<bool> {
    auto c = db_->acquire();
    auto q = c->query("SELECT 1 FROM bootstrap_secrets LIMIT 1");
    return q.next();
  });
}

Outcome<Done> SqliteStore::bootstrap(const BootstrapRequest& r, Millis now) {
  return guarded("bootstrap", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    // Found by the SHA-256 of the secret: how long the lookup takes says nothing about the secret.
    std::optional<std::string> usedBy;
    {
      auto q = c->query("SELECT used_by FROM bootstrap_secrets WHERE secret_hash = ?");
      q.bind(1, r.secretHash);
      if (!q.next()) return Refusal::SecretUnknown;
      if (!q.isNull(0)) usedBy = q.text(0);
    }
    if (usedBy) {
      if (*usedBy != r.veluneId) return Refusal::SecretUsed;
      // The page may retry a bootstrap whose answer it lost: the same device and token succeed again.
      auto q = c->query("SELECT token_hash FROM devices WHERE velune_id = ? AND device_id = ? AND revoked_at IS NULL");
      q.bind(1, r.veluneId).bind(2, r.deviceId);
      if (q.next() && constantTimeEqual(q.text(0), r.tokenHash)) return Done{};
      return Refusal::SpaceExists;
    }
    if (exists(*c, "SELECT 1 FROM spaces WHERE velune_id = ?", r.veluneId)) return Refusal::SpaceExists;
    if (exists(*c, "SELECT 1 FROM devices WHERE token_hash = ?", r.tokenHash)) return Refusal::TokenExists;
    c->query("INSERT INTO spaces(velune_id, created_at) VALUES (?, ?)").bind(1, r.veluneId).bind(2, now).run();
    c->query(
         "INSERT INTO devices(velune_id, device_id, member_id, role, device_label, token_hash, created_at, joined_at) "
         "VALUES (?1, ?2, 'tavrin', 'owner', ?3, ?4, ?5, ?5)")
        .bind(1, r.veluneId)
        .bind(2, r.deviceId)
        .bind(3, r.deviceLabel)
        .bind(4, r.tokenHash)
        .bind(5, now)
        .run();
    c->query("UPDATE bootstrap_secrets SET used_by = ?, used_at = ? WHERE secret_hash = ?")
        .bind(1, r.veluneId)
        .bind(2, now)
        .bind(3, r.secretHash)
        .run();
    tx.commit();
    return Done{};
  });
}

Outcome<Device> SqliteStore::deviceByToken(const std::string& tokenHash) {
  return guarded("deviceByToken", [&]() -> Outcome<Device> {
    auto c = db_->acquire();
    static const std::string sql = std::string("SELECT ") + kDeviceColumns + " FROM devices WHERE token_hash = ?";
    auto q = c->query(sql.c_str());
    q.bind(1, tokenHash);
    if (!q.next()) return Refusal::TokenUnknown;
    return readDevice(q);
  });
}

Outcome<Done> SqliteStore::markSeen(const Device& device, const std::string& lastSeenAt) {
  return guarded("markSeen", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    c->query("UPDATE devices SET last_seen_at = ? WHERE velune_id = ? AND device_id = ?")
        .bind(1, lastSeenAt)
        .bind(2, device.veluneId)
        .bind(3, device.deviceId)
        .run();
    tx.commit();
    return Done{};
  });
}

Outcome<Done> SqliteStore::createInvitation(const Device& inviter, const InvitationRequest& r, Millis now) {
  return guarded("createInvitation", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    if (!stillActive(*c, inviter)) return Refusal::DeviceRevoked;
    const std::string& veluneId = inviter.veluneId;
    dropExpiredInvitations(*c, veluneId, now);
    if (count(*c, "SELECT COUNT(*) FROM devices WHERE velune_id = ? AND revoked_at IS NULL", veluneId) >=
        quotas_.devices)
      return Refusal::QuotaDevices;
    if (count(*c, "SELECT COUNT(*) FROM invitations WHERE velune_id = ?", veluneId) >= quotas_.invitations)
      return Refusal::QuotaInvitations;
    if (storedSnapshotBytes(*c, veluneId) + static_cast<std::int64_t>(r.envelope.size()) > quotas_.snapshotBytes)
      return Refusal::QuotaSnapshots;
    if (exists(*c, "SELECT 1 FROM invitations WHERE code_hash = ?", r.codeHash)) return Refusal::CodeExists;
    if (exists(*c, "SELECT 1 FROM devices WHERE velune_id = ? AND device_id = ?", inviter.veluneId, r.pendingDeviceId))
      return Refusal::DeviceExists;
    if (exists(*c, "SELECT 1 FROM devices WHERE token_hash = ?", r.tokenHash)) return Refusal::TokenExists;
    c->query(
         "INSERT INTO devices(velune_id, device_id, member_id, role, device_label, token_hash, created_at, "
         "invited_by) VALUES (?, ?, ?, ?, '', ?, ?, ?)")
        .bind(1, veluneId)
        .bind(2, r.pendingDeviceId)
        .bind(3, r.targetProfile)
        .bind(4, r.role)
        .bind(5, r.tokenHash)
        .bind(6, now)
        .bind(7, inviter.deviceId)
        .run();
    c->query(
         "INSERT INTO invitations(code_hash, velune_id, pending_device_id, created_by, created_at, expires_at, "
         "envelope, size) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, r.codeHash)
        .bind(2, veluneId)
        .bind(3, r.pendingDeviceId)
        .bind(4, inviter.deviceId)
        .bind(5, now)
        .bind(6, r.expiresAt)
        .bind(7, r.envelope)
        .bind(8, static_cast<std::int64_t>(r.envelope.size()))
        .run();
    tx.commit();
    return Done{};
  });
}

Outcome<std::string> SqliteStore::claimInvitation(const std::string& codeHash, Millis now) {
  return guarded("claimInvitation", [&]() -> Outcome<std::string> {
    auto c = db_->acquire();
    // The write transaction makes read-check-mark one step: of concurrent claims exactly one sees it unclaimed.
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    std::string veluneId, deviceId, envelope;
    bool expired = false;
    {
      auto q =
          c->query("SELECT velune_id, pending_device_id, expires_at, envelope FROM invitations WHERE code_hash = ?");
      q.bind(1, codeHash);
      if (!q.next()) return Refusal::InvitationUnknown;
      veluneId = q.text(0);
      deviceId = q.text(1);
      expired = now >= q.integer(2);
      if (!expired) envelope = q.text(3);
    }
    if (expired) {
      // Told once; the sweep would have taken it within the minute anyway.
      dropExpiredInvitations(*c, veluneId, now);
      tx.commit();
      return Refusal::InvitationExpired;
    }
    if (!exists(*c, "SELECT 1 FROM devices WHERE velune_id = ? AND device_id = ? AND revoked_at IS NULL", veluneId,
                deviceId))
      return Refusal::InvitationCancelled;
    // The envelope wraps the space's key under the code: once delivered it has no reason to stay.
    c->query("DELETE FROM invitations WHERE code_hash = ?").bind(1, codeHash).run();
    c->query("UPDATE devices SET joined_at = ? WHERE velune_id = ? AND device_id = ?")
        .bind(1, now)
        .bind(2, veluneId)
        .bind(3, deviceId)
        .run();
    tx.commit();
    return envelope;
  });
}

Outcome<std::int64_t> SqliteStore::pushSnapshot(const Device& device, const std::string& envelope, Millis now,
                                                std::int64_t keyEpoch) {
  return guarded("pushSnapshot", [&]() -> Outcome<std::int64_t> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    if (!stillActive(*c, device)) return Refusal::DeviceRevoked;
    if (auto current = spaceEpoch(*c, device.veluneId); keyEpoch != current)
      return keyEpoch < current ? Refusal::KeyEpochOld : Refusal::KeyEpochUnknown;
    // The device's older snapshot goes away with this push, so only the others count.
    std::int64_t others = storedSnapshotBytes(*c, device.veluneId) -
                          count(*c, "SELECT SUM(size) FROM snapshots WHERE velune_id = ? AND device_id = ?",
                                device.veluneId, device.deviceId);
    if (others + static_cast<std::int64_t>(envelope.size()) > quotas_.snapshotBytes) return Refusal::QuotaSnapshots;
    // seq is the push time in milliseconds, or one above the space's last seq when the clock lags
    // behind it: still strictly increasing, and a database restored from a backup goes on above every
    // cursor the devices already hold instead of handing out numbers they would skip.
    std::int64_t seq = 0;
    {
      auto q = c->query("UPDATE spaces SET last_seq = MAX(?, last_seq + 1) WHERE velune_id = ? RETURNING last_seq");
      q.bind(1, now).bind(2, device.veluneId);
      if (!q.next()) throw sqlite::DbError("Velune absent");
      seq = q.integer(0);
    }
    c->query(
         "INSERT INTO snapshots(seq, velune_id, device_id, member_id, envelope, created_at, size, key_epoch) VALUES ("
         "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, seq)
        .bind(2, device.veluneId)
        .bind(3, device.deviceId)
        .bind(4, device.memberId)
        .bind(5, envelope)
        .bind(6, now)
        .bind(7, static_cast<std::int64_t>(envelope.size()))
        .bind(8, keyEpoch)
        .run();
    // Each snapshot is whole, so the newest one of a device stands for all its older ones.
    c->query("DELETE FROM snapshots WHERE velune_id = ? AND device_id = ? AND seq < ?")
        .bind(1, device.veluneId)
        .bind(2, device.deviceId)
        .bind(3, seq)
        .run();
    tx.commit();
    return seq;
  });
}

Outcome<Store::Page> SqliteStore::pullSnapshots(const std::string& veluneId, std::int64_t since, std::size_t maxBytes) {
  return guarded("pullSnapshots", [&]() -> Outcome<Page> {
    auto c = db_->acquire();
    auto q = c->query(
        "SELECT seq, device_id, member_id, size, envelope, key_epoch FROM snapshots WHERE velune_id = ? AND seq > ? "
        "ORDER BY seq");
    q.bind(1, veluneId).bind(2, since);
    // Envelopes are taken only for rows that fit: a page holds at most its budget, or one row.
    Page page;
    std::size_t total = 0;
    while (q.next()) {
      auto size = static_cast<std::size_t>(q.integer(3));
      if (!page.rows.empty() && total + size > maxBytes) {
        page.more = true;
        break;
      }
      total += size;
      page.rows.push_back(Snapshot{q.integer(0), q.text(1), q.text(2), q.text(4), q.integer(5)});
    }
    return page;
  });
}

Outcome<std::int64_t> SqliteStore::latestSeqOfOthers(const std::string& veluneId, const std::string& deviceId) {
  return guarded("latestSeqOfOthers", [&]() -> Outcome<std::int64_t> {
    auto c = db_->acquire();
    auto q = c->query("SELECT MAX(seq) FROM snapshots WHERE velune_id = ? AND device_id <> ?");
    q.bind(1, veluneId).bind(2, deviceId);
    return q.next() && !q.isNull(0) ? q.integer(0) : std::int64_t{0};
  });
}

Outcome<std::vector<Device>> SqliteStore::listDevices(const std::string& veluneId) {
  return guarded("listDevices", [&]() -> Outcome<std::vector<Device>> {
    auto c = db_->acquire();
    static const std::string sql =
        std::string("SELECT ") + kDeviceColumns +
        ", (SELECT MIN(i.expires_at) FROM invitations i WHERE i.velune_id = devices.velune_id "
        "AND i.pending_device_id = devices.device_id) FROM devices WHERE velune_id = ? "
        "ORDER BY created_at, rowid";
    auto q = c->query(sql.c_str());
    q.bind(1, veluneId);
    std::vector<Device> rows;
    while (q.next()) {
      rows.push_back(readDevice(q));
      rows.back().invitationExpiresAt = q.isNull(10) ? 0 : q.integer(10);
    }
    return rows;
  });
}

Outcome<Done> SqliteStore::revokeDevices(const Device& caller, const std::vector<std::string>& deviceIds, Millis now,
                                         const KeyRotation* rotation) {
  return guarded("revokeDevices", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    const std::string& veluneId = caller.veluneId;
    for (const auto& id : deviceIds)
      if (!exists(*c, "SELECT 1 FROM devices WHERE velune_id = ? AND device_id = ?", veluneId, id))
        return Refusal::DeviceUnknown;
    // What a revoked device set up and nobody has used yet cannot outlive it: a stolen device could
    // otherwise invite a device of its own just before being revoked.
    std::vector<std::string> targets = deviceIds;
    for (const auto& id : deviceIds) {
      auto q = c->query(
          "SELECT device_id FROM devices WHERE velune_id = ? AND invited_by = ? AND revoked_at IS NULL "
          "AND last_seen_at IS NULL");
      q.bind(1, veluneId).bind(2, id);
      while (q.next()) targets.push_back(q.text(0));
    }
    for (const auto& id : targets) {
      c->query("UPDATE devices SET revoked_at = COALESCE(revoked_at, ?) WHERE velune_id = ? AND device_id = ?")
          .bind(1, now)
          .bind(2, veluneId)
          .bind(3, id)
          .run();
      // Gone from every later pull and from the space's quota.
      c->query("DELETE FROM snapshots WHERE velune_id = ? AND device_id = ?").bind(1, veluneId).bind(2, id).run();
      c->query("DELETE FROM invitations WHERE velune_id = ?1 AND (created_by = ?2 OR pending_device_id = ?2)")
          .bind(1, veluneId)
          .bind(2, id)
          .run();
    }
    // A device whose token never served is forgotten: no history to show, and no row left behind by
    // an invite-then-revoke loop.
    c->query(
         "DELETE FROM devices WHERE velune_id = ? AND revoked_at IS NOT NULL AND invited_by IS NOT NULL "
         "AND last_seen_at IS NULL")
        .bind(1, veluneId)
        .run();
    if (count(*c,
              "SELECT COUNT(*) FROM devices WHERE velune_id = ? AND role = 'owner' AND revoked_at IS NULL "
              "AND (invited_by IS NULL OR last_seen_at IS NOT NULL)",
              veluneId) == 0)
      return Refusal::LastOwner;
    if (rotation)
      if (auto refused = rotateKey(*c, veluneId, *rotation, quotas_.snapshotBytes, now)) return *refused;
    tx.commit();
    return Done{};
  });
}

Outcome<KeyState> SqliteStore::keyState(const Device& device) {
  return guarded("keyState", [&]() -> Outcome<KeyState> {
    auto c = db_->acquire();
    KeyState state;
    state.epoch = spaceEpoch(*c, device.veluneId);
    auto q = c->query("SELECT epoch, bundle FROM key_bundles WHERE velune_id = ? AND device_id = ?");
    q.bind(1, device.veluneId).bind(2, device.deviceId);
    if (q.next()) {
      state.bundleEpoch = q.integer(0);
      state.bundle = q.text(1);
    }
    return state;
  });
}

Outcome<Done> SqliteStore::labelDevice(const Device& caller, const std::string& deviceId, const std::string& label) {
  return guarded("labelDevice", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    c->query("UPDATE devices SET device_label = ? WHERE velune_id = ? AND device_id = ?")
        .bind(1, label)
        .bind(2, caller.veluneId)
        .bind(3, deviceId)
        .run();
    if (c->changes() == 0) return Refusal::DeviceUnknown;
    tx.commit();
    return Done{};
  });
}

Outcome<Done> SqliteStore::putMedia(const Device& caller, const std::string& mediaId, const std::string& variant,
                                    const std::string& bytes, Millis now) {
  return guarded("putMedia", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    const std::string& veluneId = caller.veluneId;
    // The variant replaced by this one does not count.
    std::int64_t stored = count(*c, "SELECT SUM(size) FROM media WHERE velune_id = ?", veluneId) -
                          count(*c, "SELECT size FROM media WHERE velune_id = ? AND media_id = ? AND variant = ?",
                                veluneId, mediaId, variant);
    if (stored + static_cast<std::int64_t>(bytes.size()) > quotas_.mediaBytes) return Refusal::QuotaMedia;
    c->query(
         "INSERT INTO media(velune_id, media_id, variant, bytes, updated_at, size) VALUES (?, ?, ?, ?, ?, ?) "
         "ON CONFLICT(velune_id, media_id, variant) DO UPDATE SET bytes = excluded.bytes, "
         "updated_at = excluded.updated_at, size = excluded.size")
        .bind(1, veluneId)
        .bind(2, mediaId)
        .bind(3, variant)
        .bindBlob(4, bytes)
        .bind(5, now)
        .bind(6, static_cast<std::int64_t>(bytes.size()))
        .run();
    tx.commit();
    return Done{};
  });
}

Outcome<std::string> SqliteStore::getMedia(const std::string& veluneId, const std::string& mediaId,
                                           const std::string& variant) {
  return guarded("getMedia", [&]() -> Outcome<std::string> {
    auto c = db_->acquire();
    auto q = c->query("SELECT bytes FROM media WHERE velune_id = ? AND media_id = ? AND variant = ?");
    q.bind(1, veluneId).bind(2, mediaId).bind(3, variant);
    if (!q.next()) return Refusal::MediaAbsent;
    return q.blob(0);
  });
}

Outcome<Done> SqliteStore::deleteMedia(const Device& caller, const std::string& mediaId) {
  return guarded("deleteMedia", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    if (!stillActive(*c, caller)) return Refusal::DeviceRevoked;
    c->query("DELETE FROM media WHERE velune_id = ? AND media_id = ?").bind(1, caller.veluneId).bind(2, mediaId).run();
    tx.commit();
    return Done{};
  });
}

Outcome<Done> SqliteStore::sweep(Millis now) {
  return guarded("sweep", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    Transaction tx(*db_, *c, Transaction::Kind::Write);
    dropExpiredInvitations(*c, std::nullopt, now);
    c->query("DELETE FROM devices WHERE revoked_at IS NOT NULL AND revoked_at <= ?").bind(1, now - kRevokedKept).run();
    tx.commit();
    return Done{};
  });
}

Outcome<std::string> SqliteStore::integrityCheck() {
  return guarded("integrityCheck", [&]() -> Outcome<std::string> {
    auto c = db_->acquire();
    auto q = c->query("PRAGMA integrity_check");
    std::string verdict;
    while (q.next()) {
      if (!verdict.empty()) verdict += '\n';
      verdict += q.text(0);
    }
    return verdict;
  });
}

Outcome<Done> SqliteStore::backupTo(const std::string& file) {
  return guarded("backup", [&]() -> Outcome<Done> {
    auto c = db_->acquire();
    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(file.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      std::string message = dest ? sqlite3_errmsg(dest) : "sqlite3_open_v2";
      sqlite3_close(dest);
      throw sqlite::DbError("open " + file + ": " + message);
    }
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", c->raw(), "main");
    int rc = SQLITE_ERROR;
    if (backup) {
      // Whole copy in one step: a consistent picture even while the relay keeps writing.
      rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
    }
    std::string message = sqlite3_errmsg(dest);
    sqlite3_close(dest);
    if (rc != SQLITE_DONE) throw sqlite::DbError("backup " + file + ": " + message);
    return Done{};
  });
}

}  // namespace velune::relay
