// Thin RAII over libpq: a small pool of connections to one PostgreSQL database, statements prepared
// once per connection, parameters always bound (never spliced into SQL), and every result read in
// binary form so text, bytes and numbers come back exactly as stored. Errors throw DbError, which the
// store catches at the edge of each call.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/pool.hpp"

namespace velune::relay::pg {

struct DbError : std::runtime_error {
  DbError(const std::string& message, std::string state = {})
      : std::runtime_error(message), sqlstate(std::move(state)) {}
  // The server's five-character error code; empty when the failure was not the server's answer.
  std::string sqlstate;
  // A serialization failure or deadlock: the whole transaction may simply be tried again.
  bool retryable() const { return sqlstate == "40001" || sqlstate == "40P01"; }
  bool uniqueViolation() const { return sqlstate == "23505"; }
};

// Parameters of one statement. Text and bytes go in binary form, pointing into the caller's memory
// (so a large photo is not copied here) and safe for any byte; numbers go as decimal text.
class Params {
 public:
  Params& text(std::string_view value);
  Params& bytes(std::string_view value) { return text(value); }
  Params& integer(std::int64_t value);
  Params& null();

  int size() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::deque<std::string> numbers_;  // a deque keeps each number's address while more are added
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

// The rows of one statement; binary columns.
class Rows {
 public:
  explicit Rows(PGresult* result) : result_(result, PQclear) {}

  int size() const { return PQntuples(result_.get()); }
  bool empty() const { return size() == 0; }
  // Rows written by an INSERT, UPDATE or DELETE.
  std::int64_t affected() const;
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) == 1; }
  std::string_view bytes(int row, int column) const;
  std::string text(int row, int column) const { return std::string(bytes(row, column)); }
  // int2, int4 or int8 columns.
  std::int64_t integer(int row, int column) const;
  bool boolean(int row, int column) const { return bytes(row, column) == std::string_view("\1", 1); }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class Connection {
 public:
  explicit Connection(const std::string& url);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs `sql` as a statement prepared once on this connection.
  Rows query(const char* sql, const Params& params = {});
  // Streams the rows one at a time, so a large result never sits whole in libpq's memory.
  void each(const char* sql, const Params& params, const std::function<void(const Rows& row)>& onRow);
  // Plain statements without parameters: BEGIN, COMMIT, schema text.
  void exec(const char* sql);
  // A lost connection is opened again before its next use; its prepared statements are gone with it.
  bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }
  void reconnect();
  PGconn* raw() { return conn_; }

 private:
  const std::string& prepared(const char* sql, int paramCount);
  [[noreturn]] void fail(const char* stage, PGresult* result = nullptr);

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> statements_;  // SQL text to statement name
};

using Lease = relay::Pool<Connection>::Lease;

// The pool of one process; a connection lost since its last use is opened again when lent.
class Pool {
 public:
  // Opens `size` connections at once, so a wrong address or password is told at start.
  Pool(const std::string& url, unsigned size);
  Lease acquire();
  relay::PoolUse use() { return pool_.use(); }

 private:
  relay::Pool<Connection> pool_;
};

// BEGIN at READ COMMITTED; rolled back when destroyed before commit().
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool open_ = false;
};

}  // namespace velune::relay::pg
