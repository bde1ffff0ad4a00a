#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace orvu::testing {

bool RunsUnderAnEmulator() { return ORVU_TEST_EMULATOR[0] != '\0'; }

namespace {

// The closing null entry is how posix_spawn finds the end of argv and envp. The pointers dangle
// once `words` is resized or destroyed.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The ELF class, byte order and machine of a program, or "" for a file
// that is not an ELF program.
std::string ElfKind(const char* path) {
  char header[20] = {};
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t got = read(fd, header, sizeof header);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header) || std::string(header, 4) != "\x7f" "ELF") return "";
  return std::string(header + 4, 2) + std::string(header + 18, 2);
}

// `argv`, through the emulator when it names a program for this build's CPU.
std::vector<std::string> Runnable(const std::vector<std::string>& argv) {
  if (!RunsUnderAnEmulator() || argv.empty() ||
      ElfKind(argv[0].c_str()) != ElfKind("/proc/self/exe")) {
    return argv;
  }
  std::vector<std::string> command;
  std::istringstream emulator(ORVU_TEST_EMULATOR);
  for (std::string word; emulator >> word;) command.push_back(word);
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

}  // namespace

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    bool dropped = false;
    // The "=" keeps a name from matching a longer one: "HTTP" drops "HTTP=x" and leaves
    // "HTTP_PROXY=x".
    for (const std::string& name : names) dropped = dropped || text.rfind(name + "=", 0) == 0;
    if (!dropped) environment.push_back(text);
  }
  return environment;
}

ChildRun RunChild(const std::vector<std::string>& argvWords,
                  const std::vector<std::string>& environmentWords, const ChildOptions& options) {
  std::vector<std::string> words = Runnable(argvWords);
  std::vector<std::string> environment = environmentWords;
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(environment);

  ChildRun run;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0) return run;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }

  pollfd streams[] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[] = {&run.out, &run.err};
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + options.limit;
  bool interrupted = false;
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (options.interruptAfter.count() > 0 && !interrupted &&
        std::chrono::steady_clock::now() - started >= options.interruptAfter) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (poll(streams, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
    if (!options.mark.empty() && run.markedAt == std::chrono::steady_clock::time_point{} &&
        run.out.find(options.mark) != std::string::npos) {
      run.markedAt = std::chrono::steady_clock::now();
    }
  }
  if (open > 0) kill(pid, SIGKILL);
  for (const pollfd& stream : streams) {
    if (stream.fd >= 0) close(stream.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.endedAt = std::chrono::steady_clock::now();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace orvu::testing
