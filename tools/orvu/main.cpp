// orvu: a command-line host of the OrvuMember library. It loads the shared
// library, drives its exports the way the suite's executables do and
// prints every notification that reaches its window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"

namespace {

using namespace orvu::tool;

const char kGlobalUsage[] =
    "usage: orvu [--json] [--verbose] [--library PATH] [--timeout SECONDS] [--log FILE] COMMAND\n"
    "            [ARGUMENTS]\n"
    "\n"
    "  --json             one JSON object per line for every notification and result\n"
    "  --verbose          also the reward list fetched at start-up (shown anyway by the\n"
    "                     commands about rewards: rewards, demo)\n"
    "  --library PATH     the shared library to load (default: ORVU_LIBRARY, the installed\n"
    "                     or built liborvumember.so)\n"
    "  --timeout SECONDS  how long to wait for each answer (default 20)\n"
    "  --log FILE         the library's diagnostic log, appended to FILE (or 'stderr'); sets\n"
    "                     ORVUMEMBER_LOG, and ORVUMEMBER_LOG_LEVEL picks error, info or debug\n"
    "\n"
    "commands:\n";

// Written by hand beside the constants of exit_codes.h, so a changed status needs a changed text.
const char kExitCodes[] =
    "\nexit codes: 0 success, 1 answered without success (non-zero result code, failed demo\n"
    "step), 2 bad arguments, 3 WM_NETSDK_FAILED, 4 no answer in time, 5 library not loadable,\n"
    "6 reference services not startable, 7 internal error, 130 interrupted\n";

// Built from AllCommands at each call, so a new command appears without an edit here. The usage
// string is dereferenced and must not be null; an empty one also drops the space after the name.
std::string Usage() {
  std::string text = kGlobalUsage;
  for (const auto& command : AllCommands()) {
    text += "  " + std::string(command.name) + (*command.usage ? " " : "") + command.usage +
            "\n      " + command.summary + "\n";
  }
  return text + kExitCodes;
}

std::string CommandUsage(const Command& command) {
  return "usage: orvu " + std::string(command.name) + (*command.usage ? " " : "") + command.usage +
         "\n  " + command.summary + "\n";
}

// Without a name it prints the full usage, with one only that command's. An unknown name throws
// UsageError, so the call belongs inside main's try.
int Help(Arguments& arguments) {
  auto name = arguments.Optional();
  arguments.Finish();
  if (!name) {
    std::fputs(Usage().c_str(), stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(*name);
  if (!command) throw UsageError("unknown command '" + *name + "'");
  std::fputs(CommandUsage(*command).c_str(), stdout);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> tokens(argv + 1, argv + argc);
  const Command* command = nullptr;
  try {
    Arguments arguments(tokens);
    const bool json = arguments.Flag("--json");
    const bool verbose = arguments.Flag("--verbose");
    const bool help = arguments.Flag("--help") || arguments.Flag("-h");
    const std::string library = arguments.Option("--library").value_or("");
    const auto timeoutText = arguments.Option("--timeout");
    const double timeout = timeoutText ? ParseSeconds(*timeoutText, "--timeout") : 20.0;
    const auto logFile = arguments.Option("--log");
    if (logFile && logFile->empty()) throw UsageError("--log needs a file name or 'stderr'");
    auto name = arguments.Optional();
    if (help || !name || *name == "help") {
      if (!name && !help) throw UsageError("missing command");
      if (help && name && *name != "help") {
        Arguments forCommand({*name});
        return Help(forCommand);
      }
      return Help(arguments);
    }
    command = FindCommand(*name);
    if (!command) throw UsageError("unknown command '" + *name + "'");

    Output output(json, verbose || *name == "rewards" || *name == "demo");
    Context context{output, std::chrono::milliseconds(static_cast<long long>(timeout * 1000)),
                    library, nullptr};
    // The library reads its log settings at NetSDK_Init, after this.
    if (logFile) setenv("ORVUMEMBER_LOG", logFile->c_str(), 1);
    InstallInterruptHandler();
    return command->run(context, arguments);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "orvu: %s\n", error.what());
    std::fputs(command ? CommandUsage(*command).c_str() : "run 'orvu help' for the commands\n",
               stderr);
    return kExitUsage;
  } catch (const LibraryError& error) {
    std::fprintf(stderr, "orvu: %s\n", error.what());
    return kExitLibrary;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvu: internal error: %s\n", error.what());
    return kExitInternal;
  }
}
