// `--migrate-from-sqlite`: a one-couple relay's SQLite data copied into a PostgreSQL store.
#pragma once

#include <string>

#include "result.hpp"
#include "store/pg_store.hpp"

namespace velune::relay {

// Copies every table of `folder`/relay.sqlite3 in one transaction, compares row counts and byte sizes
// of both sides before committing, and answers a French summary for the operator. A space, token or
// secret already in the database stops the copy with nothing written.
Result<std::string> migrateFromSqlite(const std::string& folder, PgStore& store);

}  // namespace velune::relay
