// The demo: the whole journey against the reference services.
#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"

namespace orvu::tool {

int RunDemo(Context& context, Arguments& arguments) {
  arguments.Finish();
  context.output.Warn("demo: not available yet");
  return kExitInternal;
}

}  // namespace orvu::tool
