// The library under load: cycle after cycle of NetSDK_Init, hundreds of
// operations of every worker at once and NetSDK_CleanUp, against the
// reference services, with a host that takes every result text apart as a
// real one would. Every operation gets exactly its messages; afterwards the
// process holds no more descriptors or threads than before, its resident
// memory has not grown past a stated bound, and under AddressSanitizer
// LeakSanitizer finds nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "workers/machine_identity.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "workers/current_user.h"
#include "tests/support/child_process.h"
#include "tests/support/process_resources.h"
#include "tests/support/reference_services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Freed memory goes back into use after a short quarantine, so that the
// resident size shows what the program holds rather than how much it has
// freed. The rest of AddressSanitizer's checks stay as they are.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
#endif

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::Membership;
using testing::RecordedMessage;
using testing::RewardEntry;
using testing::Service;

// The feedback pause 500 ms. No transfer here may time out, yet under a
// sanitizer on two busy cores the services can take longer than a second
// and a half to answer: the time-outs stay at 3.75 and 7.5 s.
constexpr unsigned kDivisor = 4;
constexpr int kCycles = 5;
// Operations per cycle, each worker's posted one after another.
constexpr int kAccountOps = 100;  // registrations, logins and e-mail checks
constexpr int kQqAndWeChatLogins = 50;
constexpr int kUserInfos = 80;
constexpr int kOfficeUserInfos = 80;
constexpr int kPayments = 80;
constexpr int kSubmissions = 10;
constexpr int kOperationsPerCycle = kAccountOps + kQqAndWeChatLogins + kUserInfos +
                                    kOfficeUserInfos + kPayments + kSubmissions + 1;  // + rewards
static_assert(kCycles * kOperationsPerCycle >= 2000, "the soak runs at least 2,000 operations");
// Resident growth allowed between the end of the first cycle and the end
// of the last: far below what keeping one curl handle or one result text
// per operation would add up to over the run.
constexpr std::size_t kResidentGrowthKb = 48 * 1024;

std::string Narrow(const std::u16string& text) { return WideToUtf8(WideString(text)); }

struct User {
  std::string email;
  std::string id;
  Membership membership;
};

class SoakTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, 600);  // the watch checks every 100 ms
    initLibrary_ = false;
    LibraryTest::SetUp();
    payer_.email = "payer@example.test";
    payer_.id = Services().AddAccount(payer_.email, "pay-pw", "Payer");
    for (int i = 0; i < 4; ++i) {
      User user;
      user.email = "member" + std::to_string(i) + "@example.test";
      user.id = Services().AddAccount(user.email, "pw");
      user.membership = Membership{i, 1024 * i, 7 * i, std::to_string(i) + ".50",
                                   "2030-1-" + std::to_string(i + 1)};
      Services().SetMembership(user.id, user.membership);
      members_.push_back(user);
    }
    watched_ = Services().AddAccount("watched@example.test", "pw");
    Services().SetRewards(2, {RewardEntry{"A", "M1"}, RewardEntry{"B", "M2"}});
    // A host that splits every text it gets, as the host application does.
    Host().SetHandler([](const RecordedMessage& message) {
      if (!message.hasText) return;
      std::u16string text = message.text;
      NetSDK_Free(NetSDK_GetParamsW(text.data(), 1));
      NetSDK_Free(NetSDK_GetUp_ParamsW(text.data(), 0));
      NetSDK_GetInt(text.data(), 0);
    });
  }

  void RunCycle(int cycle);

  User payer_;
  std::vector<User> members_;
  std::string watched_;
};

// What one cycle posted, in the order of each worker.
struct Posted {
  std::vector<std::string> account;       // "NAME text" of each account message
  std::vector<std::string> registrations;  // addresses registered, in order
  std::vector<std::intptr_t> externalKinds;
  std::vector<std::u16string> userRecords;
  std::vector<std::u16string> officeRecords;
};

