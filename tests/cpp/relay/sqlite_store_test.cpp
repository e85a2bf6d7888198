#include "store/sqlite_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace velune::relay {
namespace {

constexpr Millis kT0 = 1'800'000'000'000;
constexpr Millis kMinute = 60'000;
constexpr Millis kDay = 24 * 60 * kMinute;

std::string digestOf(char c) { return std::string(42, c) + "A"; }

// A fresh store in its own temporary folder, with one space whose owner is `owner`.
class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("relay-store-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    auto opened = SqliteStore::open((dir_ / "relay.sqlite3").string(), 2);
    ASSERT_TRUE(opened) << opened.error();
    store_ = std::move(opened.value());
    ASSERT_TRUE(store_->addSecret(digestOf('S'), kT0));
    ASSERT_TRUE(store_->bootstrap({digestOf('S'), "VL-SPACE", "owner", "PC", digestOf('O')}, kT0));
    owner_ = store_->deviceByToken(digestOf('O')).value();
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  InvitationRequest invitation(char tag, Millis expiresAt) {
    return {digestOf(tag),
            "quenda",
            "member",
            std::string("pending-") + tag,
            digestOf(static_cast<char>(tag + 1)),
            expiresAt,
            R"({"iv":"x","ciphertext":"y"})"};
  }

  std::vector<std::string> deviceIds() {
    std::vector<std::string> ids;
    // Kept in a local: a range over a member of a temporary outlives the temporary.
    auto devices = store_->listDevices("VL-SPACE");
    for (const auto& d : devices.value()) ids.push_back(d.deviceId);
    return ids;
  }

  std::filesystem::path dir_;
  std::unique_ptr<SqliteStore> store_;
  Device owner_;
};

TEST_F(SqliteStoreTest, ClaimIsOpenUntilTheMillisecondBeforeExpiry) {
  const Millis expiry = kT0 + 10 * kMinute;
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', expiry), kT0));
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('c', expiry), kT0));

  auto inTime = store_->claimInvitation(digestOf('a'), expiry - 1);
  ASSERT_TRUE(inTime);
  EXPECT_EQ(inTime.value(), R"({"iv":"x","ciphertext":"y"})");
  auto late = store_->claimInvitation(digestOf('c'), expiry);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.refusal(), Refusal::InvitationExpired);
  // Claimed or expired, the row is gone: asked again, neither is known.
  EXPECT_EQ(store_->claimInvitation(digestOf('a'), expiry - 1).refusal(), Refusal::InvitationUnknown);
  EXPECT_EQ(store_->claimInvitation(digestOf('c'), expiry).refusal(), Refusal::InvitationUnknown);
  EXPECT_EQ(deviceIds(), (std::vector<std::string>{"owner", "pending-a"}));
}

TEST_F(SqliteStoreTest, SweepDropsOnlyDevicesWhoseInvitationExpiredUnclaimed) {
  const Millis expiry = kT0 + 10 * kMinute;
  for (char tag : {'a', 'c', 'e', 'g'}) ASSERT_TRUE(store_->createInvitation(owner_, invitation(tag, expiry), kT0));
  ASSERT_TRUE(store_->claimInvitation(digestOf('a'), kT0 + 1));                                         // claimed
  ASSERT_TRUE(store_->markSeen(store_->deviceByToken(digestOf('d')).value(), "2027-01-15T08:00:00Z"));  // 'c' seen
  ASSERT_TRUE(store_->revokeDevices(owner_, {"pending-e"}, kT0 + 2));  // cancelled by the owner: forgotten
  // 'g' never claimed, never seen.

  ASSERT_TRUE(store_->sweep(expiry - 1));
  EXPECT_EQ(deviceIds(), (std::vector<std::string>{"owner", "pending-a", "pending-c", "pending-g"}));
  ASSERT_TRUE(store_->sweep(expiry));
  EXPECT_EQ(deviceIds(), (std::vector<std::string>{"owner", "pending-a", "pending-c"}));
  EXPECT_EQ(store_->deviceByToken(digestOf('h')).refusal(), Refusal::TokenUnknown);
  EXPECT_EQ(store_->claimInvitation(digestOf('g'), expiry).refusal(), Refusal::InvitationUnknown);
}

