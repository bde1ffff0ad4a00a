// The subcommands of the tool and what they share.
#ifndef ORVU_TOOL_COMMANDS_H
#define ORVU_TOOL_COMMANDS_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/orvu/arguments.h"
#include "tools/orvu/library.h"
#include "tools/orvu/output.h"
#include "tools/orvu/session.h"

namespace orvu::tool {

struct Context {
  Output& output;
  std::chrono::milliseconds timeout;  // for each awaited answer
  std::string libraryPath;            // --library, empty: search
  std::unique_ptr<LoadedLibrary> library;

  // Loads the library on first use (after the arguments have been checked).
  const NetSdk& Api();
};

struct Command {
  const char* name;
  const char* usage;    // the arguments after the name
  const char* summary;  // one line
  int (*run)(Context& context, Arguments& arguments);
};

const std::vector<Command>& AllCommands();
const Command* FindCommand(const std::string& name);

// Starts one operation with `start` and waits for its answer: the exit code
// says whether it came, failed (WM_NETSDK_FAILED), was refused or timed out.
int RunOperation(Context& context, HostSession& session,
                 const std::function<void(const NetSdk&)>& start,
                 const std::function<bool(const Notification&)>& answer,
                 const std::function<bool(const Notification&)>& success);
// The exit code of an awaited answer.
int ExitCodeOf(Context& context, const HostSession::Awaited& awaited,
               const std::function<bool(const Notification&)>& success);

// The answer of an account request carries the service's result code 0.
bool ResultCodeIsZero(const Notification& notification);
// Any answer at all is the outcome asked for.
bool AnyAnswer(const Notification& notification);

// The reward list of NetSDK_FB_AwardSize and NetSDK_FB_GetAwardItem.
struct RewardItem {
  std::string first;   // usually the nickname
  std::string second;  // usually the package
};
std::vector<RewardItem> ReadRewards(const NetSdk& api, int& count);
// "2 winners listed, reward count 3 (the service's own total ...)": what each number is.
std::string RewardSummary(int count, std::size_t items);

// Per group of subcommands.
int RunRegister(Context&, Arguments&);
int RunLogin(Context&, Arguments&);
int RunLogout(Context&, Arguments&);
int RunGetCode(Context&, Arguments&);
int RunVerify(Context&, Arguments&);
int RunReset(Context&, Arguments&);
int RunCheckEmail(Context&, Arguments&);
int RunUserInfo(Context&, Arguments&);
int RunOfficeInfo(Context&, Arguments&);
int RunThirdLogin(Context&, Arguments&);
int RunGetUrl(Context&, Arguments&);
int RunPay(Context&, Arguments&);
int RunCrypto(Context&, Arguments&);
int RunFeedback(Context&, Arguments&);
int RunRewards(Context&, Arguments&);
int RunMachineId(Context&, Arguments&);
int RunDemo(Context&, Arguments&);

}  // namespace orvu::tool

#endif
