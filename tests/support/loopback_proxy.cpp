#include "tests/support/loopback_proxy.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/loopback_port.h"

extern char** environ;

namespace orvu::testing {
namespace {

bool Accepts(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected =
      ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(probe);
  return connected;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  // Waiting after the signal reaps the child, so no zombie is left behind.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

LoopbackProxy::LoopbackProxy(Credentials required) {
  if (folder_.Path().empty()) return;
  const std::string config = (folder_.Path() / "tinyproxy.conf").string();
  const std::string log = (folder_.Path() / "access.log").string();
  // A port that was free a moment ago; another try when it was taken since.
  for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
    // The temporary socket closes at the end of this statement, which frees the port for the proxy
    // to bind.
    port_ = LoopbackPort(LoopbackPort::Mode::Refusing).Port();
    // The temporary stream also closes at the end of its statement, so the file is flushed before
    // the proxy reads it.
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\n"
                          << "LogFile \"" << log << "\"\nLogLevel Connect\nMaxClients 50\n"
                          << "DisableViaHeader Yes\n"
                          << (required.user.empty()
                                  ? std::string()
                                  : "BasicAuth " + required.user + " " + required.password + "\n");
    // With -d tinyproxy stays in the foreground, so the spawned pid remains the process to signal
    // and reap.
    std::vector<std::string> args = {"tinyproxy", "-d", "-c", config};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "tinyproxy", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn is not tried again, as another port would not help; Running stays false.
    if (spawned != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Accepts(port_)) {
        pid_ = pid;
        break;
      }
      int status = 0;
      // WNOHANG gives 0 while the child runs and its pid once it has ended, which also reaps it.
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up: the port was taken
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Without pid_ the child has either been reaped above, and waitpid gives -1, or is still
    // running after ten seconds, and gives 0. Only the second needs stopping before the next
    // attempt.
    if (pid_ <= 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) Stop(pid);
  }
}

LoopbackProxy::~LoopbackProxy() {
  if (pid_ > 0) Stop(pid_);
}

std::string LoopbackProxy::Address(const Credentials& credentials) const {
  const std::string user =
      credentials.user.empty() ? std::string() : credentials.user + ":" + credentials.password + "@";
  return "http://" + user + "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackProxy::Requests() const {
  std::vector<std::string> requests;
  std::ifstream in(folder_.Path() / "access.log");
  const std::string marker = "]: Request (file descriptor ";
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t start = line.find("): ", at);
    if (start == std::string::npos) continue;
    std::string request = line.substr(start + 3);
    if (const std::size_t version = request.rfind(" HTTP/"); version != std::string::npos) {
      request.resize(version);
    }
    requests.push_back(request);
  }
  requests.erase(requests.begin(),
                 requests.begin() + static_cast<std::ptrdiff_t>(std::min(skipped_, requests.size())));
  return requests;
}

std::size_t CountStartingWith(const std::vector<std::string>& requests, const std::string& prefix) {
  std::size_t count = 0;
  // rfind from position 0 can match only at the start; an empty prefix counts every request.
  for (const std::string& request : requests) count += request.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

}  // namespace orvu::testing
