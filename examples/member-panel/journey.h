// The scripted run (--journey DIR): the panel used as a person would use it,
// against the reference services, which it starts itself. It fills the
// entries and presses the buttons of its own window and, in the browser,
// the controls of the services' pages, waits at each step until the window
// shows the expected outcome, saves a PNG of the window into DIR and prints
// one line per step. The first step that does not get there ends the run
// with exit code 1.
#ifndef MEMBER_PANEL_JOURNEY_H
#define MEMBER_PANEL_JOURNEY_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace panel {

class Panel;

struct JourneyOptions {
  std::string dir;               // pictures, the services' data, the attachment
  std::string servicesProgram;   // orvu-services of the same build as the library
  std::string trustedCaFile;     // the services' certificate authority, for the browser
};

// Runs the journey in the GLib main loop; returns the exit code.
int RunJourney(const JourneyOptions& options);

}  // namespace panel

#endif