TEST_F(SqliteStoreTest, PushKeepsOnlyTheNewestSnapshotOfEachDevice) {
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', kT0 + kMinute), kT0));
  Device quenda = store_->deviceByToken(digestOf('b')).value();
  std::int64_t last = 0;
  for (int i = 0; i < 6; ++i) {
    auto seq = store_->pushSnapshot(i % 2 ? quenda : owner_, "{\"n\":" + std::to_string(i) + "}", kT0);
    ASSERT_TRUE(seq);
    EXPECT_GT(seq.value(), last);
    last = seq.value();
  }
  auto rows = store_->pullSnapshots("VL-SPACE", 0, 1 << 20).value().rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].envelope, "{\"n\":4}");
  EXPECT_EQ(rows[1].envelope, "{\"n\":5}");
  EXPECT_EQ(rows[1].seq, last);
}

TEST_F(SqliteStoreTest, SequenceFollowsTheClockAndSurvivesARestoredBackup) {
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0 + 1000).value(), kT0 + 1000);
  // A clock that lags or goes back still gets a number above the last one.
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0 + 1000).value(), kT0 + 1001);
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0).value(), kT0 + 1002);

  const std::string copy = (dir_ / "backup.sqlite3").string();
  ASSERT_TRUE(store_->backupTo(copy));
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0 + 5000).value(), kT0 + 5000);  // a device's cursor is now here

  // Restored from the older copy, the relay still numbers above every cursor handed out before.
  store_ = std::move(SqliteStore::open(copy, 1).value());
  EXPECT_EQ(store_->pullSnapshots("VL-SPACE", 0, 1 << 20).value().rows.back().seq, kT0 + 1002);
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0 + 6000).value(), kT0 + 6000);
}

TEST_F(SqliteStoreTest, PullAnswersPagesOfAtMostTheBudgetAndAtLeastOneRow) {
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', kT0 + kMinute), kT0));
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('c', kT0 + kMinute), kT0));
  const Device devices[] = {owner_, store_->deviceByToken(digestOf('b')).value(),
                            store_->deviceByToken(digestOf('d')).value()};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_->pushSnapshot(devices[i], std::string(100, 'a' + i), kT0 + i));
  struct Case {
    std::int64_t since;
    std::size_t budget;
    std::string want;  // first letters of the rows
    bool more;
  };
  const Case cases[] = {
      {0, 1000, "abc", false}, {0, 250, "ab", true},      {0, 10, "a", true},
      {kT0, 250, "bc", false}, {kT0 + 2, 250, "", false},
  };
  for (const auto& c : cases) {
    auto page = store_->pullSnapshots("VL-SPACE", c.since, c.budget);
    ASSERT_TRUE(page);
    std::string got;
    for (const auto& row : page.value().rows) got += row.envelope.front();
    EXPECT_EQ(got, c.want) << c.since << " " << c.budget;
    EXPECT_EQ(page.value().more, c.more) << c.since << " " << c.budget;
  }
}

