// Subcommands around the host's browser: the QQ and WeChat login, the
// classification of a browser address, and the payment page.
#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"
#include "tools/orvu/handoff.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

void SetUserIdOption(HostSession& session, const std::optional<std::string>& userId) {
  if (!userId) return;
  const auto id = Utf8ToUtf16(*userId);
  session.Api().SetUserID(id.c_str());
}

}  // namespace

int RunThirdLogin(Context& context, Arguments& arguments) {
  const std::string way = arguments.Required("qq or weixin");
  arguments.Finish();
  if (way != "qq" && way != "weixin") {
    throw UsageError("the login way is qq or weixin, not '" + way + "'");
  }
  const THIRD_LOGIN_WAY value = way == "qq" ? THIRD_LOGIN_QQ : THIRD_LOGIN_WEIXIN;
  HostSession session(context.Api(), context.output);
  return RunOperation(
      context, session, [&](const NetSdk& api) { api.ThirdLogin(value); },
      IsMessage(WM_NETSDK_WEBPAGE, value), [](const Notification& n) { return n.hasText; });
}

int RunGetUrl(Context& context, Arguments& arguments) {
  const std::string address = arguments.Required("ADDRESS");
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  const HandOff handOff = ClassifyAddress(session, address);
  PrintHandOff(context.output, address, handOff);
  return handOff.IsError() ? kExitRefused : kExitOk;
}

int RunPay(Context& context, Arguments& arguments) {
  const auto userId = arguments.Option("--user-id");
  const auto package = Utf8ToUtf16(arguments.Optional().value_or(""));
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  SetUserIdOption(session, userId);
  return RunOperation(
      context, session, [&](const NetSdk& api) { api.Pay(package.c_str()); },
      IsMessage(WM_NETSDK_WEBPAGE, 2), [](const Notification& n) { return n.hasText; });
}

int RunCrypto(Context& context, Arguments& arguments) {
  const auto userId = arguments.Option("--user-id");
  const std::string package = arguments.Optional().value_or("");
  arguments.Finish();
  const auto widePackage = Utf8ToUtf16(package);
  const NetSdk& api = context.Api();
  if (userId) {
    const auto id = Utf8ToUtf16(*userId);
    api.SetUserID(id.c_str());
  }
  // No window and no NetSDK_Init: the export answers on the caller's thread.
  std::u16string buffer(NETSDK_GETCRYPTO_BUFFER_CAPACITY(userId.value_or("").size(),
                                                        package.size()),
                        u'\0');
  api.GetCrypto(buffer.data(), widePackage.c_str());
  if (const auto end = buffer.find(u'\0'); end != std::u16string::npos) buffer.resize(end);
  const std::string text = Utf16ToUtf8(buffer);
  Json object = JsonObject("crypto");
  cJSON_AddStringToObject(object.get(), "package", package.c_str());
  cJSON_AddStringToObject(object.get(), "text", text.c_str());
  context.output.PrintResult(object, "NetSDK_GetCrypto: " + text);
  return text.empty() ? kExitRefused : kExitOk;
}

}  // namespace orvu::tool
