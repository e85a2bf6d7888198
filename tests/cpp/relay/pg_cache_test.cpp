#include "store/pg_cache.hpp"

#include <gtest/gtest.h>

#include "http/sync_waits.hpp"

namespace velune::relay {
namespace {

Device deviceOf(const std::string& veluneId, const std::string& deviceId) {
  Device d;
  d.veluneId = veluneId;
  d.deviceId = deviceId;
  d.memberId = "tavrin";
  d.role = "owner";
  d.tokenHash = "hash-" + deviceId;
  d.lastSeenAt = "2026-01-01T00:00:00Z";
  return d;
}

Note noteOf(const std::string& payload) {
  auto note = parseNote(payload);
  EXPECT_TRUE(note) << payload;
  return note.value_or(Note{});
}

TEST(PgNotes, ReadBackAsWritten) {
  auto push = noteOf(pushNote("VL-A", "pc", 42));
  EXPECT_EQ(push.kind, 'p');
  EXPECT_EQ(push.space, spaceKey("VL-A"));
  EXPECT_EQ(push.seq, 42);
  EXPECT_EQ(push.device, deviceKey("VL-A", "pc"));
  EXPECT_EQ(noteOf(revocationNote("VL-A")).kind, 'r');
  EXPECT_EQ(noteOf(deviceNote("VL-A")).space, spaceKey("VL-A"));
  // A note names neither the space nor the device.
  EXPECT_EQ(pushNote("VL-A", "pc", 1).find("VL-A"), std::string::npos);
  EXPECT_EQ(pushNote("VL-A", "pc", 1).find("pc"), std::string::npos);
  // An older relay's push note, without the device.
  EXPECT_TRUE(noteOf("p KEY 7").device.empty());
  for (const char* bad : {"", "p", "p KEY", "p KEY x", "p KEY 7x", "x KEY", "pp KEY 1"})
    EXPECT_FALSE(parseNote(bad)) << bad;
}

TEST(PgCache, AnswersNothingUntilListeningAndForgetsWhenDeaf) {
  PgCache cache;
  EXPECT_FALSE(cache.deviceTicket());
  EXPECT_FALSE(cache.spaceTicket("VL-A"));
  cache.listening();
  auto ticket = cache.deviceTicket();
  ASSERT_TRUE(ticket);
  cache.remember(*ticket, "hash-pc", deviceOf("VL-A", "pc"));
  auto space = cache.spaceTicket("VL-A");
  ASSERT_TRUE(space);
  cache.filled(*space, "VL-A", {{deviceKey("VL-A", "pc"), 5}});
  EXPECT_TRUE(cache.device("hash-pc"));
  EXPECT_EQ(cache.latest("VL-A"), 5);

  cache.deaf();
  EXPECT_FALSE(cache.device("hash-pc"));
  EXPECT_FALSE(cache.latest("VL-A"));
  // Listening again starts from empty: nothing said while deaf survives.
  cache.listening();
  EXPECT_FALSE(cache.device("hash-pc"));
  EXPECT_FALSE(cache.latest("VL-A"));
}

TEST(PgCache, ReadsOverlappingNotesNeverLeaveAStaleAnswer) {
  const std::string pc = deviceKey("VL-A", "pc"), phone = deviceKey("VL-A", "phone");
  struct Case {
    const char* name;
    std::vector<std::string> heardDuringRead;
    std::optional<std::int64_t> latest;    // of the space, after the read lands
    std::optional<std::int64_t> notPhone;  // leaving the phone out
    bool tokenKept;
  };
  const std::vector<Case> cases = {
      {"nothing heard", {}, 5, 5, true},
      {"a newer push", {pushNote("VL-A", "phone", 9)}, 9, 5, true},
      {"an older push of a device read", {pushNote("VL-A", "pc", 3)}, 5, 5, true},
      {"a push of another space", {pushNote("VL-B", "pc", 99)}, 5, 5, true},
      {"a revocation", {revocationNote("VL-A")}, std::nullopt, std::nullopt, false},
      {"a device change", {deviceNote("VL-A")}, 5, 5, false},
      {"a device change elsewhere", {deviceNote("VL-B")}, 5, 5, false},
      {"a push from an older relay", {"p " + spaceKey("VL-A") + " 9"}, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    PgCache cache;
    cache.listening();
    auto token = cache.deviceTicket();
    auto space = cache.spaceTicket("VL-A");
    ASSERT_TRUE(token && space) << c.name;
    // Another read of the same space meanwhile fills nothing.
    EXPECT_FALSE(cache.spaceTicket("VL-A")) << c.name;
    for (const auto& note : c.heardDuringRead) cache.heard(noteOf(note));
    cache.remember(*token, "hash-pc", deviceOf("VL-A", "pc"));
    cache.filled(*space, "VL-A", {{pc, 5}});
    EXPECT_EQ(cache.latest("VL-A"), c.latest) << c.name;
    EXPECT_EQ(cache.latest("VL-A", phone), c.notPhone) << c.name;
    EXPECT_EQ(cache.device("hash-pc").has_value(), c.tokenKept) << c.name;
  }
}

TEST(PgCache, NotesAfterAReadKeepItCurrent) {
  PgCache cache;
  cache.listening();
  auto space = cache.spaceTicket("VL-A");
  cache.filled(*space, "VL-A", {{deviceKey("VL-A", "pc"), 5}});
  cache.remember(*cache.deviceTicket(), "hash-pc", deviceOf("VL-A", "pc"));
  cache.remember(*cache.deviceTicket(), "hash-b", deviceOf("VL-B", "b"));

  cache.heard(noteOf(pushNote("VL-A", "phone", 8)));
  EXPECT_EQ(cache.latest("VL-A"), 8);
  EXPECT_EQ(cache.latest("VL-A", deviceKey("VL-A", "phone")), 5);
  // A revocation drops the space's snapshots and tokens, and no other space's.
  cache.heard(noteOf(revocationNote("VL-A")));
  EXPECT_FALSE(cache.latest("VL-A"));
  EXPECT_FALSE(cache.device("hash-pc"));
  EXPECT_TRUE(cache.device("hash-b"));
}

TEST(PgCache, KeepsNoRevokedDeviceAndNoFailedRead) {
  PgCache cache;
  cache.listening();
  Device revoked = deviceOf("VL-A", "pc");
  revoked.revoked = true;
  cache.remember(*cache.deviceTicket(), "hash-pc", revoked);
  EXPECT_FALSE(cache.device("hash-pc"));

  auto space = cache.spaceTicket("VL-A");
  cache.abandon(*space, "VL-A");
  EXPECT_FALSE(cache.latest("VL-A"));
  // The space can be read again.
  EXPECT_TRUE(cache.spaceTicket("VL-A"));
}

TEST(PgCache, BoundedByForgettingTheLeastRecentlyUsed) {
  PgCache cache(PgCacheLimits{2, 2});
  cache.listening();
  for (const char* id : {"a", "b"}) cache.remember(*cache.deviceTicket(), id, deviceOf("VL-A", id));
  EXPECT_TRUE(cache.device("a"));  // "b" is now the least recently used
  cache.remember(*cache.deviceTicket(), "c", deviceOf("VL-A", "c"));
  EXPECT_TRUE(cache.device("a"));
  EXPECT_FALSE(cache.device("b"));
  EXPECT_TRUE(cache.device("c"));

  for (const char* id : {"VL-1", "VL-2", "VL-3"}) cache.filled(*cache.spaceTicket(id), id, {});
  EXPECT_FALSE(cache.latest("VL-1"));
  EXPECT_EQ(cache.latest("VL-3"), 0);
}

}  // namespace
}  // namespace velune::relay