TEST_F(SqliteStoreTest, ARevokedDeviceWritesNothingAndTakesItsUnusedInvitationsAlong) {
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', kT0 + kMinute), kT0));
  Device quenda = store_->deviceByToken(digestOf('b')).value();  // authenticated before the revocation
  ASSERT_TRUE(store_->createInvitation(quenda, invitation('c', kT0 + kMinute), kT0));  // never used
  ASSERT_TRUE(store_->createInvitation(quenda, invitation('e', kT0 + kMinute), kT0));  // claimed and seen
  ASSERT_TRUE(store_->claimInvitation(digestOf('e'), kT0 + 1));
  ASSERT_TRUE(store_->markSeen(store_->deviceByToken(digestOf('f')).value(), "2027-01-15T08:00:00Z"));

  ASSERT_TRUE(store_->pushSnapshot(quenda, "{}", kT0 + 1));
  ASSERT_TRUE(store_->revokeDevices(owner_, {quenda.deviceId}, kT0 + 2));
  EXPECT_EQ(store_->createInvitation(quenda, invitation('g', kT0 + kMinute), kT0 + 3).refusal(),
            Refusal::DeviceRevoked);
  EXPECT_EQ(store_->pushSnapshot(quenda, "{}", kT0 + 3).refusal(), Refusal::DeviceRevoked);
  EXPECT_EQ(store_->putMedia(quenda, "m", "thumb", "x", kT0 + 3).refusal(), Refusal::DeviceRevoked);
  EXPECT_EQ(store_->deleteMedia(quenda, "m").refusal(), Refusal::DeviceRevoked);
  EXPECT_EQ(store_->revokeDevices(quenda, {"owner"}, kT0 + 3).refusal(), Refusal::DeviceRevoked);
  EXPECT_EQ(store_->labelDevice(quenda, "owner", "x").refusal(), Refusal::DeviceRevoked);

  EXPECT_EQ(store_->deviceByToken(digestOf('d')).refusal(), Refusal::TokenUnknown) << "its pending device goes";
  EXPECT_EQ(store_->claimInvitation(digestOf('c'), kT0 + 4).refusal(), Refusal::InvitationUnknown);
  EXPECT_FALSE(store_->deviceByToken(digestOf('f')).value().revoked) << "a device already in use stays";
  EXPECT_FALSE(store_->deviceByToken(digestOf('O')).value().revoked);
  EXPECT_TRUE(store_->pullSnapshots("VL-SPACE", 0, 1 << 20).value().rows.empty()) << "its snapshot goes";
}

TEST_F(SqliteStoreTest, RevocationIsAllOrNothingAndKeepsAnOwner) {
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', kT0 + kMinute), kT0));
  Device quenda = store_->deviceByToken(digestOf('b')).value();
  ASSERT_TRUE(store_->markSeen(quenda, "2027-01-15T08:00:00Z"));
  EXPECT_EQ(store_->revokeDevices(owner_, {quenda.deviceId, "nobody"}, kT0).refusal(), Refusal::DeviceUnknown);
  EXPECT_FALSE(store_->deviceByToken(digestOf('b')).value().revoked);
  // The space's only owner device: refused, whoever asks (the API also refuses a device revoking itself).
  EXPECT_EQ(store_->revokeDevices(owner_, {"owner"}, kT0).refusal(), Refusal::LastOwner);
  EXPECT_EQ(store_->revokeDevices(quenda, {"owner", quenda.deviceId}, kT0).refusal(), Refusal::LastOwner);
  EXPECT_FALSE(store_->deviceByToken(digestOf('O')).value().revoked);
  EXPECT_FALSE(store_->deviceByToken(digestOf('b')).value().revoked);
}

TEST_F(SqliteStoreTest, DevicesTellWhoInvitedThemAndWhenTheyJoined) {
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', kT0 + 10 * kMinute), kT0 + 5));
  ASSERT_TRUE(store_->claimInvitation(digestOf('a'), kT0 + 7));
  Device quenda = store_->deviceByToken(digestOf('b')).value();
  ASSERT_TRUE(store_->createInvitation(quenda, invitation('c', kT0 + 10 * kMinute), kT0 + 9));
  ASSERT_TRUE(store_->labelDevice(quenda, quenda.deviceId, "Téléphone"));
  EXPECT_EQ(store_->labelDevice(owner_, "nobody", "x").refusal(), Refusal::DeviceUnknown);
  struct Want {
    const char* id;
    const char* invitedBy;
    Millis joinedAt, expiresAt;
    bool pending;
    const char* label;
  };
  const Want wants[] = {
      {"owner", "", kT0, 0, false, "PC"},
      {"pending-a", "owner", kT0 + 7, 0, true, "Téléphone"},  // claimed, never authenticated yet
      {"pending-c", "pending-a", 0, kT0 + 10 * kMinute, true, ""},
  };
  auto rows = store_->listDevices("VL-SPACE").value();
  ASSERT_EQ(rows.size(), std::size(wants));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].deviceId, wants[i].id);
    EXPECT_EQ(rows[i].invitedBy, wants[i].invitedBy) << wants[i].id;
    EXPECT_EQ(rows[i].joinedAt, wants[i].joinedAt) << wants[i].id;
    EXPECT_EQ(rows[i].invitationExpiresAt, wants[i].expiresAt) << wants[i].id;
    EXPECT_EQ(rows[i].pending(), wants[i].pending) << wants[i].id;
    EXPECT_EQ(rows[i].label, wants[i].label) << wants[i].id;
  }
  ASSERT_TRUE(store_->markSeen(quenda, "2027-01-15T08:00:00Z"));
  EXPECT_FALSE(store_->deviceByToken(digestOf('b')).value().pending());
}

