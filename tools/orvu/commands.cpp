/*
 * Holds the command table and the steps that the subcommands share: loading the library on demand,
 * starting an operation, waiting for its answer and turning the outcome into an exit code. A
 * command is found by name in the table and run through its function pointer with the shared
 * context. RunOperation covers the case of one request with one answer, while commands that wait
 * in several stages call ExitCodeOf themselves. The reward helpers read the library's list through
 * its index-based calls and put its two numbers into words.
 */
#include "tools/orvu/commands.h"

#include "tools/orvu/exit_codes.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {

const NetSdk& Context::Api() {
  // Opened once and then kept in the context, so later calls return the same table of functions.
  // The reference is valid only as long as the context holds the library.
  if (!library) library = LoadedLibrary::Open(libraryPath);
  return library->Api();
}

const std::vector<Command>& AllCommands() {
  // Built on the first call and never changed afterwards, so the pointers that FindCommand returns
  // into it stay valid.
  static const std::vector<Command> commands = {
      {"register", "EMAIL PASSWORD [--nickname NAME]", "register an account", RunRegister},
      {"login", "EMAIL PASSWORD [--watch [--watch-for SECONDS]]",
       "log in; --watch keeps watching the login until the service logs the user out", RunLogin},
      {"logout", "USERID", "log the user out", RunLogout},
      {"get-code", "EMAIL", "ask for a verification code (password recovery)", RunGetCode},
      {"verify", "EMAIL CODE", "store a verification code (sends nothing)", RunVerify},
      {"reset", "EMAIL NEW_PASSWORD [--code CODE]",
       "reset a password; --code stores the verification code first", RunReset},
      {"check-email", "EMAIL", "ask whether an e-mail address is registered", RunCheckEmail},
      {"user-info", "USERID", "fetch the reader-user membership record", RunUserInfo},
      {"office-info", "USERID", "fetch the office membership record", RunOfficeInfo},
      {"third-login", "qq|weixin [--complete [--nickname NAME]]",
       "start a QQ or WeChat login; --complete finishes it as a browser would", RunThirdLogin},
      {"geturl", "ADDRESS", "classify a browser address and print its hand-off payload", RunGetUrl},
      {"pay", "[PACKAGE] [--user-id ID] [--complete]",
       "build the payment page address; --complete pays as a browser would", RunPay},
      {"crypto", "[PACKAGE] [--user-id ID]", "print the encrypted parameter text", RunCrypto},
      {"feedback", "MESSAGE [--contact TEXT] [--file PATH[:KIND:NUMBER]]...",
       "submit feedback with attached files (KIND 0 or 1, NUMBER the file's number)", RunFeedback},
      {"rewards", "", "print the reward list fetched at start-up", RunRewards},
      {"machine-id", "", "print the machine identifier and what it is derived from", RunMachineId},
      {"demo", "[--watch] [--keep]",
       "run the whole journey against the reference services on loopback", RunDemo},
  };
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const auto& command : AllCommands()) {
    if (name == command.name) return &command;
  }
  // Null means an unknown name; the comparison is exact, with no prefixes and no change of case.
  return nullptr;
}

bool ResultCodeIsZero(const Notification& notification) { return notification.code == 0; }

// For requests where the arrival of the message is itself the success. ExitCodeOf checks for
// failure and time-out first, so those still give their own codes.
bool AnyAnswer(const Notification&) { return true; }

std::vector<RewardItem> ReadRewards(const NetSdk& api, int& count) {
  // One call gives two numbers: the returned size bounds the indexes below, and count is filled in
  // for the caller. A size of zero or less gives an empty list.
  const int size = api.AwardSize(count);
  std::vector<RewardItem> items;
  for (int index = 0; index < size; ++index) {
    // The library writes into these buffers, so they must have the full capacity beforehand.
    // Converting from c_str() then stops at the first zero and drops the padding.
    std::u16string first(NETSDK_AWARD_TEXT_CAPACITY, u'\0');
    std::u16string second(NETSDK_AWARD_TEXT_CAPACITY, u'\0');
    api.GetAwardItem(static_cast<unsigned>(index), first.data(), second.data());
    items.push_back({Utf16ToUtf8(first.c_str()), Utf16ToUtf8(second.c_str())});
  }
  return items;
}

std::string RewardSummary(int count, std::size_t items) {
  return std::to_string(items) + (items == 1 ? " winner" : " winners") + " listed, reward count " +
         std::to_string(count) + " (the service's own total, which need not equal the length of " +
         "the list)";
}

int ExitCodeOf(Context& context, const HostSession::Awaited& awaited,
               const std::function<bool(const Notification&)>& success) {
  // Interruption and time-out must return before the end of the function, because the notification
  // is dereferenced there and only a finished wait is taken to have one.
  switch (awaited.result) {
    case WaitResult::Interrupted: return kExitInterrupted;
    case WaitResult::TimedOut:
      context.output.Warn("no answer within " + std::to_string(context.timeout.count() / 1000) +
                          " s (see --timeout)");
      return kExitTimeout;
    case WaitResult::Done: break;
  }
  // Tested before the predicate: with AnyAnswer a failure message would otherwise pass as success
  // and give 0 instead of 3.
  if (awaited.Failed()) return kExitFailed;
  return success(*awaited.notification) ? kExitOk : kExitRefused;
}

int RunOperation(Context& context, HostSession& session,
                 const std::function<void(const NetSdk&)>& start,
                 const std::function<bool(const Notification&)>& answer,
                 const std::function<bool(const Notification&)>& success) {
  // The mark must come before the start, since an answer that arrives while start is still running
  // would otherwise be missed and the wait would run into its time-out.
  const std::size_t mark = session.Mark();
  start(session.Api());
  return ExitCodeOf(context, session.Await(mark, answer, context.timeout), success);
}

}  // namespace orvu::tool
