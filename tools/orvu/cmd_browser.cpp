// Subcommands around the host's browser: the QQ and WeChat login, the
// classification of a browser address, and the payment page.
#include "tools/orvu/browser.h"
#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"
#include "tools/orvu/handoff.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

// Completes the page that a WM_NETSDK_WEBPAGE names, as its user would.
int CompletePage(Context& context, HostSession& session, const Notification& page,
                 const std::map<std::string, std::string>& fields) {
  // There are two ways to be refused: the pages lead to no result, which gives a warning, or they
  // lead to a result that is itself an error, which is still printed.
  const BrowseResult browsed = CompletePages(session, context.output, page.text, fields);
  if (!browsed.reached) {
    context.output.Warn(browsed.error);
    return kExitRefused;
  }
  PrintHandOff(context.output, browsed.address, browsed.handOff);
  return browsed.handOff.IsError() ? kExitRefused : kExitOk;
}

// Waits for the page message of an operation and, when asked, completes it.
int AwaitPage(Context& context, HostSession& session, std::size_t mark, std::intptr_t kind,
              bool complete, const std::map<std::string, std::string>& fields) {
  const auto awaited = session.Await(mark, IsMessage(WM_NETSDK_WEBPAGE, kind), context.timeout);
  // The message counts as an answer only if it carries text, because that text is the address
  // CompletePage opens.
  const int code = ExitCodeOf(context, awaited, [](const Notification& n) { return n.hasText; });
  // Without --complete the command is done once the page address has arrived.
  if (code != kExitOk || !complete) return code;
  return CompletePage(context, session, *awaited.notification, fields);
}

// Without the option the library's user id is left untouched, not cleared.
void SetUserIdOption(HostSession& session, const std::optional<std::string>& userId) {
  if (!userId) return;
  const auto id = Utf8ToUtf16(*userId);
  session.Api().SetUserID(id.c_str());
}

}  // namespace

int RunThirdLogin(Context& context, Arguments& arguments) {
  const bool complete = arguments.Flag("--complete");
  const auto nickname = arguments.Option("--nickname");
  const std::string way = arguments.Required("qq or weixin");
  arguments.Finish();
  // Usage is checked before a session is created, so a wrong word never starts the library.
  if (way != "qq" && way != "weixin") {
    throw UsageError("the login way is qq or weixin, not '" + way + "'");
  }
  if (nickname && !complete) throw UsageError("--nickname needs --complete");
  std::map<std::string, std::string> fields;
  // Replaces the value of a form input called nickname; on pages without one it has no effect.
  if (nickname) fields["nickname"] = *nickname;
  // The same value selects the login and serves as the message kind that AwaitPage waits for, so
  // the two can't drift apart.
  const THIRD_LOGIN_WAY value = way == "qq" ? THIRD_LOGIN_QQ : THIRD_LOGIN_WEIXIN;
  HostSession session(context.Api(), context.output);
  const std::size_t mark = session.Mark();
  session.Api().ThirdLogin(value);
  return AwaitPage(context, session, mark, value, complete, fields);
}

int RunGetUrl(Context& context, Arguments& arguments) {
  const std::string address = arguments.Required("ADDRESS");
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  const HandOff handOff = ClassifyAddress(session, address);
  PrintHandOff(context.output, address, handOff);
  // A hand-off that reports an error is printed like any other; the exit code alone marks the
  // difference.
  return handOff.IsError() ? kExitRefused : kExitOk;
}

int RunPay(Context& context, Arguments& arguments) {
  const bool complete = arguments.Flag("--complete");
  const auto userId = arguments.Option("--user-id");
  // The package may be omitted, and the library then gets empty text. Optional runs after the
  // options are claimed, or it would stop at their dashes.
  const auto package = Utf8ToUtf16(arguments.Optional().value_or(""));
  arguments.Finish();
  HostSession session(context.Api(), context.output);
  // The user id has to be in place before Pay is called.
  SetUserIdOption(session, userId);
  const std::size_t mark = session.Mark();
  session.Api().Pay(package.c_str());
  // Kind 2 marks the payment page among the page messages. No form fields are replaced, so the
  // page goes through with its defaults.
  return AwaitPage(context, session, mark, 2, complete, {});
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
  std::u16string buffer(
      NETSDK_GETCRYPTO_BUFFER_CAPACITY(userId.value_or("").size(), package.size()), u'\0');
  // The capacity is computed from UTF-8 byte counts, which are never below the number of UTF-16
  // units: a four-byte character makes two units. The buffer therefore errs on the large side.
  api.GetCrypto(buffer.data(), widePackage.c_str());
  // Cuts the zero padding after the text, which would otherwise end up in the output.
  if (const auto end = buffer.find(u'\0'); end != std::u16string::npos) buffer.resize(end);
  const std::string text = Utf16ToUtf8(buffer);
  Json object = JsonObject("crypto");
  cJSON_AddStringToObject(object.get(), "package", package.c_str());
  cJSON_AddStringToObject(object.get(), "text", text.c_str());
  context.output.PrintResult(object, "NetSDK_GetCrypto: " + text);
  // Empty text means the library gave no answer, so it counts as a refusal.
  return text.empty() ? kExitRefused : kExitOk;
}

}  // namespace orvu::tool
