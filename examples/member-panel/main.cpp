// The OrvuMember member panel: sign-in and registration, password recovery,
// the member's records and login watch, QQ and WeChat sign-in and the
// payment page in an embedded browser, feedback and the reward list.
//
//   member-panel [--trust-ca PEM]
//   member-panel --journey DIR --services ORVU_SERVICES [--trust-ca PEM]
//
// --trust-ca names a certificate authority whose certificates the browser
// accepts besides the system's (the development services' own CA); without
// it, the CA of the package's development settings when it has them.
// --journey runs the scripted walk through every part of the panel against
// the reference services (see journey.h). The panel needs a display (on a
// machine without one, run it under `xvfb-run -a`); --help does not.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "journey.h"
#include "panel.h"

namespace {

const char kUsage[] =
    "usage: member-panel [--trust-ca PEM]\n"
    "       member-panel --journey DIR --services ORVU_SERVICES [--trust-ca PEM]\n"
    "It needs a display: on a machine without one, run it under xvfb-run -a.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The journey's folder as an absolute path: the file chooser takes only those.
std::string AbsoluteFolder(const char* dir) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
  return error ? dir : absolute.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "member-panel: cannot open a display%s; run it under xvfb-run -a\n",
                 g_getenv("DISPLAY") ? "" : " (DISPLAY is not set)");
    return 1;
  }
  panel::JourneyOptions journey;
#ifdef PANEL_DEVELOPMENT_CA
  journey.trustedCaFile = PANEL_DEVELOPMENT_CA;
#endif
  bool scripted = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--journey") == 0 && hasValue) {
      journey.dir = AbsoluteFolder(argv[++i]);
      scripted = true;
    } else if (std::strcmp(argv[i], "--services") == 0 && hasValue) {
      journey.servicesProgram = argv[++i];
    } else if (std::strcmp(argv[i], "--trust-ca") == 0 && hasValue) {
      journey.trustedCaFile = argv[++i];
    } else {
      return Usage();
    }
  }
  if (scripted) {
    if (journey.servicesProgram.empty()) return Usage();
    return panel::RunJourney(journey);
  }
  if (!journey.servicesProgram.empty()) return Usage();

  panel::Panel window({journey.trustedCaFile});
  gtk_main();
  window.Shutdown();
  return window.Started() ? 0 : 1;
}
