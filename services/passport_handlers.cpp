// The passport's account paths. Answers are "&"-joined texts whose first
// field is the result code (services/result_codes.h), except the key and
// authorize answers (a query fragment for the client's next request) and
// the login status (a decimal number).
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "services/handlers.h"
#include "services/result_codes.h"

namespace orvu::services {
namespace {

namespace code = passport_code;

// Ten minutes, applied to registration keys, login keys and authorize states alike.
constexpr std::int64_t kKeyLifetimeSeconds = 600;

// The HTTP status is 200 even for a refusal; the client learns the outcome from the leading
// number. Without `rest` there is no trailing "&".
Answer AccountAnswer(int resultCode, const std::string& rest = {}) {
  return Answer{200, rest.empty() ? std::to_string(resultCode)
                                  : std::to_string(resultCode) + "&" + rest};
}

// Fills `missing` when one of the fields is absent or empty.
bool LacksField(const Call& call, std::initializer_list<const char*> names, Answer& missing) {
  for (const char* name : names) {
    // Fields are tested in the order listed, and the answer names the first one lacking.
    if (call.request.Value(name).empty()) {
      missing = AccountAnswer(code::kMissingField, std::string("missing ") + name);
      return true;
    }
  }
  return false;
}

// The one-time key the second registration or login request carries, valid
// only for the machine and address it was issued to.
bool KeyIsValid(const Call& call, const char* kind) {
  // `kind` is both the token's kind in the store and the name of the request field that carries
  // it. ConsumeToken runs before the machine and address are compared, so it has been called even
  // when that comparison fails.
  const auto record = call.context.store.ConsumeToken(kind, call.request.Value(kind), kKeyLifetimeSeconds);
  return record && record->mid == call.request.Value("mid") && record->subject == call.Text("email");
}

Answer IssueKey(const Call& call, const char* kind) {
  Answer missing;
  if (LacksField(call, {"mid", "email"}, missing)) return missing;
  // The address is read with Text(), as in KeyIsValid; both sides must read it the same way or the
  // later comparison could fail.
  const std::string key = call.context.store.IssueToken(kind, call.request.Value("mid"), call.Text("email"));
  return Answer{200, std::string(kind) + "=" + key};
}

// Writes the code where a development mail drop would deliver it.
void DeliverVerificationCode(const Call& call, const std::string& email, const std::string& verification) {
  const auto outbox = std::filesystem::path(call.context.dataDir) / "outbox";
  std::filesystem::create_directories(outbox);
  // The random file name keeps messages apart, so a second code for one address does not overwrite
  // the first message.
  std::ofstream mail(outbox / (RandomToken() + ".txt"), std::ios::binary);
  mail << "To: " << email << "\nSubject: Your verification code\n\n" << verification << "\n";
}

// Shared start of the QQ and WeChat logins. It trades the state from HandleAuthorize for a page
// token and answers with the full address of the login page, ending in "?token=" and that token.
// The state must have been issued to the same `mid`.
Answer ExternalLogin(const Call& call, const char* pageKind, const char* pagePath) {
  Answer missing;
  if (LacksField(call, {"mid", "state"}, missing)) return missing;
  const std::string mid = call.request.Value("mid");
  const auto state = call.context.store.ConsumeToken("authorize", call.request.Value("state"), kKeyLifetimeSeconds);
  if (!state || state->mid != mid) return AccountAnswer(code::kBadKey, "authorize state not valid");
  // The subject stays empty because no account is known yet at this point; only the machine is
  // bound to the token.
  const std::string page = call.context.store.IssueToken(pageKind, mid, "");
  return Answer{200, call.BaseUrl(Service::Passport) + pagePath + "?token=" + page};
}

}  // namespace

Answer HandleRegKey(const Call& call) { return IssueKey(call, "reg_key"); }

Answer HandleLoginKey(const Call& call) { return IssueKey(call, "log_key"); }

// Second step of registration, after HandleRegKey. The key is checked before the account is added,
// so a client whose address turns out to be taken needs a new key for its next try. The nickname
// is optional and may be empty.
Answer HandleRegister(const Call& call) {
  Answer missing;
  if (LacksField(call, {"mid", "email", "password", "reg_key"}, missing)) return missing;
  if (!KeyIsValid(call, "reg_key")) return AccountAnswer(code::kBadKey, "registration key not valid");
  const auto userId = call.context.store.AddAccount(call.Text("email"), call.Text("nickname"),
                                                    call.request.Value("password"));
  if (!userId) return AccountAnswer(code::kAlreadyRegistered, "account already registered");
  return AccountAnswer(code::kSuccess, *userId);
}

Answer HandleLogin(const Call& call) {
  Answer missing;
  if (LacksField(call, {"mid", "email", "password", "log_key"}, missing)) return missing;
  if (!KeyIsValid(call, "log_key")) return AccountAnswer(code::kBadKey, "login key not valid");
  const auto account = call.context.store.FindAccountByEmail(call.Text("email"));
  // An account without a password hash belongs to a QQ or WeChat login, so a password login treats
  // it as not registered rather than as a wrong password.
  if (!account || account->passwordHash.empty()) {
    return AccountAnswer(code::kNotRegistered, "account not registered");
  }
  // Both sides are the hash text as the client sent it, compared byte for byte, so the case of the
  // hex digits matters.
  if (account->passwordHash != call.request.Value("password")) {
    return AccountAnswer(code::kWrongPassword, "wrong password");
  }
  // The session is stored under user and machine, the same pair that HandleLogout and
  // HandleLoginStatus pass.
  call.context.store.StartSession(account->userId, call.request.Value("mid"));
  return AccountAnswer(code::kSuccess, account->userId + "&" + account->nickname);
}

Answer HandleLogout(const Call& call) {
  Answer missing;
  if (LacksField(call, {"userid", "mid"}, missing)) return missing;
  call.context.store.EndSession(call.request.Value("userid"), call.request.Value("mid"));
  // Success is answered whether or not a session existed, so a repeated logout is no error to the
  // client.
  return AccountAnswer(code::kSuccess);
}

Answer HandleFindPassword(const Call& call) {
  Answer missing;
  if (LacksField(call, {"email"}, missing)) return missing;
  const std::string email = call.Text("email");
  const auto account = call.context.store.FindAccountByEmail(email);
  if (!account || account->passwordHash.empty()) {
    return AccountAnswer(code::kNotRegistered, "account not registered");
  }
  const std::string verification = RandomDigits(6);
  // The code is stored before it is delivered, so a delivered message never holds a code the store
  // has yet to receive.
  call.context.store.SetVerificationCode(account->email, verification);
  DeliverVerificationCode(call, account->email, verification);
  return AccountAnswer(code::kSuccess, "verification code sent");
}

Answer HandleResetPassword(const Call& call) {
  Answer missing;
  if (LacksField(call, {"email", "validatecode", "newpwd"}, missing)) return missing;
  const std::string email = call.Text("email");
  const auto expected = call.context.store.VerificationCode(email);
  // No stored code and a different code get the same answer.
  if (!expected || *expected != call.request.Value("validatecode")) {
    return AccountAnswer(code::kBadVerificationCode, "verification code does not match");
  }
  if (!call.context.store.SetPasswordHash(email, call.request.Value("newpwd"))) {
    return AccountAnswer(code::kNotRegistered, "account not registered");
  }
  // Deleted only after the password has been changed; if that step fails, the code is left in the
  // store.
  call.context.store.DeleteVerificationCode(email);
  return AccountAnswer(code::kSuccess, "password changed");
}

Answer HandleCheckEmail(const Call& call) {
  Answer missing;
  if (LacksField(call, {"email"}, missing)) return missing;
  // Looks only at whether an account is found, not at its password hash as HandleLogin does. The
  // "1" or "0" follows the result code.
  const bool registered = call.context.store.FindAccountByEmail(call.Text("email")).has_value();
  return AccountAnswer(code::kSuccess, registered ? "1" : "0");
}

// Has no missing-field answer: empty values go to the store like others, and the reply is a bare
// digit without a result code.
Answer HandleLoginStatus(const Call& call) {
  const bool active = call.context.store.SessionActive(call.request.Value("userid"), call.request.Value("mid"));
  return Answer{200, active ? "1" : "0"};
}

Answer HandleAuthorize(const Call& call) {
  Answer missing;
  if (LacksField(call, {"mid"}, missing)) return missing;
  // The kind "authorize" must match the one ExternalLogin consumes.
  return Answer{200, "state=" + call.context.store.IssueToken("authorize", call.request.Value("mid"), "")};
}

Answer HandleQqLogin(const Call& call) { return ExternalLogin(call, "qq_page", "qq_page"); }

Answer HandleWeixinLogin(const Call& call) { return ExternalLogin(call, "weixin_page", "weixin_page"); }

}  // namespace orvu::services
