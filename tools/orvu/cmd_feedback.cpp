// Feedback with attached files, and the reward list.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

// Each upload may take up to its 30-second time-out; the end message comes
// two seconds after the last one.
constexpr auto kUploadAllowance = std::chrono::seconds(35);

// One --file option after parsing. RunFeedback hands the three values to AddAccessory as they are,
// so the defaults here and in ParseAttachment are what the library gets for a bare path.
struct Attachment {
  std::string path;
  bool kind = false;
  unsigned number = 0;
};

// Returns whether the text is a kind at all; the value goes to the out parameter, which stays
// untouched on false. ParseAttachment relies on the refusal to tell a suffix from colons that
// belong to the path.
bool ParseKind(const std::string& text, bool& kind) {
  if (text == "0" || text == "false") return kind = false, true;
  if (text == "1" || text == "true") return kind = true, true;
  return false;
}

// PATH or PATH:KIND:NUMBER (KIND 0, 1, false or true; NUMBER a whole number).
Attachment ParseAttachment(const std::string& spec, unsigned defaultNumber) {
  // Starts as a bare path, and the suffix replaces all three values only if it parses.
  // "C:\a.png:1:7" gives path "C:\a.png", kind true, number 7, while "C:\a.png" has a single
  // colon, finds no middle one and stays whole.
  Attachment attachment{spec, false, defaultNumber};
  const auto last = spec.rfind(':');
  // A colon at position 0 is left out because last - 1 would then wrap round and the second search
  // would cover the whole text.
  if (last != std::string::npos && last > 0) {
    const auto middle = spec.rfind(':', last - 1);
    bool kind = false;
    if (middle != std::string::npos &&
        ParseKind(spec.substr(middle + 1, last - middle - 1), kind)) {
      attachment.path = spec.substr(0, middle);
      attachment.kind = kind;
      // Once the KIND has matched, the text is taken as having a suffix, so the number is parsed
      // under a label that quotes the whole option, with 0xFFFFFFFF as its limit.
      attachment.number = static_cast<unsigned>(
          ParseUnsigned(spec.substr(last + 1), "the NUMBER of --file " + spec, 0xFFFFFFFFu));
    }
  }
  if (attachment.path.empty()) throw UsageError("--file needs a path");
  // The error_code overload does not throw: a path that does not exist counts as no folder here
  // and is reported by fopen below with the system's reason.
  std::error_code error;
  if (std::filesystem::is_directory(attachment.path, error)) {
    throw UsageError("cannot read file '" + attachment.path + "': it is a folder");
  }
  // Opened only to prove that it can be read, so that a bad path ends as a usage error before the
  // library is loaded and anything is submitted.
  std::FILE* file = std::fopen(attachment.path.c_str(), "rb");
  if (!file) {
    throw UsageError("cannot read file '" + attachment.path + "': " + std::strerror(errno));
  }
  std::fclose(file);
  return attachment;
}

std::string Seconds(std::chrono::milliseconds elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", elapsed.count() / 1000.0);
  return text;
}

}  // namespace

int RunFeedback(Context& context, Arguments& arguments) {
  const std::string contact = arguments.Option("--contact").value_or("");
  std::vector<Attachment> attachments;
  for (const auto& spec : arguments.Repeated("--file")) {
    // The default number is the count of attachments parsed so far: the third --file without a
    // number gets 2, even if an earlier one named its own.
    attachments.push_back(ParseAttachment(spec, static_cast<unsigned>(attachments.size())));
  }
  const std::string message = arguments.Required("MESSAGE");
  arguments.Finish();

  // The first use of context.Api() loads the library, which is why all arguments are parsed and
  // finished above.
  HostSession session(context.Api(), context.output);
  const NetSdk& api = session.Api();
  // Taken before the submission so that no message it causes can fall before the mark. Both waits
  // below search from this same mark and tell the stages apart by 0 and 1.
  const std::size_t mark = session.Mark();
  for (const auto& attachment : attachments) {
    const auto path = Utf8ToUtf16(attachment.path);
    api.AddAccessory(path.c_str(), attachment.kind, attachment.number);
  }
  const auto text = Utf8ToUtf16(message);
  const auto wideContact = Utf8ToUtf16(contact);
  api.Submit(text.c_str(), wideContact.c_str());

  const auto started = session.Await(mark, IsMessage(WM_NETSDK_FEEDBACK, 0), context.timeout);
  if (started.result != WaitResult::Done) {
    return ExitCodeOf(context, started, AnyAnswer);
  }
  const std::string what = attachments.empty()
                               ? "the message"
                               : "the message with " + std::to_string(attachments.size()) +
                                     (attachments.size() == 1 ? " file" : " files");
  context.output.Progress("feedback: uploading " + what + "...");
  // The uploads are given time per file on top of the normal time-out: 10 s and two files make 10
  // + 2 * 35 = 80 s. Without files the factor is still 1, giving 45 s.
  const auto allowance =
      context.timeout + kUploadAllowance * std::max<std::size_t>(1, attachments.size());
  const auto ended = session.Await(
      mark, IsMessage(WM_NETSDK_FEEDBACK, 1), allowance, true,
      [&](std::chrono::milliseconds elapsed) {
        context.output.Progress("feedback: uploading " + what + "... " + Seconds(elapsed), true);
      });
  if (ended.result == WaitResult::Done) {
    context.output.Progress("feedback: submission ended (the service's answers are not reported)");
  }
  return ExitCodeOf(context, ended, AnyAnswer);
}

int RunRewards(Context& context, Arguments& arguments) {
  arguments.Finish();
  // The wait below searches from 0 instead of a fresh mark, since the list is fetched by the
  // initialisation and its message may already be there once the session exists.
  HostSession session(context.Api(), context.output);
  // NetSDK_Init fetched the list; its end is announced with stage 2.
  const auto fetched = session.Await(0, IsMessage(WM_NETSDK_FEEDBACK, 2), context.timeout);
  if (fetched.result != WaitResult::Done) {
    return ExitCodeOf(context, fetched, AnyAnswer);
  }
  int count = 0;
  const auto items = ReadRewards(session.Api(), count);
  Json object = JsonObject("rewards");
  cJSON_AddNumberToObject(object.get(), "count", count);
  cJSON_AddNumberToObject(object.get(), "size", static_cast<double>(items.size()));
  cJSON* list = cJSON_AddArrayToObject(object.get(), "items");
  std::string text = "rewards: " + RewardSummary(count, items.size()) + "\n";
  for (std::size_t index = 0; index < items.size(); ++index) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "first", items[index].first.c_str());
    cJSON_AddStringToObject(item, "second", items[index].second.c_str());
    // The array takes ownership of the item, and the array itself belongs to the object, so
    // nothing is freed separately here.
    cJSON_AddItemToArray(list, item);
    text += "  " + std::to_string(index) + ": " + items[index].first + " - " + items[index].second +
            "\n";
  }
  context.output.PrintResult(object, text);
  return kExitOk;
}

}  // namespace orvu::tool