TEST_F(SqliteStoreTest, InvitationRowsCountUntilClaimedExpiredOrCancelled) {
  Quotas quotas;
  quotas.invitations = 2;
  auto store = std::move(SqliteStore::open((dir_ / "cap.sqlite3").string(), 1, quotas).value());
  ASSERT_TRUE(store->addSecret(digestOf('S'), kT0));
  ASSERT_TRUE(store->bootstrap({digestOf('S'), "VL-SPACE", "owner", "PC", digestOf('O')}, kT0));
  Device owner = store->deviceByToken(digestOf('O')).value();
  ASSERT_TRUE(store->createInvitation(owner, invitation('a', kT0 + kMinute), kT0));
  ASSERT_TRUE(store->createInvitation(owner, invitation('c', kT0 + 2 * kMinute), kT0));
  EXPECT_EQ(store->createInvitation(owner, invitation('e', kT0 + kMinute), kT0).refusal(), Refusal::QuotaInvitations);
  ASSERT_TRUE(store->claimInvitation(digestOf('a'), kT0));  // claimed: its row goes
  ASSERT_TRUE(store->createInvitation(owner, invitation('e', kT0 + kMinute), kT0));
  ASSERT_TRUE(store->revokeDevices(owner, {"pending-e"}, kT0));  // cancelled: its row goes
  ASSERT_TRUE(store->createInvitation(owner, invitation('g', kT0 + kMinute), kT0));
  EXPECT_EQ(store->createInvitation(owner, invitation('i', kT0 + 3 * kMinute), kT0).refusal(),
            Refusal::QuotaInvitations);
  // Expired ('g'): gone by the time the next one is made, without waiting for the sweep.
  EXPECT_TRUE(store->createInvitation(owner, invitation('i', kT0 + 3 * kMinute), kT0 + kMinute));
}

TEST_F(SqliteStoreTest, QuotasCountWhatStaysStored) {
  std::unique_ptr<SqliteStore> store =
      std::move(SqliteStore::open((dir_ / "quota.sqlite3").string(), 1, Quotas{3, 327, 200}).value());
  ASSERT_TRUE(store->addSecret(digestOf('S'), kT0));
  ASSERT_TRUE(store->bootstrap({digestOf('S'), "VL-SPACE", "owner", "PC", digestOf('O')}, kT0));
  Device owner = store->deviceByToken(digestOf('O')).value();
  ASSERT_TRUE(store->createInvitation(owner, invitation('a', kT0 + kMinute), kT0));
  ASSERT_TRUE(store->createInvitation(owner, invitation('c', kT0 + kMinute), kT0));
  EXPECT_EQ(store->createInvitation(owner, invitation('e', kT0 + kMinute), kT0).refusal(), Refusal::QuotaDevices);
  ASSERT_TRUE(store->revokeDevices(owner, {"pending-c"}, kT0));
  EXPECT_TRUE(store->createInvitation(owner, invitation('e', kT0 + kMinute), kT0));
  ASSERT_TRUE(store->claimInvitation(digestOf('a'), kT0));

  // The 27 bytes of the envelope of invitation 'e', still kept, count with the snapshots.
  Device other = store->deviceByToken(digestOf('b')).value();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(store->pushSnapshot(owner, std::string(200, 'o'), kT0)) << i;
  EXPECT_TRUE(store->pushSnapshot(other, std::string(100, 'b'), kT0));
  EXPECT_EQ(store->pushSnapshot(other, std::string(101, 'b'), kT0).refusal(), Refusal::QuotaSnapshots);

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(store->putMedia(owner, "p", "display", std::string(150, 'x'), kT0)) << i;
  EXPECT_EQ(store->putMedia(owner, "p", "thumb", std::string(51, 'x'), kT0).refusal(), Refusal::QuotaMedia);
  EXPECT_TRUE(store->putMedia(owner, "p", "thumb", std::string(50, 'x'), kT0));
}

