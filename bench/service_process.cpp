/*
 * Forks a child that runs the reference services and talks to it over two pipes, one for commands
 * and one for replies. The child first sends four lines, the three service addresses and the
 * seeded user id, and the constructor blocks until they are in. From then on a request is one byte
 * and its answer one line, and the two sides stay in step because the child answers even when it
 * has nothing to tell. Closing the command pipe ends the child's loop.
 */
#include "bench/service_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "tests/support/local_server.h"
#include "tests/support/reference_services.h"

namespace orvu::bench {
namespace {

constexpr char kClearLog = 'c';
constexpr char kFeedback = 'f';

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the next write goes on from where the last one
    // stopped.
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// One line without its "\n"; nullopt when the other side has gone first.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    // One byte per read, so that nothing behind the newline is taken from the pipe and lost to the
    // next call.
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// The services' side: start, seed, report the addresses, then serve until
// the bench closes its end.
[[noreturn]] void RunServices(int commands, int replies) {
  int status = 0;
  try {
    testing::ReferenceServices services;
    const std::string userId =
        services.AddAccount(ServiceProcess::kEmail, ServiceProcess::kPassword, "Bench");
    services::Membership membership;
    membership.userType = 2;
    membership.storageSize = 1024;
    membership.trafficSize = 0;
    membership.balance = "12.50";
    membership.expireDate = "2030-1-1";
    services.SetMembership(userId, membership);
    WriteAll(replies, services.BaseUrl(services::Service::Passport) + "\n" +
                          services.BaseUrl(services::Service::Pay) + "\n" +
                          services.BaseUrl(services::Service::Reader) + "\n" + userId + "\n");
    char command = 0;
    while (::read(commands, &command, 1) == 1) {
      std::string reply;
      if (command == kClearLog) services.ClearRequests();
      if (command == kFeedback) {
        const auto records = services.Feedback();
        reply = std::to_string(records.size()) + " " +
                std::to_string(records.empty() ? 0 : records.back().fileSize);
      }
      // A clear is answered too, with an empty line sent after the log is gone, so ClearLog()
      // returns only once that is done.
      WriteAll(replies, reply + "\n");
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "reference services: %s\n", failure.what());
    status = 1;
  }
  std::_Exit(status);  // nothing of the bench's own state is torn down here
}

}  // namespace

ServiceProcess::ServiceProcess() {
  int toServices[2];
  int fromServices[2];
  if (::pipe(toServices) != 0 || ::pipe(fromServices) != 0) throw std::runtime_error("pipe");
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork");
  // Both sides close the ends they do not use. If the child kept its copy of the command pipe's
  // write end, its read would never see the end of the stream.
  if (child_ == 0) {
    ::close(toServices[1]);
    ::close(fromServices[0]);
    RunServices(toServices[0], fromServices[1]);
  }
  ::close(toServices[0]);
  ::close(fromServices[1]);
  commands_ = toServices[1];
  replies_ = fromServices[0];
  std::optional<std::string> lines[4];
  for (auto& line : lines) line = ReadLine(replies_);
  // A child that fails to start exits, which closes its pipe, and the reads still to come give
  // nullopt. The last line therefore stands for all four.
  if (!lines[3]) throw std::runtime_error("the reference services did not start");
  endpoints_.passportBase = *lines[0];
  endpoints_.payBase = *lines[1];
  endpoints_.readerBase = *lines[2];
  userId_ = *lines[3];
  endpoints_.trustedCaPem = testing::DevCaPem();
}

ServiceProcess::~ServiceProcess() {
  // Must come before the wait: the child leaves its loop on this end of file, and waitpid would
  // otherwise block for good.
  if (commands_ >= 0) ::close(commands_);
  if (replies_ >= 0) ::close(replies_);
  int status = 0;
  if (child_ > 0) ::waitpid(child_, &status, 0);
}

std::string ServiceProcess::Ask(char command) {
  if (!WriteAll(commands_, std::string(1, command))) {
    throw std::runtime_error("the reference services have gone");
  }
  std::optional<std::string> reply = ReadLine(replies_);
  if (!reply) throw std::runtime_error("the reference services have gone");
  return *reply;
}

void ServiceProcess::ClearLog() { Ask(kClearLog); }

ServiceProcess::FeedbackTally ServiceProcess::Feedback() {
  const std::string reply = Ask(kFeedback);
  FeedbackTally tally;
  // The reply reads "records bytes": "3 1048576" means three records, the latest with an
  // attachment of 1 MiB.
  const std::size_t space = reply.find(' ');
  if (space == std::string::npos) throw std::runtime_error("unexpected reply: " + reply);
  tally.records = std::stoul(reply.substr(0, space));
  tally.latestFileBytes = std::stoll(reply.substr(space + 1));
  return tally;
}

}  // namespace orvu::bench