void SoakTest::RunCycle(int cycle) {
  SCOPED_TRACE("cycle " + std::to_string(cycle));
  InitLibrary();
  ASSERT_TRUE(SettleStartup(30s));
  int rewardCount = 0;
  EXPECT_EQ(NetSDK_FB_AwardSize(rewardCount), 2);
  EXPECT_EQ(rewardCount, 2);

  // The watch checks every 100 ms (only its period is divided further).
  Services().StartSession(watched_, testing::kFixedMachineId);
  NetSDK_LoginPoll(AnsiToWide(watched_).c_str());

  // Every login is the payer's, so the current user that each payment
  // address carries is the payer whenever a login ends.
  SetCurrentUserId(payer_.id);
  Posted posted;
  const std::u16string payerEmail = AnsiToWide(payer_.email);
  for (int i = 0; i < kAccountOps || i < kPayments || i < kUserInfos; ++i) {
    if (i < kAccountOps) {
      switch (i % 5) {
        case 0: {
          const std::string email =
              "soak" + std::to_string(cycle) + "-" + std::to_string(i) + "@example.test";
          NetSDK_Register(AnsiToWide(email).c_str(), u"new-pw", u"Soak");
          posted.registrations.push_back(email);
          posted.account.push_back("");  // known once the service has the account
          break;
        }
        case 1:
        case 2:
          NetSDK_Login(payerEmail.c_str(), u"pay-pw");
          posted.account.push_back("LOGIN 0&" + payer_.id + "&Payer&" + payer_.email);
          break;
        default: {
          const bool registered = i % 5 == 3;
          NetSDK_CheckEmail(registered ? payerEmail.c_str() : u"nobody@example.test");
          posted.account.push_back(std::string("CHECKEMAIL 0&") + (registered ? "1" : "0"));
          break;
        }
      }
    }
    if (i < kQqAndWeChatLogins) {
      const THIRD_LOGIN_WAY way = i % 2 ? THIRD_LOGIN_WEIXIN : THIRD_LOGIN_QQ;
      NetSDK_Third_Login(way);
      posted.externalKinds.push_back(way);
    }
    const User& member = members_[static_cast<std::size_t>(i) % members_.size()];
    const std::u16string memberId = AnsiToWide(member.id);
    const Membership& m = member.membership;
    if (i < kUserInfos) {
      NetSDK_GetUserInfo(memberId.c_str());
      posted.userRecords.push_back(AnsiToWide(std::to_string(m.userType) + "<;>" +
                                              std::to_string(m.storageSize) + "<;>" +
                                              std::to_string(m.trafficSize) + "<;>" + m.balance +
                                              "<;>"));
    }
    if (i < kOfficeUserInfos) {
      NetSDK_GetOfficeUserInfo(memberId.c_str());
      posted.officeRecords.push_back(
          AnsiToWide(std::to_string(m.userType) + "<;>" + m.expireDate + "<;>"));
    }
    if (i < kPayments) NetSDK_Pay(u"2");
    if (i < kSubmissions) NetSDK_FB_Submit(u"soak feedback", u"payer@example.test");
  }

  const std::size_t expected = kAccountOps + kQqAndWeChatLogins + kUserInfos + kOfficeUserInfos +
                               kPayments + 2 * kSubmissions;
  ASSERT_GE(Host().WaitForMessages(expected, 60s).size(), expected);
  // Now the watch finds the session ended, once.
  Services().ForceLogout(watched_);
  ASSERT_TRUE(testing::WaitUntil([&] { return Host().Messages().size() > expected; }, 10s));
  NetSDK_CleanUp();
  const std::vector<RecordedMessage> messages = Host().Messages();
  Host().Clear();

  // The account messages, in the order of the operations.
  for (std::size_t r = 0, i = 0; i < posted.account.size(); ++i) {
    if (!posted.account[i].empty()) continue;
    const std::string& email = posted.registrations[r++];
    const auto account = Services().FindAccount(email);
    ASSERT_TRUE(account.has_value()) << email;
    posted.account[i] = "REGISTER 0&" + account->userId + "&" + email;
  }
  std::vector<std::string> account;
  for (const RecordedMessage& message : messages) {
    const char* name = message.number == WM_NETSDK_REGISTER     ? "REGISTER "
                       : message.number == WM_NETSDK_LOGIN      ? "LOGIN "
                       : message.number == WM_NETSDK_CHECKEMAIL ? "CHECKEMAIL "
                                                                : nullptr;
    if (name) account.push_back(name + Narrow(message.text));
  }
  EXPECT_EQ(account, posted.account);

  // QQ and WeChat: the kind of each login, and the page the service named.
  const std::string passport = Services().BaseUrl(Service::Passport);
  std::vector<std::intptr_t> kinds;
  std::size_t payments = 0;
  const std::string payPage = Services().BaseUrl(Service::Pay) + "gotopay_V2?userInfo=";
  const std::string payParams = "userid=" + payer_.id + "&ver=1.0&";
  for (const RecordedMessage& message : messages) {
    if (message.number != WM_NETSDK_WEBPAGE) continue;
    const std::string text = Narrow(message.text);
    if (message.lParam == 2) {
      ++payments;
      ASSERT_EQ(text.rfind(payPage, 0), 0u) << text;
      EXPECT_EQ(Services().Decrypt(text.substr(payPage.size())),
                payParams + Services().Sign(payParams));
      continue;
    }
    kinds.push_back(message.lParam);
    EXPECT_EQ(text.rfind(passport + (message.lParam ? "weixin_page?" : "qq_page?"), 0), 0u) << text;
  }
  EXPECT_EQ(kinds, posted.externalKinds);
  EXPECT_EQ(payments, static_cast<std::size_t>(kPayments));

  // The records, in the order asked.
  std::vector<std::u16string> users, offices;
  std::vector<std::intptr_t> stages;
  std::size_t loggedOut = 0, others = 0;
  std::vector<std::string> otherMessages;  // what "others" counted, for the failure
  auto other = [&](const RecordedMessage& message) {
    ++others;
    otherMessages.push_back(std::to_string(message.number) + " " + std::to_string(message.wParam) +
                            " " + std::to_string(message.lParam) +
                            (message.hasText ? " \"" + Narrow(message.text) + "\"" : ""));
  };
  for (const RecordedMessage& message : messages) {
    switch (message.number) {
      case WM_NETSDK_USERINFO: users.push_back(message.text); break;
      case WM_NETSDK_OFFICEUSERINFO: offices.push_back(message.text); break;
      case WM_NETSDK_FEEDBACK: stages.push_back(message.lParam); break;
      case WM_NETSDK_LOGGED_OUT:
        if (message.lParam == 1) {
          ++loggedOut;  // the watch's
        } else {
          other(message);
        }
        break;
      case WM_NETSDK_REGISTER:
      case WM_NETSDK_LOGIN:
      case WM_NETSDK_CHECKEMAIL:
      case WM_NETSDK_WEBPAGE: break;
      default: other(message); break;
    }
  }
  EXPECT_EQ(users, posted.userRecords);
  EXPECT_EQ(offices, posted.officeRecords);
  std::vector<std::intptr_t> submissions;
  for (int i = 0; i < kSubmissions; ++i) submissions.insert(submissions.end(), {0, 1});
  EXPECT_EQ(stages, submissions);
  EXPECT_EQ(loggedOut, 1u);
  EXPECT_EQ(others, 0u) << ::testing::PrintToString(otherMessages);  // no failure, nothing else
  EXPECT_EQ(Services().Feedback().size(), static_cast<std::size_t>(kSubmissions * cycle));
  EXPECT_GE(Services().RequestsTo(Service::Passport, "officeuser_getloginstatus").size(), 1u);
}

TEST_F(SoakTest, EveryWorkerAtOnceGetsItsMessagesAndGivesBackWhatItTook) {
  const testing::ProcessResources before = testing::QuietResources();
  std::size_t warmKb = 0;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    RunCycle(cycle);
    if (HasFatalFailure()) return;
    // Every thread and connection of the library is gone after each clean-up.
    const testing::ProcessResources after = testing::SettledResources(before);
    EXPECT_LE(after.threads, before.threads) << "cycle " << cycle;
    EXPECT_LE(after.openFds, before.openFds) << "cycle " << cycle;
    // Under an emulator the resident size is the emulator's too (QEMU keeps
    // a few hundred kB for every thread that ever ran): there the bound is
    // on what the heap hands out.
    const std::size_t heldKb =
        testing::RunsUnderAnEmulator() ? testing::HeapInUseKb() : after.residentKb;
    if (cycle == 1) warmKb = heldKb;  // caches and pools filled once
    if (cycle == kCycles) {
      EXPECT_LE(heldKb, warmKb + kResidentGrowthKb)
          << "held " << warmKb << " kB after the first cycle, " << heldKb << " kB after the last";
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // What the run left allocated and unreachable, now rather than at exit.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace orvu