// A relay upgraded from the first schema counts what it already held.
TEST_F(SqliteStoreTest, SizesOfAnEarlierSchemaAreFilledOnOpen) {
  const std::string file = (dir_ / "earlier.sqlite3").string();
  {
    auto store = std::move(SqliteStore::open(file, 1).value());
    ASSERT_TRUE(store->addSecret(digestOf('S'), kT0));
    ASSERT_TRUE(store->bootstrap({digestOf('S'), "VL-SPACE", "owner", "PC", digestOf('O')}, kT0));
    Device owner = store->deviceByToken(digestOf('O')).value();
    ASSERT_TRUE(store->pushSnapshot(owner, std::string(300, 's'), kT0));
    ASSERT_TRUE(store->putMedia(owner, "p", "display", std::string(150, 'x'), kT0));
    ASSERT_TRUE(store->createInvitation(owner, invitation('a', kT0 + kMinute), kT0));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "ALTER TABLE snapshots DROP COLUMN size; ALTER TABLE media DROP COLUMN size; "
                   "DROP INDEX invitations_by_pending; DROP INDEX invitations_by_creator; "
                   "DROP INDEX devices_by_inviter; ALTER TABLE invitations DROP COLUMN size; "
                   "ALTER TABLE devices DROP COLUMN invited_by; ALTER TABLE devices DROP COLUMN joined_at; "
                   "ALTER TABLE spaces DROP COLUMN last_seq; ALTER TABLE spaces DROP COLUMN key_epoch; "
                   "ALTER TABLE snapshots DROP COLUMN key_epoch; DROP TABLE key_bundles; PRAGMA user_version = 1;",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  auto store = std::move(SqliteStore::open(file, 1, Quotas{32, 427, 200}).value());
  Device owner = store->deviceByToken(digestOf('O')).value();
  EXPECT_EQ(store->pullSnapshots("VL-SPACE", 0, 1 << 20).value().rows.size(), 1u);
  // Who invited whom and when the first device joined are read from what was kept.
  auto rows = store->listDevices("VL-SPACE").value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].joinedAt, kT0);
  EXPECT_EQ(rows[1].invitedBy, "owner");
  EXPECT_TRUE(rows[1].pending());
  // The invitation's 27 bytes count with the 300 of the snapshot.
  EXPECT_EQ(store->pushSnapshot(owner, std::string(401, 's'), kT0).refusal(), Refusal::QuotaSnapshots);
  EXPECT_TRUE(store->pushSnapshot(owner, std::string(400, 's'), kT0));
  EXPECT_EQ(store->putMedia(owner, "q", "display", std::string(51, 'x'), kT0).refusal(), Refusal::QuotaMedia);
  EXPECT_TRUE(store->putMedia(owner, "q", "display", std::string(50, 'x'), kT0));
}

// The schema of the relay that kept one seq counter for every space, as it created its databases.
constexpr const char* kFormerSchema = R"sql(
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

ALTER TABLE snapshots ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
UPDATE snapshots SET size = LENGTH(CAST(envelope AS BLOB));
ALTER TABLE media ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
UPDATE media SET size = LENGTH(bytes);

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
PRAGMA user_version = 3;
)sql";

TEST_F(SqliteStoreTest, SeqCountsPerSpace) {
  ASSERT_TRUE(store_->addSecret(digestOf('T'), kT0));
  ASSERT_TRUE(store_->bootstrap({digestOf('T'), "VL-OTHER", "other", "PC", digestOf('P')}, kT0));
  Device other = store_->deviceByToken(digestOf('P')).value();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0).value(), kT0 + i);
  // Another couple's pushes in the same millisecond do not move this one's numbers.
  EXPECT_EQ(store_->pushSnapshot(other, "{}", kT0).value(), kT0);
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0).value(), kT0 + 3);
}

