#include "store/pg_db.hpp"

#include <algorithm>
#include <cstdlib>

namespace velune::relay::pg {
namespace {

std::string messageOf(PGconn* conn, PGresult* result) {
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "libpq" : message;
}

}  // namespace

Params& Params::text(std::string_view value) {
  // libpq reads a zero-length binary value from its length alone, but never from a null pointer.
  values_.push_back(value.data() ? value.data() : "");
  lengths_.push_back(static_cast<int>(value.size()));
  formats_.push_back(1);
  return *this;
}

Params& Params::integer(std::int64_t value) {
  numbers_.push_back(std::to_string(value));
  values_.push_back(numbers_.back().c_str());
  lengths_.push_back(0);
  formats_.push_back(0);
  return *this;
}

Params& Params::null() {
  values_.push_back(nullptr);
  lengths_.push_back(0);
  formats_.push_back(0);
  return *this;
}

std::int64_t Rows::affected() const {
  const char* n = PQcmdTuples(result_.get());
  return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

std::string_view Rows::bytes(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column), static_cast<size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t Rows::integer(int row, int column) const {
  // int8, int2 and int4 only: a sum comes back as numeric, whose binary form is something else.
  Oid type = PQftype(result_.get(), column);
  if (type != 20 && type != 21 && type != 23) throw DbError("colonne " + std::to_string(column) + " non entière");
  auto raw = bytes(row, column);
  // Network byte order, sign-extended from the column's own width.
  std::uint64_t value = 0;
  for (unsigned char c : raw) value = (value << 8) | c;
  int bits = static_cast<int>(raw.size()) * 8;
  if (bits == 0) return 0;
  if (bits < 64 && (value >> (bits - 1)) & 1) value |= ~std::uint64_t{0} << bits;
  return static_cast<std::int64_t>(value);
}

Connection::Connection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string message = messageOf(conn_, nullptr);
    PQfinish(conn_);
    conn_ = nullptr;
    throw DbError("connexion : " + message);
  }
  exec("SET client_min_messages = warning");
}

Connection::~Connection() { PQfinish(conn_); }

void Connection::reconnect() {
  statements_.clear();
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) throw DbError("reconnexion : " + messageOf(conn_, nullptr));
  exec("SET client_min_messages = warning");
}

void Connection::fail(const char* stage, PGresult* result) {
  std::string state;
  if (result) {
    if (const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE)) state = s;
  }
  std::string message = std::string(stage) + ": " + messageOf(conn_, result);
  if (result) PQclear(result);
  throw DbError(message, state);
}

const std::string& Connection::prepared(const char* sql, int paramCount) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  std::string name = "s" + std::to_string(statements_.size());
  PGresult* r = PQprepare(conn_, name.c_str(), sql, paramCount, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) fail("prepare", r);
  PQclear(r);
  return statements_.emplace(sql, std::move(name)).first->second;
}

Rows Connection::query(const char* sql, const Params& params) {
  const std::string& name = prepared(sql, params.size());
  PGresult* r =
      PQexecPrepared(conn_, name.c_str(), params.size(), params.values(), params.lengths(), params.formats(), 1);
  auto status = PQresultStatus(r);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail("query", r);
  return Rows(r);
}

void Connection::each(const char* sql, const Params& params, const std::function<void(const Rows& row)>& onRow) {
  const std::string& name = prepared(sql, params.size());
  if (!PQsendQueryPrepared(conn_, name.c_str(), params.size(), params.values(), params.lengths(), params.formats(), 1))
    fail("send");
  if (!PQsetSingleRowMode(conn_)) fail("single-row");
  std::string failure;
  std::string state;
  // Every result is drained, even after a failure, so the connection is ready for the next call.
  while (PGresult* r = PQgetResult(conn_)) {
    Rows rows(r);
    auto status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE) {
      if (failure.empty()) {
        try {
          onRow(rows);
        } catch (const std::exception& e) {
          failure = e.what();
        }
      }
    } else if (status != PGRES_TUPLES_OK && failure.empty()) {
      failure = "query: " + messageOf(conn_, r);
      if (const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE)) state = s;
    }
  }
  if (!failure.empty()) throw DbError(failure, state);
}

void Connection::exec(const char* sql) {
  PGresult* r = PQexec(conn_, sql);
  auto status = PQresultStatus(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail("exec", r);
  PQclear(r);
}

Pool::Pool(const std::string& url, unsigned size) {
  for (unsigned i = 0; i < std::max(size, 1u); ++i) pool_.add(std::make_unique<Connection>(url));
}

Lease Pool::acquire() {
  Lease lease = pool_.acquire();
  // A server restart leaves every pooled connection dead; each is opened again on its next use.
  if (lease->broken()) lease->reconnect();
  return lease;
}

Transaction::Transaction(Connection& conn) : conn_(conn) {
  conn_.exec("BEGIN ISOLATION LEVEL READ COMMITTED");
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  // A failed rollback means the connection is gone, and the server drops the transaction with it.
  PQclear(PQexec(conn_.raw(), "ROLLBACK"));
}

void Transaction::commit() {
  open_ = false;
  conn_.exec("COMMIT");
}

}  // namespace velune::relay::pg
