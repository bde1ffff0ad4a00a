// The pay service's data paths: the office membership record, the reward
// list and the feedback upload. The payment pages are payment_pages.cpp.
#include <filesystem>
#include <fstream>

#include "services/handlers.h"
#include "services/json_text.h"
#include "services/result_codes.h"

namespace orvu::services {
namespace {

Answer ShortAnswer(int value) { return Answer{200, std::to_string(value)}; }

// The suggestion text of an upload: userid, filetype, filenum, contact and
// feedbackcontent, joined by "&" and not escaped. The message comes last
// and may hold "&" itself, so each field runs up to the next field's name.
bool ReadSuggestion(const std::string& text, FeedbackRecord& record) {
  static const char* const kNames[] = {"userid=", "&filetype=", "&filenum=", "&contact=",
                                       "&feedbackcontent="};
  std::string* const targets[] = {&record.userId, &record.fileType, &record.fileNum,
                                  &record.contact, &record.content};
  if (text.rfind(kNames[0], 0) != 0) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t valueStart = start + std::char_traits<char>::length(kNames[i]);
    if (i == 4) {
      *targets[i] = text.substr(valueStart);
      break;
    }
    const std::size_t next = text.find(kNames[i + 1], valueStart);
    if (next == std::string::npos) return false;
    *targets[i] = text.substr(valueStart, next - valueStart);
    start = next;
  }
  return true;
}

// The attachment goes into a file whose name the service makes; the name
// the client announced is kept only as data.
std::string StoreAttachment(const std::string& dataDir, const std::string& bytes) {
  const std::filesystem::path folder = std::filesystem::path(dataDir) / "attachments";
  std::filesystem::create_directories(folder);
  const std::string relative = "attachments/" + RandomToken() + ".bin";
  std::ofstream out(std::filesystem::path(dataDir) / relative, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw StoreError("cannot write an attachment");
  return relative;
}

}  // namespace

Answer HandleOfficeUserInfo(const Call& call) {
  const std::string userId = call.request.Value("userid");
  if (!call.context.store.FindAccountById(userId)) return ShortAnswer(short_code::kUnknownUser);
  const Membership record = call.context.store.FindMembership(userId).value_or(Membership{});
  Json answer(cJSON_CreateObject());
  cJSON_AddNumberToObject(answer.get(), "usertype", static_cast<double>(record.userType));
  cJSON_AddStringToObject(answer.get(), "expiredate", record.expireDate.c_str());
  return JsonAnswer(answer);
}

Answer HandleRewards(const Call& call) {
  const RewardList rewards = call.context.store.Rewards();
  Json answer(cJSON_CreateObject());
  cJSON_AddNumberToObject(answer.get(), "vipcount", static_cast<double>(rewards.vipCount));
  cJSON* list = cJSON_AddArrayToObject(answer.get(), "vipinfo");
  for (const RewardEntry& entry : rewards.entries) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "userNickname", entry.nickname.c_str());
    cJSON_AddStringToObject(item, "vipMeal", entry.meal.c_str());
    cJSON_AddItemToArray(list, item);
  }
  return JsonAnswer(answer);
}

Answer HandleFeedback(const Call& call) {
  const ReceivedPart* suggestion = nullptr;
  const ReceivedPart* file = nullptr;
  for (const ReceivedPart& part : call.request.parts) {
    if (part.name == "SuggestText" && !suggestion) suggestion = &part;
    if (part.name == "FileData" && !file) file = &part;
  }
  FeedbackRecord record;
  if (!suggestion || !ReadSuggestion(suggestion->bytes, record)) {
    return Answer{200, std::to_string(passport_code::kMissingField) + "&missing SuggestText fields"};
  }
  if (file) {
    record.fileName = file->fileName;
    record.fileSize = static_cast<std::int64_t>(file->bytes.size());
    if (!file->bytes.empty()) record.storedFile = StoreAttachment(call.context.dataDir, file->bytes);
  }
  record.id = call.context.store.AddFeedback(record);
  return Answer{200, "0"};
}

}  // namespace orvu::services
