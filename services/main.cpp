// orvu-services: the passport, pay and reader-user services for a library
// built with the same settings, on this machine.
//
//   orvu-services --data DIR [--settings INI] [--ansi-code-page N]
//                 [--cert PEM --cert-key PEM] [--quiet] | --help
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "services/service_host.h"

namespace {

const char kUsage[] =
    "usage: orvu-services --data DIR [--settings INI] [--ansi-code-page N]\n"
    "                     [--cert PEM --cert-key PEM] [--quiet]\n"
    "  --data DIR           folder of the services' state (created when missing)\n"
    "  --settings INI       build settings file (default: this build's)\n"
    "  --ansi-code-page N   the clients' ANSI code page, e.g. 936 or 1252\n"
    "                       (default: 65001, UTF-8)\n"
    "  --cert, --cert-key   the passport's certificate (default: server.pem and\n"
    "                       server.key beside the settings file)\n"
    "  --quiet              no line per request\n"
    "  --help               this text\n";

// A wrong argument: what is wrong and the usage on standard error, exit 2.
int BadArguments(const std::string& problem) {
  std::cerr << "orvu-services: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

// Options are read from left to right, so a repeated one overrides its earlier value. The exit
// status is 0 after --help or a stop by signal, 1 when the settings cannot be loaded or the host
// throws, and 2 for bad arguments.
int main(int argc, char** argv) {
  std::string dataDir;
  std::string settingsFile = orvu::services::BuildSettingsFile();
  std::string certificate;
  std::string certificateKey;
  // 0 means the option was not given; the parser below refuses 0, so the two cases cannot be
  // confused.
  unsigned codePage = 0;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Guards every argv[++i] below. The next argument is taken as the value whatever it looks
    // like: "--data --quiet" makes "--quiet" the folder.
    const bool hasValue = i + 1 < argc;
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (option == "--data" && hasValue) {
      dataDir = argv[++i];
    } else if (option == "--settings" && hasValue) {
      settingsFile = argv[++i];
    } else if (option == "--ansi-code-page" && hasValue) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(argv[++i], &end, 10);
      // strtoul leaves `end` at the first character it did not read, so "936x" fails on the "x".
      // An empty value gives 0, and a number too large for the type gives its maximum; both fall
      // outside the range.
      if (*end != '\0' || value == 0 || value > 65535) {
        return BadArguments("--ansi-code-page must be a code-page number from 1 to 65535");
      }
      codePage = static_cast<unsigned>(value);
    } else if (option == "--cert" && hasValue) {
      certificate = argv[++i];
    } else if (option == "--cert-key" && hasValue) {
      certificateKey = argv[++i];
    } else if (option == "--quiet") {
      quiet = true;
    } else if (!hasValue && (option == "--data" || option == "--settings" ||
                             option == "--ansi-code-page" || option == "--cert" ||
                             option == "--cert-key")) {
      // Reached when a known option is the last argument, so the message differs from the one for
      // an unknown option.
      return BadArguments(option + " needs a value");
    } else {
      return BadArguments("unknown argument '" + option + "'");
    }
  }
  if (dataDir.empty()) return BadArguments("missing --data DIR");

  std::string error;
  auto settings = orvu::services::LoadServiceSettings(settingsFile, error);
  if (!settings) {
    std::cerr << "orvu-services: " << error << "\n";
    return 1;
  }
  // The two overrides are independent: giving one leaves the other at the value from the settings.
  if (!certificate.empty()) settings->certificateFile = certificate;
  if (!certificateKey.empty()) settings->certificateKeyFile = certificateKey;

  // Stop on SIGINT or SIGTERM: block them before any thread starts, then wait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so a stop signal stays pending for sigwait instead of ending
  // the process before Stop() runs.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    orvu::services::ServiceHost host({*settings, dataDir, codePage, !quiet});
    host.Start();
    // std::endl at the end flushes the addresses, so a program reading them through a pipe gets
    // them before this thread blocks.
    std::cout << "passport: " << host.BaseUrl(orvu::services::Service::Passport) << "\n"
              << "pay:      " << host.BaseUrl(orvu::services::Service::Pay) << "\n"
              << "reader:   " << host.BaseUrl(orvu::services::Service::Reader) << "\n"
              << "data:     " << dataDir << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    host.Stop();
  } catch (const std::exception& failure) {
    std::cerr << "orvu-services: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
