// The reference services on their own: requests built by hand (and with
// the library's own parameter encoding), answered over real loopback
// connections, state in a real SQLite store.
#include <gtest/gtest.h>

#include <filesystem>

#include "codec/crypto.h"
#include "workers/request_fields.h"
#include "services/account_picture.h"
#include "services/param_decryption.h"
#include "services/query_text.h"
#include "tests/support/reference_services.h"

namespace orvu {
namespace {

using testing::ReferenceServices;
using testing::Service;
using testing::SignatureVerdict;

// Both have the 32-character length of an MD5 in hex, like the "mid" the library sends. kMid is
// the default machine in TwoStep, and kOtherMid plays a second one.
const std::string kMid(32, 'a');
const std::string kOtherMid(32, 'b');

// The signed parameter text: the fields (ending in "&") and their flag.
std::string Signed(const ReferenceServices& services, const std::string& params,
                   bool paySigningText = false) {
  // Sign returns the complete "flag=..." pair, so it is appended as it is. With paySigningText
  // set, the flag is made with the pay text, which V2/getuserinfo expects; the passport, reader
  // and reward requests here are accepted without it.
  return params + services.Sign(params, paySigningText);
}

// The encrypted form the library sends to the pay and reader-user services.
std::string Encrypted(const std::string& signedText) {
  // The text already has "+" written as "%2B", so callers can put it straight into a query.
  return EncryptSignedText(signedText, GetModulusText()).text;
}

std::string GenuineBytes(const std::string& form) {
  // The percent escapes must go first, because strict Base64 decoding would stop at "%". A form
  // that does not decode gives an empty string.
  return services::Base64DecodeStrict(services::PercentDecodeAll(form)).value_or("");
}

std::string FieldAfter(const std::string& answer, const std::string& name) {
  // rfind with position 0 tests for a prefix: "reg_key=abc" with the name "reg_key" gives "abc",
  // and an answer that starts otherwise, such as an error, gives an empty string.
  return answer.rfind(name + "=", 0) == 0 ? answer.substr(name.size() + 1) : std::string();
}

// The two requests of a login or registration, as the library sends them.
struct TwoStep {
  // Held by reference, so the services must outlive the client.
  ReferenceServices& services;

