// The relay's store in one SQLite file (WAL mode, prepared statements only, one transaction per call).
#pragma once

#include <memory>
#include <string>

#include "result.hpp"
#include "store/sqlite_db.hpp"
#include "store/store.hpp"

namespace velune::relay {

class SqliteStore final : public Store {
 public:
  // Opens or creates `file` and its schema; the failure message is French, for the operator.
  static Result<std::unique_ptr<SqliteStore>> open(const std::string& file, unsigned connections, Quotas quotas = {});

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

  // Operator commands: SQLite's own integrity verdict ("ok" when sound), and an online copy.
  Outcome<std::string> integrityCheck();
  Outcome<Done> backupTo(const std::string& file);

 private:
  SqliteStore(std::unique_ptr<sqlite::Database> db, Quotas quotas) : db_(std::move(db)), quotas_(quotas) {}
  void migrate();

  std::unique_ptr<sqlite::Database> db_;
  Quotas quotas_;
};

}  // namespace velune::relay
