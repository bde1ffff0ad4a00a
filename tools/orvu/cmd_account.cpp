// Account subcommands: register, login (and the login watch), logout,
// password recovery and the e-mail check.
#include <chrono>

#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

// One request of the account worker answered by one message with an "&" text.
int RunAccountRequest(Context& context, std::uint32_t answer,
                      const std::function<void(const NetSdk&)>& start) {
  // The session has to exist before the request starts, since the answer arrives through it. A
  // result code other than zero counts as a refusal.
  HostSession session(context.Api(), context.output);
  return RunOperation(context, session, start, IsMessage(answer), ResultCodeIsZero);
}

// Watches the login until the library reports that the service logged the
// user out (WM_NETSDK_LOGGED_OUT with lParam 1).
int WatchLogin(Context& context, HostSession& session, const std::string& userId,
               std::chrono::milliseconds limit) {
  const std::u16string id = Utf8ToUtf16(userId);
  // Marked before polling starts, so a logout reported at once is still found by the wait.
  const std::size_t mark = session.Mark();
  session.Api().LoginPoll(id.c_str());
  context.output.Progress("watching the login of user " + userId +
                          "; the library asks the service once a minute (Ctrl-C ends)");
  // A failed poll step does not end the watch: the library asks again.
  const auto awaited = session.Await(mark, IsMessage(WM_NETSDK_LOGGED_OUT), limit, false);
  // Running out of time means that no logout was seen. It gets its own exit code, so a script can
  // tell it from a reported logout.
  if (awaited.result == WaitResult::TimedOut) {
    context.output.Warn("the login was still valid when --watch-for ran out");
    return kExitTimeout;
  }
  return ExitCodeOf(context, awaited, AnyAnswer);
}

}  // namespace

int RunRegister(Context& context, Arguments& arguments) {
  // Options are claimed before the positionals, because Required rejects an unclaimed token that
  // starts with a dash. A missing nickname is sent as empty text.
  const std::string nickname = arguments.Option("--nickname").value_or("");
  const auto email = Utf8ToUtf16(arguments.Required("EMAIL"));
  const auto password = Utf8ToUtf16(arguments.Required("PASSWORD"));
  // Checks for leftovers before anything is sent, so a mistyped option can't create an account by
  // accident.
  arguments.Finish();
  const auto nick = Utf8ToUtf16(nickname);
  return RunAccountRequest(context, WM_NETSDK_REGISTER, [&](const NetSdk& api) {
    api.Register(email.c_str(), password.c_str(), nick.c_str());
  });
}

// Logs in and, with --watch, stays in the same session to wait for a forced logout. Without
// --watch the exit code of the login is the result.
int RunLogin(Context& context, Arguments& arguments) {
  const bool watch = arguments.Flag("--watch");
  const auto watchFor = arguments.Option("--watch-for");
  const auto email = Utf8ToUtf16(arguments.Required("EMAIL"));
  const auto password = Utf8ToUtf16(arguments.Required("PASSWORD"));
  arguments.Finish();
  if (watchFor && !watch) throw UsageError("--watch-for needs --watch");
  // Turns seconds into whole milliseconds: "1.5" gives 1500, and without --watch-for the limit is
  // 86400 seconds, one day. The conversion drops any fraction of a millisecond.
  const auto limit = std::chrono::milliseconds(
      static_cast<long long>((watchFor ? ParseSeconds(*watchFor, "--watch-for") : 86400) * 1000));

  HostSession session(context.Api(), context.output);
  // The mark comes before the request, so even a very fast answer lies after it.
  const std::size_t mark = session.Mark();
  session.Api().Login(email.c_str(), password.c_str());
  const auto awaited = session.Await(mark, IsMessage(WM_NETSDK_LOGIN), context.timeout);
  const int code = ExitCodeOf(context, awaited, ResultCodeIsZero);
  // A failed login ends here even with --watch, as there is no user to watch.
  if (code != kExitOk || !watch) return code;
  const Notification& login = *awaited.notification;
  // The user id is the second field of the login answer. A successful code alone doesn't prove it
  // is there, so the size is checked before the index is used.
  if (login.fields.size() < 2) {
    context.output.Warn("the login answer names no user id to watch");
    return kExitRefused;
  }
  return WatchLogin(context, session, login.fields[1], limit);
}

// Here the arrival of the message is what counts: AnyAnswer puts no condition on its content.
int RunLogout(Context& context, Arguments& arguments) {
  const auto userId = Utf8ToUtf16(arguments.Required("USERID"));
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  return RunOperation(
      context, session, [&](const NetSdk& api) { api.Signout(userId.c_str()); },
      IsMessage(WM_NETSDK_LOGGED_OUT), AnyAnswer);
}

int RunGetCode(Context& context, Arguments& arguments) {
  const auto email = Utf8ToUtf16(arguments.Required("EMAIL"));
  arguments.Finish();
  return RunAccountRequest(context, WM_NETSDK_GETAUTH,
                           [&](const NetSdk& api) { api.GetAuth(email.c_str()); });
}

// Unlike its neighbours this waits for no message, because the call just stores the code in the
// library. The printed result tells the user that the code is of use within the same run only.
int RunVerify(Context& context, Arguments& arguments) {
  const auto email = Utf8ToUtf16(arguments.Required("EMAIL"));
  const auto code = Utf8ToUtf16(arguments.Required("CODE"));
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  session.Api().Verfity(email.c_str(), code.c_str());
  Json result = JsonObject("verify");
  cJSON_AddBoolToObject(result.get(), "stored", true);
  context.output.PrintResult(
      result,
      "verification code stored; nothing is sent until a reset in the same run\n"
      "(orvu reset EMAIL NEW_PASSWORD --code CODE does both)");
  return kExitOk;
}

int RunReset(Context& context, Arguments& arguments) {
  const auto code = arguments.Option("--code");
  const auto email = Utf8ToUtf16(arguments.Required("EMAIL"));
  const auto password = Utf8ToUtf16(arguments.Required("NEW_PASSWORD"));
  arguments.Finish();
  // Converted outside the lambda, so the text lives until the whole request is over.
  const auto verification = Utf8ToUtf16(code.value_or(""));
  return RunAccountRequest(context, WM_NETSDK_RESETPWD, [&](const NetSdk& api) {
    // The code has to be stored before the reset that uses it. Without --code the call is left out
    // altogether, whereas "--code=" passes an empty code.
    if (code) api.Verfity(email.c_str(), verification.c_str());
    api.ResetPWD(email.c_str(), password.c_str());
  });
}

int RunCheckEmail(Context& context, Arguments& arguments) {
  const auto email = Utf8ToUtf16(arguments.Required("EMAIL"));
  arguments.Finish();
  return RunAccountRequest(context, WM_NETSDK_CHECKEMAIL,
                           [&](const NetSdk& api) { api.CheckEmail(email.c_str()); });
}

}  // namespace orvu::tool
