// The relay's store in one PostgreSQL database, shared by any number of relay processes.
//
// Every call is one READ COMMITTED transaction. Each write to a space first locks that space's row
// (SELECT ... FOR UPDATE), so the writes of one space run one after the other across every process:
// quotas, the revocation check, one snapshot per device and the sequence numbers are decided by a
// transaction that nobody else of the space can interleave with. Sequence numbers come from the
// space's own counter, taken under that lock and held until commit, so a space's snapshots become
// visible in sequence order and a reader's cursor never passes a row that commits later. Spaces never
// wait on each other. Photo variants are kept in chunks of at most one MiB.
#pragma once

#include <memory>
#include <string>

#include "result.hpp"
#include "store/pg_cache.hpp"
#include "store/pg_db.hpp"
#include "store/pg_seen.hpp"
#include "store/store.hpp"

namespace velune::relay {

class PgStore final : public Store {
 public:
  // Connects and creates or upgrades the schema; the failure message is French, for the operator.
  static Result<std::unique_ptr<PgStore>> open(const std::string& url, unsigned connections, Quotas quotas = {});

  Outcome<bool> addSecret(const std::string& secretHash, Millis now) override;
  Outcome<bool> hasSecrets() override;
  Outcome<Done> bootstrap(const BootstrapRequest& request, Millis now) override;
  Outcome<Device> deviceByToken(const std::string& tokenHash) override;
  Outcome<Done> markSeen(const Device& device, const std::string& lastSeenAt) override;
  Outcome<Done> createInvitation(const Device& inviter, const InvitationRequest& request, Millis now) override;
  Outcome<std::string> claimInvitation(const std::string& codeHash, Millis now) override;
  Outcome<std::int64_t> pushSnapshot(const Device& device, const std::string& envelope, Millis now,
                                     std::int64_t keyEpoch = 0) override;
  Outcome<Page> pullSnapshots(const std::string& veluneId, std::int64_t since, std::size_t maxBytes) override;
  Outcome<std::int64_t> latestSeqOfOthers(const std::string& veluneId, const std::string& deviceId) override;
  Outcome<std::vector<Device>> listDevices(const std::string& veluneId) override;
  Outcome<Done> revokeDevices(const Device& caller, const std::vector<std::string>& deviceIds, Millis now,
                              const KeyRotation* rotation = nullptr) override;
  Outcome<KeyState> keyState(const Device& device) override;
  Outcome<Done> labelDevice(const Device& caller, const std::string& deviceId, const std::string& label) override;
  Outcome<Done> putMedia(const Device& caller, const std::string& mediaId, const std::string& variant,
                         const std::string& bytes, Millis now) override;
  Outcome<std::string> getMedia(const std::string& veluneId, const std::string& mediaId,
                                const std::string& variant) override;
  Outcome<Done> deleteMedia(const Device& caller, const std::string& mediaId) override;
  Outcome<Done> sweep(Millis now) override;

  // Checks that what the tables hold agrees with itself ("ok" when sound, else what is wrong).
  Outcome<std::string> integrityCheck();

  // Held while a starting process looks for a bootstrap secret and draws one: two processes started
  // together over an empty database draw one secret, not two.
  class StartLock {
   public:
    explicit StartLock(pg::Lease lease);
    ~StartLock();

   private:
    pg::Lease lease_;
  };
  std::unique_ptr<StartLock> lockStart();

  pg::Pool& pool() { return *pool_; }
  // What this process answers from memory; its notification listener keeps it current.
  PgCache& cache() { return cache_; }

  static constexpr std::size_t kChunkBytes = 1u << 20;
  // Writes a variant's `media` row and its bytes as chunks of kChunkBytes, each sent straight from
  // `bytes`: no second copy of the photo is made. No row of that variant may exist.
  static void writeVariant(pg::Connection& c, const std::string& veluneId, const std::string& mediaId,
                           const std::string& variant, std::string_view bytes, Millis updatedAt);

 private:
  PgStore(std::unique_ptr<pg::Pool> pool, Quotas quotas)
      : pool_(std::move(pool)), quotas_(quotas), seen_(std::make_unique<PgSeenWriter>(*pool_)) {}
  void migrate();
  // Reads the space's snapshots per device into memory, when listening and nobody else is reading
  // them; then answers the highest seq other than `deviceId`'s (any device's when empty).
  std::optional<std::int64_t> readLatest(pg::Connection& c, const std::string& veluneId, const std::string& deviceId);
  // A committed write's note, heard by this process at once rather than through the database.
  void told(const std::string& note);

  std::unique_ptr<pg::Pool> pool_;
  Quotas quotas_;
  PgCache cache_;
  std::unique_ptr<PgSeenWriter> seen_;
};

}  // namespace velune::relay
