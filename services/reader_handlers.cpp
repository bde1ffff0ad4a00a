// The reader-user service: the membership record with storage, traffic
// and balance.
#include "services/handlers.h"
#include "services/json_text.h"
#include "services/result_codes.h"

namespace orvu::services {

// An unknown user gets a bare number instead of JSON. A known user without a membership record
// gets the defaults: zeros and the balance "0.00".
Answer HandleReaderUserInfo(const Call& call) {
  const std::string userId = call.request.Value("userid");
  if (!call.context.store.FindAccountById(userId)) {
    return Answer{200, std::to_string(short_code::kUnknownUser)};
  }
  const Membership record = call.context.store.FindMembership(userId).value_or(Membership{});
  Json answer(cJSON_CreateObject());
  cJSON_AddNumberToObject(answer.get(), "usertype", static_cast<double>(record.userType));
  cJSON_AddNumberToObject(answer.get(), "storagesize", static_cast<double>(record.storageSize));
  cJSON_AddNumberToObject(answer.get(), "trafficsize", static_cast<double>(record.trafficSize));
  // The balance is sent as a string, which keeps its two decimals; the sizes go out as doubles,
  // exact up to 2^53.
  cJSON_AddStringToObject(answer.get(), "balance", record.balance.c_str());
  return JsonAnswer(answer);
}

}  // namespace orvu::services
