/*
 * Opens a SQLite connection, prepares statements on it, binds values and steps through the rows,
 * and turns a failed open, prepare, bind or step into a StoreError that carries SQLite's own
 * message. A Statement keeps a reference to its Database for reporting errors, so the Database
 * must outlive it.
 */
#include "services/sqlite.h"

namespace orvu::services {

Database::Database(const std::string& path) {
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                     nullptr);
  // Taken over before the result is checked, because SQLite usually hands back a handle even when
  // opening fails: Fail reads its message from it, and it still has to be closed.
  handle_.reset(db);
  if (result != SQLITE_OK) Fail("cannot open " + path);
  sqlite3_busy_timeout(db, 2000);
}

void Database::ExecuteFixed(const char* sql) {
  if (sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

void Database::Fail(const std::string& what) const {
  const char* message = handle_ ? sqlite3_errmsg(handle_.get()) : "out of memory";
  throw StoreError("store: " + what + ": " + message);
}

Statement::Statement(Database& db, const char* sql) : db_(db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &statement, nullptr) != SQLITE_OK) db.Fail(sql);
  statement_.reset(statement);
}

Statement& Statement::Bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary string may be
  // bound.
  if (sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    db_.Fail("bind");
  }
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t number) {
  if (sqlite3_bind_int64(statement_.get(), index, number) != SQLITE_OK) db_.Fail("bind");
  return *this;
}

bool Statement::Step() {
  const int result = sqlite3_step(statement_.get());
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  db_.Fail("step");
}

std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(statement_.get(), column);
  // Asked for after the text, so the count is that of the UTF-8 form just returned.
  const int size = sqlite3_column_bytes(statement_.get(), column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
              : std::string();
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }

}  // namespace orvu::services
