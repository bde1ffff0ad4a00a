/*
 * Turns the raw values and texts that come with the library's messages into sentences and small
 * structs the panel can show. The describing functions map a code to a sentence and keep the
 * number in it, so an unknown code can still be identified. The readers split a text with the
 * accessors from texts.h and return copies of its fields. An unusable text shows as a missing
 * code, a cleared flag or ok left false. Nothing is shared between calls, so their order does not
 * matter.
 */
#include "messages.h"

#include "texts.h"

namespace panel {

std::string DescribeFailure(std::intptr_t code) {
  switch (code) {
    case NETSDK_FAIL_RESOLVE:
      return "The service's host name could not be resolved (code 6).";
    case NETSDK_FAIL_TIMEOUT:
      return "The service did not answer in time (code 28).";
    case NETSDK_FAIL_TRANSPORT:
      return "The service could not be reached (code -1).";
    case NETSDK_FAIL_EXTERNAL_LOGIN:
      return "The QQ or WeChat sign-in could not reach the service (code 20).";
    default:
      break;
  }
  // The named codes are matched first, so only the rest are tested as HTTP statuses: 503 is
  // reported as one, 600 falls through to the general sentence.
  if (code >= 100 && code <= 599) {
    return "The service answered with HTTP status " + std::to_string(code) + ".";
  }
  return "The request failed (code " + std::to_string(code) + ").";
}

std::string DescribeResultCode(long code) {
  const std::string suffix = " (result code " + std::to_string(code) + ").";
  switch (code) {
    case 0: return "Done" + suffix;
    case 1001: return "The service refused the request's signature" + suffix;
    case 1002: return "A required field is missing" + suffix;
    case 1003: return "This address is registered already" + suffix;
    case 1004: return "No account has this address" + suffix;
    case 1005: return "Wrong password" + suffix;
    case 1006: return "The sign-in key has expired; please try again" + suffix;
    case 1007: return "Wrong verification code" + suffix;
    case 1008: return "The service could not store this; please try later" + suffix;
    default: return "The service answered with an unknown result" + suffix;
  }
}

std::string DescribeShortAnswer(std::intptr_t code) {
  const std::string suffix = " (answer " + std::to_string(code) + ").";
  switch (code) {
    case -1: return "The service refused the request's signature" + suffix;
    case -2: return "The service could not read the request" + suffix;
    case -3: return "The service knows no account with this user id" + suffix;
    case -4: return "The service could not read its records; please try later" + suffix;
    default: return "The service gave an unknown short answer" + suffix;
  }
}

AccountAnswer ReadAccountAnswer(const NetChar* text) {
  AccountAnswer answer;
  // The whole text is checked first because AmpField gives nullopt both for unreadable text and
  // past the last field; the loop below could not tell the two apart.
  if (text == nullptr || !ToUtf8(text)) return answer;  // no code: not readable
  for (unsigned i = 0;; ++i) {
    auto field = AmpField(text, i);
    if (!field) break;
    answer.fields.push_back(std::move(*field));
  }
  // "1003&x" gives code 1003 and two fields; a first field such as "10a" leaves the code unset but
  // keeps the fields.
  if (!answer.fields.empty()) answer.code = StrictNumber(answer.fields[0]);
  return answer;
}

RecordAnswer ReadRecord(std::uintptr_t wParam, std::intptr_t lParam) {
  RecordAnswer answer;
  if (wParam == 0) {
    answer.shortAnswer = lParam;
    return answer;
  }
  const auto text = ToUtf8(reinterpret_cast<const NetChar*>(wParam));
  if (!text) {
    answer.readable = false;
    return answer;
  }
  answer.fields = RecordFields(*text);
  return answer;
}

LoginHandOff ReadLoginHandOff(const NetChar* payload) {
  LoginHandOff handOff;
  const auto userId = HandOffField(payload, 0);
  const auto rest = HandOffField(payload, 1);
  const auto avatar = HandOffField(payload, 2);
  // The avatar field must be present but may be empty: the sign-in still counts, with an empty
  // avatarPath.
  if (!userId || !rest || !avatar || userId->empty() || *userId == "user_error") return handOff;
  handOff.ok = true;
  handOff.userId = *userId;
  handOff.defaultIcon = *avatar == "orvu_Default_icon";
  if (!handOff.defaultIcon) handOff.avatarPath = *avatar;
  // The rest is an "&" text of name=value pairs; the accessor splits it.
  const NetWideString restText = ToWide(*rest);
  for (unsigned i = 0;; ++i) {
    const auto pair = AmpField(restText.c_str(), i);
    if (!pair) break;
    // Matches only at the start of the pair; 9 is the length of "nickname=", so "nickname=Ann"
    // yields "Ann". A repeated name overwrites the earlier one.
    if (pair->rfind("nickname=", 0) == 0) handOff.nickname = pair->substr(9);
  }
  return handOff;
}

PaymentHandOff ReadPaymentHandOff(const NetChar* payload) {
  PaymentHandOff handOff;
  std::string* const order[] = {&handOff.userType, &handOff.package, &handOff.expiry,
                                &handOff.userId};
  unsigned present = 0;
  // `present` is both the next index and the count of fields filled; the first missing or empty
  // field ends the reading.
  for (std::string* field : order) {
    auto value = HandOffField(payload, present);
    if (!value || value->empty()) break;
    *field = std::move(*value);
    ++present;
  }
  // Only a numeric user type is required; the other fields may be empty even when ok is true.
  handOff.ok = present > 0 && StrictNumber(handOff.userType).has_value();
  return handOff;
}

const char* MessageName(std::uint32_t number) {
  const char* name = NetSdkMessageName(number);
  return name ? name : "an unknown message";
}

}  // namespace panel