  // First step: the service ties the key it answers with to this address and machine. The whole
  // answer, such as "reg_key=...", is handed on unchanged to Register or Login, which must use the
  // same email and mid to succeed.
  std::string Key(const char* path, const std::string& email, const std::string& mid = kMid) {
    return services.RawGet(Service::Passport, std::string(path) + "?" +
                                                  Signed(services, "mid=" + mid + "&email=" + email + "&"))
        .body;
  }
  std::string Register(const std::string& email, const std::string& keyAnswer,
                       const std::string& nickname, const std::string& mid = kMid) {
    // keyAnswer goes in with its own name, so a test can pass a key of another kind or none at
    // all. The password is always "secret", the default that Login uses too. A successful answer
    // is "0&" and the new user id.
    const std::string params = "mid=" + mid + "&os=Windows7&email=" + email +
                               "&ver=1.1&ch=tavrolink&reg_type=1&password=" + Md5Hex("secret") +
                               "&" + keyAnswer + "&product=4&nickname=" + nickname + "&";
    return services.RawGet(Service::Passport, "officeuser_reg?" + Signed(services, params)).body;
  }
  std::string Login(const std::string& email, const std::string& keyAnswer,
                    const std::string& password = "secret", const std::string& mid = kMid) {
    // Only the MD5 of the password travels. An empty keyAnswer leaves "&&" in the text, which the
    // service reads as a missing log_key.
    const std::string params = "mid=" + mid + "&os=Windows7&email=" + email +
                               "&ver=1.1&ch=tavrolink&log_type=1&password=" + Md5Hex(password) +
                               "&" + keyAnswer + "&product=4&";
    return services.RawGet(Service::Passport, "officeuser_login?" + Signed(services, params)).body;
  }
};

TEST(ServicesTest, RefusesAMissingOrWrongFlag) {
  ReferenceServices services;
  const std::string userId = services.AddAccount("flag@example.test", "secret");
  // The two user-record requests differ: the reader service gets log_type as well, the office
  // record does not.
  const std::string readerParams = "userid=" + userId + "&mid=" + kMid + "&log_type=1&";
  const std::string officeParams = "userid=" + userId + "&mid=" + kMid + "&";
  struct Case {
    const char* what;
    Service service;
    std::string target;
    std::string answer;
    SignatureVerdict verdict;
  };
  // Each row departs from an accepted request in its flag alone. The passport service refuses with
  // a code and a message, the encrypted requests with a bare "-1". Those must be decrypted before
  // their flag can be checked, so the bad flag sits inside the encrypted text.
  const Case cases[] = {
      {"passport, no flag", Service::Passport, "officeuser_checkEmailReg?email=flag@example.test&",
       "1001&the signature does not match", SignatureVerdict::Missing},
      {"passport, forged flag", Service::Passport,
       "officeuser_checkEmailReg?email=flag@example.test&flag=" + std::string(32, '0'),
       "1001&the signature does not match", SignatureVerdict::Invalid},
      {"passport, flag of other fields", Service::Passport,
       "officeuser_checkEmailReg?email=other@example.test&" +
           services.Sign("email=flag@example.test&"),
       "1001&the signature does not match", SignatureVerdict::Invalid},
      {"passport, signed with the pay text", Service::Passport,
       "officeuser_checkEmailReg?" + Signed(services, "email=flag@example.test&", true),
       "1001&the signature does not match", SignatureVerdict::Invalid},
      {"reader, forged flag", Service::Reader,
       "readeruser_getuserinfo?userInfo=" + Encrypted(readerParams + "flag=" + std::string(32, '0')),
       "-1", SignatureVerdict::Invalid},
      {"reader, no flag", Service::Reader, "readeruser_getuserinfo?userInfo=" + Encrypted(readerParams),
       "-1", SignatureVerdict::Missing},
      {"office record, signed with the request key", Service::Pay,
       "V2/getuserinfo?userInfo=" + Encrypted(Signed(services, officeParams)), "-1",
       SignatureVerdict::Invalid},
      {"rewards, signed with the pay text", Service::Pay,
       "getRewardVipInfo?paraInfo=" + Encrypted(Signed(services, "time=2024-3-3 9:5:0&", true)),
       "-1", SignatureVerdict::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With the log emptied, the single entry awaited below belongs to this case.
    services.ClearRequests();
    const auto answer = services.RawGet(c.service, c.target);
    // A refusal is still an HTTP 200; the body alone tells the client.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.answer);
    const auto log = services.WaitForRequests(1);
    ASSERT_EQ(log.size(), 1u);
    // The body is the same for a missing and a wrong flag, so the log is what tells the two apart.
    EXPECT_EQ(log[0].signature, c.verdict);
  }

  // The same requests with the right flag go through.
  EXPECT_EQ(services.RawGet(Service::Passport,
                            "officeuser_checkEmailReg?" + Signed(services, "email=flag@example.test&"))
                .body,
            "0&1");
  // Signed with the pay text this time, which is what the refused office row lacked. An account
  // without a membership reads as type 0 with an empty date.
  EXPECT_EQ(services.RawGet(Service::Pay, "V2/getuserinfo?userInfo=" +
                                              Encrypted(Signed(services, officeParams, true)))
                .body,
            "{\"usertype\":0,\"expiredate\":\"\"}");
}

TEST(ServicesTest, RefusesForgedAndTruncatedBlocks) {
  ReferenceServices services;
  const std::string userId = services.AddAccount("block@example.test", "secret");
  // With a user id of up to 24 digits this text fits into one 117-byte chunk, so the form is a
  // single 128-byte block.
  const std::string genuine =
      Encrypted(Signed(services, "userid=" + userId + "&mid=" + kMid + "&log_type=1&"));
  // Shows that the unaltered form decrypts, so the refusals below come from the alterations.
  ASSERT_TRUE(services.Decrypt(genuine).has_value());
  // A block of the right size that our key never made.
  std::string forgedBytes(128, '\x5a');
  // A small first byte keeps the number below the 1024-bit modulus. The RSA step therefore takes
  // it as input, and the refusal has to come from what decryption makes of it.
  forgedBytes[0] = '\x01';
  const std::string forged = Base64Encode(forgedBytes);

  struct Case {
    const char* what;
    std::string form;
  };
  // The fourth row starts with a block that decrypts correctly: one good block must not carry a
  // bad one through. The first two rows are not a whole number of 128-byte blocks.
  const Case cases[] = {
      {"truncated", genuine.substr(0, genuine.size() - 8)},
      {"one byte short of a block", Base64Encode(std::string(127, 'x'))},
      {"forged block", forged},
      {"genuine block followed by a forged one", Base64Encode(GenuineBytes(genuine) + forgedBytes)},
      {"not Base64", "not*base64*at*all"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services.ClearRequests();
    const auto answer = services.RawGet(Service::Reader, "readeruser_getuserinfo?userInfo=" + c.form);
    // Undecryptable (-2), or, where the RSA layer hands back noise instead
    // of an error, a text without our flag (-1): refused either way.
    EXPECT_TRUE(answer.body == "-2" || answer.body == "-1") << answer.body;
    const auto log = services.WaitForRequests(1);
    ASSERT_EQ(log.size(), 1u);
    // Holds for both answers: no flag is accepted, whether decryption failed or produced
    // meaningless text.
    EXPECT_FALSE(log[0].SignatureAccepted());
  }
}

TEST(ServicesTest, DecryptsWhatTheLibrarysEncryptedFormHolds) {
  ReferenceServices services;
  const std::string userId = services.AddAccount("round@example.test", "secret");
  // The first four values come back in the reader answer below; the date is not part of it.
  services.SetMembership(userId, {2, 1024, 0, "12.50", "2025-1-1"});
  // Long enough for three RSA blocks, with bytes the query must not carry raw.
  const std::string params = "userid=" + userId + "&mid=" + std::string(200, 'c') + "&log_type=1&";
  // The 200-character mid brings the signed text to 261 characters plus the user id, past two
  // chunks of 117.
  const std::string form = Encrypted(Signed(services, params));
  EXPECT_EQ(form.find('+'), std::string::npos);
  EXPECT_EQ(services.Decrypt(form), Signed(services, params));

  const auto answer = services.RawGet(Service::Reader, "readeruser_getuserinfo?userInfo=" + form);
  EXPECT_EQ(answer.body,
            "{\"usertype\":2,\"storagesize\":1024,\"trafficsize\":0,\"balance\":\"12.50\"}");
  const auto log = services.WaitForRequestsTo(Service::Reader, "readeruser_getuserinfo", 1);
  ASSERT_EQ(log.size(), 1u);
  // The log keeps the query as it arrived, with "%2B" still escaped, next to the decrypted text.
  EXPECT_EQ(log[0].rawQuery, "userInfo=" + form);
  EXPECT_EQ(log[0].decryption, testing::Decryption::Decrypted);
  EXPECT_EQ(log[0].signature, SignatureVerdict::Valid);
  EXPECT_EQ(log[0].plainText, Signed(services, params));
  // Value finds the fields inside the decrypted text, although the query itself has just userInfo.
  EXPECT_EQ(log[0].Value("userid"), userId);
  EXPECT_EQ(log[0].Value("log_type"), "1");

  // A non-ASCII text is encrypted in its UTF-8 form (65001 is the default
  // ANSI code page here), several chunks long.
  std::string cjk;
  // 60 characters of three bytes with "name=" and "&" make 186 bytes. A cut after byte 117 falls
  // inside the 38th character, so the decrypted pieces have to be joined as bytes before they are
  // read as text.
  for (int i = 0; i < 60; ++i) cjk += "\xe5\xa5\xbd";
  EXPECT_EQ(services.Decrypt(Encrypted("name=" + cjk + "&")), "name=" + cjk + "&");
}

TEST(ServicesTest, TwoStepLoginSucceedsOnlyWithTheKeyTheServiceIssued) {
  ReferenceServices services;
  TwoStep client{services};
  const std::string email = "two@example.test";

  const std::string regKey = client.Key("officeuser_regkey", email);
  // Checked first, because an error answer passed on as a key would make the later failures hard
  // to read.
  ASSERT_EQ(regKey.rfind("reg_key=", 0), 0u) << regKey;
  EXPECT_EQ(client.Register(email, "reg_key=" + std::string(32, 'f'), "Two"),
            "1006&registration key not valid");
  // The made-up key above did not use up the issued one: regKey still works here.
  const std::string registered = client.Register(email, regKey, "Two");
  ASSERT_EQ(registered.rfind("0&", 0), 0u) << registered;
  // Drops the leading "0&", which leaves the user id.
  const std::string userId = registered.substr(2);
  EXPECT_EQ(client.Register(email, regKey, "Two"), "1006&registration key not valid");  // used up
  // A fresh key is needed to reach this answer. The key is checked before the address, so the used
  // one above gave 1006 although the account already existed.
  EXPECT_EQ(client.Register(email, client.Key("officeuser_regkey", email), "Two"),
            "1003&account already registered");

  struct Case {
    const char* what;
    std::string keyAnswer;
    std::string password;
    std::string mid;
    std::string answer;
  };
  const std::string keyForAnother = client.Key("officeuser_loginkey", "else@example.test");
  // Requested for kOtherMid but used below with kMid, so the address is right and just the machine
  // differs.
  const std::string keyForAnotherMachine = client.Key("officeuser_loginkey", email, kOtherMid);
  // Taken out of its "reg_key=" pair so that it can be sent under the name log_key. The refusal
  // then depends on the value, not on a missing field.
  const std::string registrationKey = FieldAfter(client.Key("officeuser_regkey", email), "reg_key");
  // The wrong password row needs a fresh valid key, since a bad key is answered with 1006 even
  // when the password is right. Each row thus has one thing wrong.
  const Case refusals[] = {
      {"made-up key", "log_key=" + std::string(32, '1'), "secret", kMid, "1006&login key not valid"},
      {"key of another address", keyForAnother, "secret", kMid, "1006&login key not valid"},
      {"key of another machine", keyForAnotherMachine, "secret", kMid, "1006&login key not valid"},
      {"registration key", "log_key=" + registrationKey, "secret", kMid, "1006&login key not valid"},
      {"no key", "", "secret", kMid, "1002&missing log_key"},
      {"wrong password", client.Key("officeuser_loginkey", email), "wrong", kMid, "1005&wrong password"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(client.Login(email, c.keyAnswer, c.password, c.mid), c.answer);
  }
  // None of the refused logins may have opened a session.
  EXPECT_FALSE(services.SessionActive(userId, kMid));

  const std::string loginKey = client.Key("officeuser_loginkey", email);
  // The nickname in the answer is the one given at registration, not something the login sent.
  EXPECT_EQ(client.Login(email, loginKey), "0&" + userId + "&Two");
  EXPECT_EQ(client.Login(email, loginKey), "1006&login key not valid");  // one time only
  EXPECT_TRUE(services.SessionActive(userId, kMid));
  // Signed once and sent twice: unlike a login key, a status request can be repeated. The second
  // answer changes because the session ended, not because the request differs.
  const std::string status = "officeuser_getloginstatus?" +
                             Signed(services, "userid=" + userId + "&mid=" + kMid + "&log_type=1&");
  EXPECT_EQ(services.RawGet(Service::Passport, status).body, "1");
  services.ForceLogout(userId);
  EXPECT_EQ(services.RawGet(Service::Passport, status).body, "0");
}

TEST(ServicesTest, AcceptsAFlagOverTheUtf8FormOfARequestInTheAnsiCodePage) {
  ReferenceServices::Options options;
  // The service needs to know the client's code page to turn the received bytes into UTF-8 before
  // it checks the flag.
  options.ansiCodePage = 936;
  ReferenceServices services(options);
  TwoStep client{services};
  const std::string utf8Nickname = "\xe5\xa5\xbd";  // 好
  const std::string gbkNickname = "\xba\xc3";
  const std::string email = "ansi@example.test";
  // The text stops right after "nickname=" so that the name can be added in two spellings: the 936
  // bytes for sending and the UTF-8 bytes for signing.
  const std::string params = "mid=" + kMid + "&os=Windows7&email=" + email +
                             "&ver=1.1&ch=tavrolink&reg_type=1&password=" + Md5Hex("secret") + "&" +
                             client.Key("officeuser_regkey", email) + "&product=4&nickname=";
  // Sent in code page 936, signed over the UTF-8 form, as the library does.
  const std::string target = "officeuser_reg?" + params + gbkNickname + "&" +
                             services.Sign(params + utf8Nickname + "&");
  const std::string answer = services.RawGet(Service::Passport, target).body;
  ASSERT_EQ(answer.rfind("0&", 0), 0u) << answer;
  const auto log = services.RequestsTo(Service::Passport, "officeuser_reg");
  // One entry, although officeuser_regkey was also requested: the log is searched by the whole
  // name, not by a prefix.
  ASSERT_EQ(log.size(), 1u);
  // ValidAnsi, not Valid: the flag matches after conversion, not over the bytes as they came.
  EXPECT_EQ(log[0].signature, SignatureVerdict::ValidAnsi);
  EXPECT_EQ(log[0].Value("nickname"), gbkNickname);  // the bytes as received
  // The store holds the converted name, while the log entry above keeps the raw bytes BA C3.
  EXPECT_EQ(services.FindAccount(email)->nickname, utf8Nickname);
}

TEST(ServicesTest, StateSurvivesARestartOnTheSameDataFolder) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvu-restart-" + std::to_string(::getpid()));
  // A process id can come round again. An account left from an earlier run would make the
  // registration below answer 1003.
  std::filesystem::remove_all(folder);
  ReferenceServices::Options options;
  options.dataDir = folder.string();
  std::string userId;
  {
    // The inner scope destroys this instance before the second one opens the same folder, so what
    // the second sees has to come from the store.
    ReferenceServices first(options);
    TwoStep client{first};
    const std::string registered =
        client.Register("keep@example.test", client.Key("officeuser_regkey", "keep@example.test"), "Keep");
    ASSERT_EQ(registered.rfind("0&", 0), 0u) << registered;
    userId = registered.substr(2);
    // Membership, rewards and code are set directly, without requests, and each is read back after
    // the restart.
    first.SetMembership(userId, {1, 10, 20, "3.00", "2030-1-1"});
    first.SetRewards(5, {{"A", "M1"}, {"B", "M2"}});
    first.SetVerificationCode("keep@example.test", "123456");
    ASSERT_EQ(client.Login("keep@example.test", client.Key("officeuser_loginkey", "keep@example.test")),
              "0&" + userId + "&Keep");
  }
  {
    ReferenceServices second(options);
    TwoStep client{second};
    // The login needs a new key but the old account: the password and the nickname are the stored
    // ones.
    EXPECT_EQ(client.Login("keep@example.test", client.Key("officeuser_loginkey", "keep@example.test")),
              "0&" + userId + "&Keep");
    EXPECT_TRUE(second.SessionActive(userId, kMid));
    EXPECT_EQ(second.FindMembership(userId)->storageSize, 10);
    EXPECT_EQ(second.VerificationCode("keep@example.test"), "123456");
    // The count of 5 is kept apart from the two entries, and the entries come back in the order
    // they were set.
    EXPECT_EQ(second.RawGet(Service::Pay, "getRewardVipInfo?paraInfo=" +
                                              Encrypted(Signed(second, "time=2024-3-3 9:5:0&")))
                  .body,
              "{\"vipcount\":5,\"vipinfo\":[{\"userNickname\":\"A\",\"vipMeal\":\"M1\"},"
              "{\"userNickname\":\"B\",\"vipMeal\":\"M2\"}]}");
    // A new user continues the numbering.
    EXPECT_EQ(second.AddAccount("next@example.test", "x"), std::to_string(std::stoll(userId) + 1));
  }
  // Both instances are gone by now, so neither still has the store open.
  std::filesystem::remove_all(folder);
}

TEST(ServicesTest, PasswordRecoveryNeedsTheCodeItSent) {
  ReferenceServices services;
  services.AddAccount("lost@example.test", "old");
  // Signs with the request text, the one the passport service accepts, and returns just the body.
  auto get = [&](const std::string& path, const std::string& params) {
    return services.RawGet(Service::Passport, path + "?" + Signed(services, params)).body;
  };
  // An unknown address gets its own answer, and no code is announced for it.
  EXPECT_EQ(get("officeuser_findpwd", "email=nobody@example.test&"), "1004&account not registered");
  EXPECT_EQ(get("officeuser_findpwd", "email=lost@example.test&"), "0&verification code sent");
  // Read from the service's state, in place of the mail a user would open.
  const auto code = services.VerificationCode("lost@example.test");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->size(), 6u);
  // The code reached the mail drop of the data folder.
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(services.DataDir()) / "outbox"));

