// The services' state in one SQLite database under the data folder:
// accounts, one-time tokens (registration and login keys, authorize states,
// page and order tokens), login sessions, verification codes, membership
// records, the reward list and received feedback. Safe to use from the
// server's threads; every method throws StoreError when SQLite fails.
#ifndef ORVU_SERVICES_STORE_H
#define ORVU_SERVICES_STORE_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/records.h"
#include "services/sqlite.h"

namespace orvu::services {

// What a one-time token was issued for.
struct TokenRecord {
  std::string mid;      // the machine it was issued to; may be empty
  std::string subject;  // an e-mail address, a user id, a login kind
};

struct RewardList {
  std::int64_t vipCount = 0;
  std::vector<RewardEntry> entries;
};

class Store {
 public:
  explicit Store(const std::string& dataDir);

  // --- Accounts ---
  // The new user id; nullopt when the address is taken (compared without case).
  std::optional<std::string> AddAccount(const std::string& email, const std::string& nickname,
                                        const std::string& passwordHash);
  std::optional<Account> FindAccountByEmail(const std::string& email);
  std::optional<Account> FindAccountById(const std::string& userId);
  bool SetPasswordHash(const std::string& email, const std::string& passwordHash);

  // --- One-time tokens ---
  std::string IssueToken(const std::string& kind, const std::string& mid, const std::string& subject);
  // The token's record when it was issued with that kind no longer than
  // `maxAgeSeconds` ago; it is used up either way.
  std::optional<TokenRecord> ConsumeToken(const std::string& kind, const std::string& value,
                                          std::int64_t maxAgeSeconds);

  // --- Sessions ---
  void StartSession(const std::string& userId, const std::string& mid);
  void EndSession(const std::string& userId, const std::string& mid);
  void EndAllSessions(const std::string& userId);
  bool SessionActive(const std::string& userId, const std::string& mid);

  // --- Verification codes (one per address, the latest) ---
  void SetVerificationCode(const std::string& email, const std::string& code);
  std::optional<std::string> VerificationCode(const std::string& email);
  void DeleteVerificationCode(const std::string& email);

  // --- Membership records ---
  void SetMembership(const std::string& userId, const Membership& record);
  std::optional<Membership> FindMembership(const std::string& userId);

  // --- Rewards ---
  void SetRewards(const RewardList& rewards);
  RewardList Rewards();

  // --- Feedback ---
  std::int64_t AddFeedback(const FeedbackRecord& record);
  std::vector<FeedbackRecord> Feedback();

 private:
  std::mutex lock_;
  Database db_;
};

// 32 random lower-case hexadecimal digits.
std::string RandomToken();
// `digits` random decimal digits.
std::string RandomDigits(std::size_t digits);

}  // namespace orvu::services

#endif
