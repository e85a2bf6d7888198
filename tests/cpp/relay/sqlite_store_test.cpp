#include "sqlite_store.hpp"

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
    for (const auto& d : store_->listDevices("VL-SPACE").value()) ids.push_back(d.deviceId);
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
  // Used wins over expired: a claimed invitation says so even after its date.
  EXPECT_EQ(store_->claimInvitation(digestOf('a'), expiry + 1).refusal(), Refusal::InvitationUsed);
}

TEST_F(SqliteStoreTest, SweepDropsOnlyDevicesWhoseInvitationExpiredUnclaimed) {
  const Millis expiry = kT0 + 10 * kMinute;
  for (char tag : {'a', 'c', 'e', 'g'}) ASSERT_TRUE(store_->createInvitation(owner_, invitation(tag, expiry), kT0));
  ASSERT_TRUE(store_->claimInvitation(digestOf('a'), kT0 + 1));                                         // claimed
  ASSERT_TRUE(store_->markSeen(store_->deviceByToken(digestOf('d')).value(), "2027-01-15T08:00:00Z"));  // 'c' seen
  ASSERT_TRUE(store_->revokeDevice("VL-SPACE", "pending-e", kT0 + 2));  // revoked by the owner
  // 'g' never claimed, never seen.

  ASSERT_TRUE(store_->sweep(expiry - 1));
  EXPECT_EQ(deviceIds().size(), 5u);
  ASSERT_TRUE(store_->sweep(expiry));
  EXPECT_EQ(deviceIds(), (std::vector<std::string>{"owner", "pending-a", "pending-c", "pending-e"}));
  EXPECT_EQ(store_->deviceByToken(digestOf('h')).refusal(), Refusal::TokenUnknown);

  // The invitation itself answers "expired" for a day, then is forgotten.
  ASSERT_TRUE(store_->sweep(expiry + kDay - 1));
  EXPECT_EQ(store_->claimInvitation(digestOf('g'), expiry + kDay - 1).refusal(), Refusal::InvitationExpired);
  ASSERT_TRUE(store_->sweep(expiry + kDay));
  EXPECT_EQ(store_->claimInvitation(digestOf('g'), expiry + kDay).refusal(), Refusal::InvitationUnknown);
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
  auto rows = store_->pullSnapshots("VL-SPACE", 0).value();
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
  EXPECT_EQ(store_->pullSnapshots("VL-SPACE", 0).value().back().seq, kT0 + 1002);
  EXPECT_EQ(store_->pushSnapshot(owner_, "{}", kT0 + 6000).value(), kT0 + 6000);
}

}  // namespace
}  // namespace velune::relay
