// Thin RAII over SQLite: one connection, prepared statements with bound
// parameters only (no statement text is ever built from a value).
#ifndef ORVU_SERVICES_SQLITE_H
#define ORVU_SERVICES_SQLITE_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvu::services {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  explicit Database(const std::string& path);  // throws StoreError
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs fixed statements (the schema, BEGIN, COMMIT) that take no value.
  void ExecuteFixed(const char* sql);
  sqlite3* Handle() const { return handle_.get(); }
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Close> handle_;
};

class Statement {
 public:
  Statement(Database& db, const char* sql);  // throws StoreError
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1, as in "?1".
  Statement& Bind(int index, const std::string& text);
  Statement& Bind(int index, std::int64_t number);
  // True while a row is there; false when done.
  bool Step();
  void Run() { while (Step()) {} }
  std::string Text(int column) const;
  std::int64_t Int(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  Database& db_;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

}  // namespace orvu::services

#endif
