/*
 * Keeps the state in SQLite tables, with one method for each kind of read or change. The methods
 * take lock_ before they touch the connection, so threads use it one at a time. Where several
 * statements must succeed together, a Transaction declared after the guard covers them and rolls
 * back, still under the lock, unless Commit was reached. The constructor creates the schema, so
 * the tables exist before a method can run. Account ids are integers in the accounts table but
 * decimal text in the other tables and in the interface.
 */
#include "services/store.h"

#include <openssl/rand.h>

#include <ctime>
#include <filesystem>

namespace orvu::services {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  user_id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  nickname TEXT NOT NULL,
  password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  value TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  mid TEXT NOT NULL,
  subject TEXT NOT NULL,
  issued INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  user_id TEXT NOT NULL,
  mid TEXT NOT NULL,
  active INTEGER NOT NULL,
  PRIMARY KEY(user_id, mid));
CREATE TABLE IF NOT EXISTS verification_codes(
  email TEXT PRIMARY KEY COLLATE NOCASE,
  code TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS memberships(
  user_id TEXT PRIMARY KEY,
  user_type INTEGER NOT NULL,
  storage_size INTEGER NOT NULL,
  traffic_size INTEGER NOT NULL,
  balance TEXT NOT NULL,
  expire_date TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rewards(
  position INTEGER PRIMARY KEY,
  nickname TEXT NOT NULL,
  meal TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reward_count(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  vip_count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS feedback(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  file_type TEXT NOT NULL,
  file_num TEXT NOT NULL,
  contact TEXT NOT NULL,
  content TEXT NOT NULL,
  file_name TEXT NOT NULL,
  stored_file TEXT NOT NULL,
  file_size INTEGER NOT NULL);
)sql";

// The id given to the first account, while the accounts table is still empty.
constexpr std::int64_t kFirstUserId = 10001;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Creates the folder first, since SQLite creates a missing database file but not a missing folder.
// Store calls this while initialising db_, so the folder is there before the connection opens.
std::string DatabasePath(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  return (std::filesystem::path(dataDir) / "services.sqlite3").string();
}

// A user id is the decimal text of the row's key; anything else names no one.
std::optional<std::int64_t> ParseUserId(const std::string& userId) {
  // Eighteen digits are at most 999999999999999999, which fits in 64 bits, so the loop below
  // cannot overflow. A nineteenth digit could.
  if (userId.empty() || userId.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : userId) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Relies on the column order user_id, email, nickname, password_hash, which both account queries
// select, and on a row that Step has just reached.
Account ReadAccount(const Statement& row) {
  return Account{std::to_string(row.Int(0)), row.Text(1), row.Text(2), row.Text(3)};
}

// Takes SQLite's write lock at the start, so no other connection can change what a method has read
// before it writes. Leaving the scope without Commit, by an early return or an exception, undoes
// the changes.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.ExecuteFixed("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Calls SQLite directly and ignores the result, because ExecuteFixed can throw and an
    // exception leaving a destructor would end the process.
    if (!committed_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    db_.ExecuteFixed("COMMIT");
    // Set after COMMIT has succeeded; when it throws, the destructor still rolls back.
    committed_ = true;
  }

 private:
  Database& db_;
  bool committed_ = false;
};

}  // namespace

// Turns each of 16 random bytes into two digits, the high half first, so 0xA7 becomes "a7".
std::string RandomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw StoreError("no random bytes");
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

std::string RandomDigits(std::size_t digits) {
  std::string text;
  while (text.size() < digits) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw StoreError("no random bytes");
    // The values 0 to 249 hold each last digit 25 times, for example 237 gives '7'. The values 250
    // to 255 would make 0 to 5 more likely, so they are dropped and another byte is drawn.
    if (byte < 250) text.push_back(static_cast<char>('0' + byte % 10));  // no modulo bias
  }
  return text;
}

Store::Store(const std::string& dataDir) : db_(DatabasePath(dataDir)) {
  db_.ExecuteFixed("PRAGMA journal_mode=WAL");
  db_.ExecuteFixed(kSchema);
}

// The check for a taken address, the choice of the id and the insert share one transaction, so
// another connection cannot take the address or the id in between. A taken address returns before
// anything was written.
std::optional<std::string> Store::AddAccount(const std::string& email, const std::string& nickname,
                                             const std::string& passwordHash) {
  std::lock_guard guard(lock_);
  Transaction transaction(db_);
  {
    Statement taken(db_, "SELECT 1 FROM accounts WHERE email = ?1");
    if (taken.Bind(1, email).Step()) return std::nullopt;
  }
  // MAX over an empty table is NULL, and NULL + 1 stays NULL, so IFNULL falls back to 10001. With
  // 10001 and 10002 present the next id is 10003.
  Statement next(db_, "SELECT IFNULL(MAX(user_id) + 1, ?1) FROM accounts");
  next.Bind(1, kFirstUserId).Step();
  const std::int64_t userId = next.Int(0);
  Statement insert(db_,
                   "INSERT INTO accounts(user_id, email, nickname, password_hash) "
                   "VALUES(?1, ?2, ?3, ?4)");
  insert.Bind(1, userId).Bind(2, email).Bind(3, nickname).Bind(4, passwordHash).Run();
  transaction.Commit();
  return std::to_string(userId);
}

std::optional<Account> Store::FindAccountByEmail(const std::string& email) {
  std::lock_guard guard(lock_);
  Statement query(db_,
                  "SELECT user_id, email, nickname, password_hash FROM accounts WHERE email = ?1");
  if (!query.Bind(1, email).Step()) return std::nullopt;
  return ReadAccount(query);
}

std::optional<Account> Store::FindAccountById(const std::string& userId) {
  // Needs no database, so text that is not a number is turned away before the lock is taken.
  const auto id = ParseUserId(userId);
  if (!id) return std::nullopt;
  std::lock_guard guard(lock_);
  Statement query(db_,
                  "SELECT user_id, email, nickname, password_hash FROM accounts WHERE user_id = ?1");
  if (!query.Bind(1, *id).Step()) return std::nullopt;
  return ReadAccount(query);
}

bool Store::SetPasswordHash(const std::string& email, const std::string& passwordHash) {
  std::lock_guard guard(lock_);
  Statement update(db_, "UPDATE accounts SET password_hash = ?2 WHERE email = ?1");
  update.Bind(1, email).Bind(2, passwordHash).Run();
  // The count belongs to the connection's latest change, so it has to be read under the same lock
  // as the update. It is 0 when no account has the address, and 1 even when the new hash equals
  // the old one.
  return sqlite3_changes(db_.Handle()) > 0;
}

// The kind is stored with the value, and ConsumeToken asks for both, so a token issued for one
// purpose does not work for another.
std::string Store::IssueToken(const std::string& kind, const std::string& mid,
                              const std::string& subject) {
  const std::string value = RandomToken();
  std::lock_guard guard(lock_);
  Statement insert(db_,
                   "INSERT INTO tokens(value, kind, mid, subject, issued) VALUES(?1, ?2, ?3, ?4, ?5)");
  insert.Bind(1, value).Bind(2, kind).Bind(3, mid).Bind(4, subject).Bind(5, Now()).Run();
  return value;
}

// Reading and deleting happen under one lock and in one transaction, so of two callers with the
// same token one gets the record and the other nullopt. A value asked for with the wrong kind is
// not found and stays in the table.
std::optional<TokenRecord> Store::ConsumeToken(const std::string& kind, const std::string& value,
                                               std::int64_t maxAgeSeconds) {
  std::lock_guard guard(lock_);
  Transaction transaction(db_);
  Statement query(db_, "SELECT mid, subject, issued FROM tokens WHERE value = ?1 AND kind = ?2");
  if (!query.Bind(1, value).Bind(2, kind).Step()) return std::nullopt;
  TokenRecord record{query.Text(0), query.Text(1)};
  // The limit itself still counts as fresh: with a maximum age of 300, a token issued at 1000 is
  // accepted at 1300 and refused at 1301.
  const bool fresh = Now() - query.Int(2) <= maxAgeSeconds;
  Statement remove(db_, "DELETE FROM tokens WHERE value = ?1");
  remove.Bind(1, value).Run();
  transaction.Commit();
  // Decided after the commit, so that an expired token is deleted too instead of being rolled
  // back.
  if (!fresh) return std::nullopt;
  return record;
}

// A user has one row for each machine; logging in again on the same machine turns the existing row
// active instead of failing on the primary key.
void Store::StartSession(const std::string& userId, const std::string& mid) {
  std::lock_guard guard(lock_);
  Statement upsert(db_,
                   "INSERT INTO sessions(user_id, mid, active) VALUES(?1, ?2, 1) "
                   "ON CONFLICT(user_id, mid) DO UPDATE SET active = 1");
  upsert.Bind(1, userId).Bind(2, mid).Run();
}

// The row stays with active set to 0, and a pair that was never stored changes nothing.
void Store::EndSession(const std::string& userId, const std::string& mid) {
  std::lock_guard guard(lock_);
  Statement update(db_, "UPDATE sessions SET active = 0 WHERE user_id = ?1 AND mid = ?2");
  update.Bind(1, userId).Bind(2, mid).Run();
}

void Store::EndAllSessions(const std::string& userId) {
  std::lock_guard guard(lock_);
  Statement update(db_, "UPDATE sessions SET active = 0 WHERE user_id = ?1");
  update.Bind(1, userId).Run();
}

bool Store::SessionActive(const std::string& userId, const std::string& mid) {
  std::lock_guard guard(lock_);
  Statement query(db_, "SELECT active FROM sessions WHERE user_id = ?1 AND mid = ?2");
  // A missing row and an ended session both give false; Step must succeed before the column may be
  // read.
  return query.Bind(1, userId).Bind(2, mid).Step() && query.Int(0) != 0;
}

// A later code overwrites the earlier one for the address, so the earlier one stops matching.
void Store::SetVerificationCode(const std::string& email, const std::string& code) {
  std::lock_guard guard(lock_);
  Statement upsert(db_,
                   "INSERT INTO verification_codes(email, code) VALUES(?1, ?2) "
                   "ON CONFLICT(email) DO UPDATE SET code = excluded.code");
  upsert.Bind(1, email).Bind(2, code).Run();
}

// Reading leaves the code in place; it goes away through DeleteVerificationCode or is replaced by
// a newer one.
std::optional<std::string> Store::VerificationCode(const std::string& email) {
  std::lock_guard guard(lock_);
  Statement query(db_, "SELECT code FROM verification_codes WHERE email = ?1");
  if (!query.Bind(1, email).Step()) return std::nullopt;
  return query.Text(0);
}

void Store::DeleteVerificationCode(const std::string& email) {
  std::lock_guard guard(lock_);
  Statement remove(db_, "DELETE FROM verification_codes WHERE email = ?1");
  remove.Bind(1, email).Run();
}

void Store::SetMembership(const std::string& userId, const Membership& record) {
  std::lock_guard guard(lock_);
  // REPLACE drops an existing row for the user and writes a new one, so the record passed in must
  // be complete: nothing of the old one is merged.
  Statement upsert(db_,
                   "INSERT OR REPLACE INTO memberships(user_id, user_type, storage_size, "
                   "traffic_size, balance, expire_date) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  upsert.Bind(1, userId)
      .Bind(2, record.userType)
      .Bind(3, record.storageSize)
      .Bind(4, record.trafficSize)
      .Bind(5, record.balance)
      .Bind(6, record.expireDate)
      .Run();
}

std::optional<Membership> Store::FindMembership(const std::string& userId) {
  std::lock_guard guard(lock_);
  Statement query(db_,
                  "SELECT user_type, storage_size, traffic_size, balance, expire_date "
                  "FROM memberships WHERE user_id = ?1");
  if (!query.Bind(1, userId).Step()) return std::nullopt;
  return Membership{query.Int(0), query.Int(1), query.Int(2), query.Text(3), query.Text(4)};
}

// Replaces the list and the count in one transaction; a failure halfway leaves the earlier list as
// it was.
void Store::SetRewards(const RewardList& rewards) {
  std::lock_guard guard(lock_);
  Transaction transaction(db_);
  // Has to come before the inserts, because positions start at 0 again and would collide with the
  // old rows' primary keys.
  db_.ExecuteFixed("DELETE FROM rewards");
  std::int64_t position = 0;
  for (const RewardEntry& entry : rewards.entries) {
    Statement insert(db_, "INSERT INTO rewards(position, nickname, meal) VALUES(?1, ?2, ?3)");
    insert.Bind(1, position++).Bind(2, entry.nickname).Bind(3, entry.meal).Run();
  }
  Statement count(db_, "INSERT OR REPLACE INTO reward_count(id, vip_count) VALUES(1, ?1)");
  count.Bind(1, rewards.vipCount).Run();
  transaction.Commit();
}

RewardList Store::Rewards() {
  std::lock_guard guard(lock_);
  RewardList rewards;
  Statement count(db_, "SELECT vip_count FROM reward_count WHERE id = 1");
  // Before the first SetRewards there is no row, and vipCount keeps its default of 0.
  if (count.Step()) rewards.vipCount = count.Int(0);
  Statement entries(db_, "SELECT nickname, meal FROM rewards ORDER BY position");
  while (entries.Step()) rewards.entries.push_back({entries.Text(0), entries.Text(1)});
  return rewards;
}

std::int64_t Store::AddFeedback(const FeedbackRecord& record) {
  std::lock_guard guard(lock_);
  Statement insert(db_,
                   "INSERT INTO feedback(user_id, file_type, file_num, contact, content, "
                   "file_name, stored_file, file_size) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  insert.Bind(1, record.userId)
      .Bind(2, record.fileType)
      .Bind(3, record.fileNum)
      .Bind(4, record.contact)
      .Bind(5, record.content)
      .Bind(6, record.fileName)
      .Bind(7, record.storedFile)
      .Bind(8, record.fileSize)
      .Run();
  // The connection remembers just its latest insert, so the id is read before the lock is released
  // and another thread can insert.
  return sqlite3_last_insert_rowid(db_.Handle());
}

std::vector<FeedbackRecord> Store::Feedback() {
  std::lock_guard guard(lock_);
  std::vector<FeedbackRecord> records;
  Statement query(db_,
                  "SELECT id, user_id, file_type, file_num, contact, content, file_name, "
                  "stored_file, file_size FROM feedback ORDER BY id");
  // Oldest first, since ids grow with each insert. The column numbers follow the SELECT list, so a
  // change to either must be made in both.
  while (query.Step()) {
    records.push_back(FeedbackRecord{query.Int(0), query.Text(1), query.Text(2), query.Text(3),
                                     query.Text(4), query.Text(5), query.Text(6), query.Text(7),
                                     query.Int(8)});
  }
  return records;
}

}  // namespace orvu::services
