// The tool's exit codes; scripts rely on them (documented in `orvu help`).
#ifndef ORVU_TOOL_EXIT_CODES_H
#define ORVU_TOOL_EXIT_CODES_H

namespace orvu::tool {

enum ExitCode : int {
  kExitOk = 0,        // the operation got the outcome it asked for
  kExitRefused = 1,   // answered, but not with success (a non-zero result code, a failed demo step)
  kExitUsage = 2,     // bad arguments: unknown command, missing value, unreadable file
  kExitFailed = 3,    // WM_NETSDK_FAILED: the request failed in transport or with an HTTP status
  kExitTimeout = 4,   // the expected message did not arrive in time
  kExitLibrary = 5,   // the library could not be loaded or lacks an export
  kExitServices = 6,  // demo: the reference services could not be started
  kExitInternal = 7,  // anything else that went wrong inside the tool
  kExitInterrupted = 130,
};

}  // namespace orvu::tool

#endif