// A database of the former build: every cursor a device holds stays valid, and each space goes on
// from its own highest seq rather than from the counter all spaces shared.
TEST_F(SqliteStoreTest, AFormerSharedCounterBecomesOnePerSpace) {
  const std::string file = (dir_ / "former.sqlite3").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string rows = std::string(kFormerSchema) +
                           "INSERT INTO spaces VALUES ('VL-A', 1), ('VL-B', 1);"
                           "INSERT INTO devices(velune_id, device_id, member_id, role, device_label, token_hash, "
                           "created_at, joined_at) VALUES "
                           "('VL-A', 'a1', 'tavrin', 'owner', 'PC', '" +
                           digestOf('a') +
                           "', 1, 1),"
                           "('VL-A', 'a2', 'quenda', 'member', 'Tel', '" +
                           digestOf('b') +
                           "', 1, 1),"
                           "('VL-B', 'b1', 'tavrin', 'owner', 'PC', '" +
                           digestOf('c') +
                           "', 1, 1);"
                           "INSERT INTO snapshots(seq, velune_id, device_id, member_id, envelope, created_at, size) "
                           "VALUES (100, 'VL-A', 'a1', 'tavrin', '{\"n\":1}', 1, 7),"
                           "(205, 'VL-A', 'a2', 'quenda', '{\"n\":2}', 1, 7),"
                           "(9000, 'VL-B', 'b1', 'tavrin', '{\"n\":3}', 1, 7);";
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_close(db);

  auto store = std::move(SqliteStore::open(file, 1).value());
  auto a1 = store->deviceByToken(digestOf('a')).value();
  auto b1 = store->deviceByToken(digestOf('c')).value();
  auto before = store->pullSnapshots("VL-A", 0, 1 << 20).value().rows;
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].seq, 100);
  EXPECT_EQ(before[1].seq, 205);
  // Under a clock far behind, the next numbers come from each space's own last one.
  EXPECT_EQ(store->pushSnapshot(a1, "{\"n\":4}", 50).value(), 206);
  EXPECT_EQ(store->pushSnapshot(b1, "{\"n\":5}", 50).value(), 9001);
  // A device that had pulled up to 205 gets the new row once, and nothing of the other space.
  auto after = store->pullSnapshots("VL-A", 205, 1 << 20).value().rows;
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].envelope, "{\"n\":4}");
  EXPECT_EQ(store->latestSeqOfOthers("VL-A", "a1").value(), 205);
  EXPECT_EQ(store->integrityCheck().value(), "ok");
}

TEST_F(SqliteStoreTest, RevokedDevicesAreForgottenThirtyDaysOn) {
  ASSERT_TRUE(store_->createInvitation(owner_, invitation('a', kT0 + kMinute), kT0));
  ASSERT_TRUE(store_->claimInvitation(digestOf('a'), kT0 + 1));
  ASSERT_TRUE(store_->markSeen(store_->deviceByToken(digestOf('b')).value(), "2027-01-15T08:00:00Z"));
  ASSERT_TRUE(store_->revokeDevices(owner_, {"pending-a"}, kT0 + 2));

  ASSERT_TRUE(store_->sweep(kT0 + 2 + 30 * kDay - 1));
  EXPECT_EQ(deviceIds(), (std::vector<std::string>{"owner", "pending-a"})) << "a recent revocation is listed";
  EXPECT_TRUE(store_->deviceByToken(digestOf('b')).value().revoked);
  ASSERT_TRUE(store_->sweep(kT0 + 2 + 30 * kDay));
  EXPECT_EQ(deviceIds(), (std::vector<std::string>{"owner"}));
  EXPECT_EQ(store_->deviceByToken(digestOf('b')).refusal(), Refusal::TokenUnknown);
}

}  // namespace
}  // namespace velune::relay