  const std::string reset = "email=lost@example.test&validatecode=";
  const std::string newMd5 = "22af645d1859cb5ca6da0c484f1f37ea";  // printf new | openssl md5
  const std::string newHash = "&newpwd=" + newMd5 + "&";
  // Seven characters can never equal a six-character code; a plain "000000" could match by chance.
  // The failed try does not use up the code, as the next call shows.
  EXPECT_EQ(get("officeuser_resetpwd", reset + "000000x" + newHash), "1007&verification code does not match");
  EXPECT_EQ(get("officeuser_resetpwd", reset + *code + newHash), "0&password changed");
  // A successful reset uses the code up, so the same request now fails.
  EXPECT_EQ(get("officeuser_resetpwd", reset + *code + newHash), "1007&verification code does not match");
  // The service stores newpwd as it was sent, without hashing it again.
  EXPECT_EQ(services.FindAccount("lost@example.test")->passwordHash, newMd5);
  // Addresses are matched without regard to case: LOST finds the account of lost. After "0&", 1
  // means registered and 0 means free.
  EXPECT_EQ(get("officeuser_checkEmailReg", "email=LOST@example.test&"), "0&1");
  EXPECT_EQ(get("officeuser_checkEmailReg", "email=free@example.test&"), "0&0");
}

}  // namespace
}  // namespace orvu
