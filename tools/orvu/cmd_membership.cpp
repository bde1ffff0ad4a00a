// Membership subcommands: the reader-user record and the office record.
#include "tools/orvu/commands.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

int RunRecordRequest(Context& context, Arguments& arguments, std::uint32_t answer,
                     decltype(&::NetSDK_GetUserInfo) NetSdk::*request) {
  const auto userId = Utf8ToUtf16(arguments.Required("USERID"));
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  // A short answer (a number in lParam, no text) is an answer without a record.
  return RunOperation(
      context, session, [&](const NetSdk& api) { (api.*request)(userId.c_str()); },
      IsMessage(answer), [](const Notification& n) { return n.form == PayloadForm::Record; });
}

}  // namespace

int RunUserInfo(Context& context, Arguments& arguments) {
  return RunRecordRequest(context, arguments, WM_NETSDK_USERINFO, &NetSdk::GetUserInfo);
}

int RunOfficeInfo(Context& context, Arguments& arguments) {
  return RunRecordRequest(context, arguments, WM_NETSDK_OFFICEUSERINFO, &NetSdk::GetOfficeUserInfo);
}

}  // namespace orvu::tool
