// The records the reference services keep in their store.
#ifndef ORVU_SERVICES_RECORDS_H
#define ORVU_SERVICES_RECORDS_H

#include <cstdint>
#include <string>

namespace orvu::services {

struct Account {
  std::string userId;
  std::string email;         // for a QQ or WeChat account: "qq:" or "weixin:" and its name
  std::string nickname;      // UTF-8
  std::string passwordHash;  // as the client sent it (32 hex digits); empty for QQ and WeChat
};

// The membership record: the reader-user service answers the first four,
// the pay service the user type and the expiry date.
struct Membership {
  std::int64_t userType = 0;
  std::int64_t storageSize = 0;
  std::int64_t trafficSize = 0;
  std::string balance = "0.00";
  std::string expireDate;  // "2025-1-1"; empty: none
};

struct RewardEntry {
  std::string nickname;  // UTF-8
  std::string meal;      // UTF-8
};

struct FeedbackRecord {
  std::int64_t id = 0;
  std::string userId;
  std::string fileType;
  std::string fileNum;
  std::string contact;  // UTF-8, as sent
  std::string content;  // UTF-8, as sent
  std::string fileName;     // the name the client announced, kept only as data
  std::string storedFile;   // the service's own file under the data folder; empty without bytes
  std::int64_t fileSize = 0;
};

}  // namespace orvu::services

#endif
