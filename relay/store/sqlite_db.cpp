#include "store/sqlite_db.hpp"

#include <algorithm>

namespace velune::relay::sqlite {
namespace {

[[noreturn]] void fail(sqlite3* db, const char* stage) {
  throw DbError(std::string(stage) + ": " + (db ? sqlite3_errmsg(db) : "sqlite"));
}

}  // namespace

Query::~Query() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Query& Query::bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

Query& Query::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

Query& Query::bindBlob(int index, std::string_view bytes) {
  // A zero-length blob is still a blob, not NULL.
  int rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

Query& Query::bindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

bool Query::next() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(stmt_), "step");
}

void Query::run() {
  while (next()) {
  }
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Query::text(int column) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::string Query::blob(int column) const {
  auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

bool Query::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Connection::Connection(const std::string& path) {
  int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "sqlite3_open_v2";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("open " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another process (mint-secret) may hold the write lock for a moment.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  // A commit is on disk before the answer leaves: an acknowledged push survives a power cut.
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA journal_size_limit=16777216");
}

Connection::~Connection() {
  for (auto& [_, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Query Connection::query(const char* sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) fail(db_, "prepare");
    it = statements_.emplace(sql, stmt).first;
  }
  return Query(it->second);
}

void Connection::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw DbError(std::string("exec: ") + message);
  }
}

Database::Database(const std::string& path, unsigned poolSize) {
  for (unsigned i = 0; i < std::max(poolSize, 1u); ++i) pool_.add(std::make_unique<Connection>(path));
}

Transaction::Transaction(Database& db, Connection& conn, Kind kind) : conn_(conn) {
  if (kind == Kind::Write) {
    writeLock_ = std::unique_lock(db.writeMutex());
    conn_.exec("BEGIN IMMEDIATE");
  } else {
    conn_.exec("BEGIN");
  }
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  // Rolling back can only fail when SQLite already rolled back on its own; nothing is left to undo.
  sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  open_ = false;
}

}  // namespace velune::relay::sqlite
