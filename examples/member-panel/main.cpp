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
// the reference services (see journey.h).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "journey.h"
#include "panel.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: member-panel [--trust-ca PEM]\n"
               "       member-panel --journey DIR --services ORVU_SERVICES [--trust-ca PEM]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  panel::JourneyOptions journey;
#ifdef PANEL_DEVELOPMENT_CA
  journey.trustedCaFile = PANEL_DEVELOPMENT_CA;
#endif
  bool scripted = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--journey") == 0 && hasValue) {
      journey.dir = argv[++i];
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
