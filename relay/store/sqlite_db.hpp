// Thin RAII over the SQLite C API: a pool of connections to one database file, cached prepared
// statements, and transactions that roll back unless committed. Errors throw DbError, which the store
// catches at the edge of each call; nothing above the store sees an exception from here.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/pool.hpp"

namespace velune::relay::sqlite {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One prepared statement in use; reset and unbound when it goes out of scope.
class Query {
 public:
  explicit Query(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int index, std::string_view text);
  Query& bind(int index, std::int64_t value);
  Query& bindBlob(int index, std::string_view bytes);
  Query& bindNull(int index);

  // True on a row, false once done.
  bool next();
  // Runs a statement that returns no row.
  void run();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The statement for this SQL, prepared once per connection.
  Query query(const char* sql);
  void exec(const char* sql);
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* raw() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

using Lease = Pool<Connection>::Lease;

class Database {
 public:
  // Opens (creating it when absent) the file in WAL mode with `poolSize` connections.
  Database(const std::string& path, unsigned poolSize);

  Lease acquire() { return pool_.acquire(); }
  // Held by whoever writes, so our own writers queue here instead of polling SQLite's busy lock.
  std::mutex& writeMutex() { return writeMu_; }

 private:
  Pool<Connection> pool_;
  std::mutex writeMu_;
};

// BEGIN (deferred, for reads) or BEGIN IMMEDIATE (for writes, under the write mutex); rolled back
// when destroyed before commit().
class Transaction {
 public:
  enum class Kind { Read, Write };
  Transaction(Database& db, Connection& conn, Kind kind);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  std::unique_lock<std::mutex> writeLock_;
  bool open_ = false;
};

}  // namespace velune::relay::sqlite
