#include "store/sqlite_to_pg.hpp"

#include <filesystem>
#include <vector>

#include "store/sqlite_store.hpp"

namespace velune::relay {
namespace {

using pg::Params;

// What one side holds of the copied spaces: compared before the copy is committed.
struct Tally {
  std::int64_t secrets = 0, spaces = 0, devices = 0, invitations = 0, snapshots = 0, snapshotBytes = 0, media = 0,
               mediaBytes = 0, keyBundles = 0;
  bool operator==(const Tally&) const = default;
};

std::string describe(const Tally& t) {
  return std::to_string(t.spaces) + " Velune, " + std::to_string(t.devices) + " appareils, " +
         std::to_string(t.invitations) + " invitations, " + std::to_string(t.snapshots) + " snapshots (" +
         std::to_string(t.snapshotBytes) + " octets), " + std::to_string(t.media) + " variantes de photos (" +
         std::to_string(t.mediaBytes) + " octets), " + std::to_string(t.secrets) + " secrets d'activation";
}

std::int64_t sqliteNumber(sqlite::Connection& c, const char* sql) {
  auto q = c.query(sql);
  return q.next() && !q.isNull(0) ? q.integer(0) : 0;
}

Tally sqliteTally(sqlite::Connection& c) {
  Tally t;
  t.secrets = sqliteNumber(c, "SELECT COUNT(*) FROM bootstrap_secrets");
  t.spaces = sqliteNumber(c, "SELECT COUNT(*) FROM spaces");
  t.devices = sqliteNumber(c, "SELECT COUNT(*) FROM devices");
  t.invitations = sqliteNumber(c, "SELECT COUNT(*) FROM invitations");
  t.snapshots = sqliteNumber(c, "SELECT COUNT(*) FROM snapshots");
  t.snapshotBytes = sqliteNumber(c, "SELECT SUM(LENGTH(CAST(envelope AS BLOB))) FROM snapshots");
  t.media = sqliteNumber(c, "SELECT COUNT(*) FROM media");
  t.mediaBytes = sqliteNumber(c, "SELECT SUM(LENGTH(bytes)) FROM media");
  t.keyBundles = sqliteNumber(c, "SELECT COUNT(*) FROM key_bundles");
  return t;
}

std::int64_t pgNumber(pg::Connection& c, const char* sql, const Params& params) {
  auto r = c.query(sql, params);
  return r.empty() || r.isNull(0, 0) ? 0 : r.integer(0, 0);
}

// Counted from what PostgreSQL now holds for these spaces and secrets, bytes measured on the chunks.
Tally pgTally(pg::Connection& c, const std::vector<std::string>& spaces, const std::vector<std::string>& secrets) {
  Tally t;
  for (const auto& hash : secrets)
    t.secrets += pgNumber(c, "SELECT count(*) FROM bootstrap_secrets WHERE secret_hash = $1", Params().text(hash));
  for (const auto& id : spaces) {
    Params p;
    p.text(id);
    t.spaces += pgNumber(c, "SELECT count(*) FROM spaces WHERE velune_id = $1", p);
    t.devices += pgNumber(c, "SELECT count(*) FROM devices WHERE velune_id = $1", p);
    t.invitations += pgNumber(c, "SELECT count(*) FROM invitations WHERE velune_id = $1", p);
    t.snapshots += pgNumber(c, "SELECT count(*) FROM snapshots WHERE velune_id = $1", p);
    t.snapshotBytes +=
        pgNumber(c, "SELECT COALESCE(sum(octet_length(envelope)), 0)::bigint FROM snapshots WHERE velune_id = $1", p);
    t.media += pgNumber(c, "SELECT count(*) FROM media WHERE velune_id = $1", p);
    t.mediaBytes +=
        pgNumber(c, "SELECT COALESCE(sum(length(bytes)), 0)::bigint FROM media_chunks WHERE velune_id = $1", p);
    t.keyBundles += pgNumber(c, "SELECT count(*) FROM key_bundles WHERE velune_id = $1", p);
  }
  return t;
}

std::string optionalText(const sqlite::Query& q, int column) {
  return q.isNull(column) ? std::string() : q.text(column);
}

// A nullable column: NULL stays NULL.
Params& nullableText(Params& p, const sqlite::Query& q, int column, const std::string& value) {
  return q.isNull(column) ? p.null() : p.text(value);
}

Params& nullableInteger(Params& p, const sqlite::Query& q, int column) {
  return q.isNull(column) ? p.null() : p.integer(q.integer(column));
}

}  // namespace

Result<std::string> migrateFromSqlite(const std::string& folder, PgStore& store) {
  using R = Result<std::string>;
  const std::string file = folder + "/relay.sqlite3";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return R::fail("Aucune base SQLite dans " + folder + ".");
  // Opened as the relay opens it, so an older schema is brought up to date first.
  if (auto opened = SqliteStore::open(file, 1); !opened) return R::fail(opened.error());
  try {
    sqlite::Database source(file, 1);
    auto s = source.acquire();
    sqlite::Transaction read(source, *s, sqlite::Transaction::Kind::Read);
    auto c = store.pool().acquire();
    pg::Transaction tx(*c);

    std::vector<std::string> secrets;
    {
      auto q = s->query("SELECT secret_hash, created_at, used_by, used_at FROM bootstrap_secrets");
      while (q.next()) {
        std::string hash = q.text(0), usedBy = optionalText(q, 2);
        Params p;
        p.text(hash).integer(q.integer(1));
        nullableText(p, q, 2, usedBy);
        nullableInteger(p, q, 3);
        auto added = c->query(
            "INSERT INTO bootstrap_secrets(secret_hash, created_at, used_by, used_at) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT DO NOTHING",
            p);
        if (added.affected() != 1) return R::fail("Un secret d'activation de " + folder + " est déjà dans la base.");
        secrets.push_back(hash);
      }
    }
    // Each space goes on above the last seq it handed out, which its devices' cursors are at or below.
    std::vector<std::string> spaces;
    {
      auto q = s->query("SELECT velune_id, created_at, last_seq, key_epoch FROM spaces");
      while (q.next()) {
        std::string id = q.text(0);
        auto added = c->query(
            "INSERT INTO spaces(velune_id, created_at, last_seq, key_epoch) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT DO NOTHING",
            Params().text(id).integer(q.integer(1)).integer(q.integer(2)).integer(q.integer(3)));
        if (added.affected() != 1) return R::fail("Le Velune " + id + " est déjà dans la base.");
        spaces.push_back(id);
      }
    }
    {
      auto q = s->query(
          "SELECT velune_id, device_id, member_id, role, device_label, token_hash, created_at, last_seen_at, "
          "revoked_at, invited_by, joined_at FROM devices ORDER BY created_at, rowid");
      while (q.next()) {
        std::string veluneId = q.text(0), deviceId = q.text(1), memberId = q.text(2), role = q.text(3),
                    label = q.text(4), token = q.text(5), seen = optionalText(q, 7), invitedBy = optionalText(q, 9);
        Params p;
        p.text(veluneId).text(deviceId).text(memberId).text(role).bytes(label).text(token).integer(q.integer(6));
        nullableText(p, q, 7, seen);
        nullableInteger(p, q, 8);
        nullableText(p, q, 9, invitedBy);
        nullableInteger(p, q, 10);
        auto added = c->query(
            "INSERT INTO devices(velune_id, device_id, member_id, role, device_label, token_hash, created_at, "
            "last_seen_at, revoked_at, invited_by, joined_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
            "ON CONFLICT DO NOTHING",
            p);
        if (added.affected() != 1) return R::fail("Le jeton d'un appareil de " + folder + " est déjà dans la base.");
      }
    }
    {
      auto q = s->query(
          "SELECT code_hash, velune_id, pending_device_id, created_by, created_at, expires_at, envelope "
          "FROM invitations");
      while (q.next()) {
        std::string code = q.text(0), veluneId = q.text(1), pending = q.text(2), by = q.text(3), envelope = q.text(6);
        auto added = c->query(
            "INSERT INTO invitations(code_hash, velune_id, pending_device_id, created_by, created_at, expires_at, "
            "envelope, size) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING",
            Params()
                .text(code)
                .text(veluneId)
                .text(pending)
                .text(by)
                .integer(q.integer(4))
                .integer(q.integer(5))
                .text(envelope)
                .integer(static_cast<std::int64_t>(envelope.size())));
        if (added.affected() != 1) return R::fail("Une invitation de " + folder + " est déjà dans la base.");
      }
    }
    {
      auto q = s->query("SELECT velune_id, seq, device_id, member_id, envelope, created_at, key_epoch FROM snapshots");
      while (q.next()) {
        std::string veluneId = q.text(0), deviceId = q.text(2), memberId = q.text(3), envelope = q.text(4);
        c->query(
            "INSERT INTO snapshots(velune_id, seq, device_id, member_id, envelope, size, created_at, key_epoch) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
            Params()
                .text(veluneId)
                .integer(q.integer(1))
                .text(deviceId)
                .text(memberId)
                .text(envelope)
                .integer(static_cast<std::int64_t>(envelope.size()))
                .integer(q.integer(5))
                .integer(q.integer(6)));
      }
    }
    {
      auto q = s->query("SELECT velune_id, device_id, epoch, bundle, created_at FROM key_bundles");
      while (q.next()) {
        std::string veluneId = q.text(0), deviceId = q.text(1), bundle = q.text(3);
        c->query(
            "INSERT INTO key_bundles(velune_id, device_id, epoch, bundle, size, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            Params()
                .text(veluneId)
                .text(deviceId)
                .integer(q.integer(2))
                .text(bundle)
                .integer(static_cast<std::int64_t>(bundle.size()))
                .integer(q.integer(4)));
      }
    }
    {
      auto q = s->query("SELECT velune_id, media_id, variant, bytes, updated_at FROM media");
      while (q.next()) {
        std::string veluneId = q.text(0), mediaId = q.text(1), variant = q.text(2), bytes = q.blob(3);
        PgStore::writeVariant(*c, veluneId, mediaId, variant, bytes, q.integer(4));
      }
    }

    Tally from = sqliteTally(*s);
    Tally to = pgTally(*c, spaces, secrets);
    if (!(from == to))
      return R::fail("La copie ne correspond pas à la source, rien n'est écrit. SQLite : " + describe(from) +
                     ". PostgreSQL : " + describe(to) + ".");
    tx.commit();
    return R::ok("Copie vérifiée : " + describe(to) + ".");
  } catch (const sqlite::DbError& e) {
    return R::fail(std::string("Lecture de ") + file + " impossible : " + e.what());
  } catch (const pg::DbError& e) {
    return R::fail(std::string("Écriture dans PostgreSQL impossible : ") + e.what());
  }
}

}  // namespace velune::relay
