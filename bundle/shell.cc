#include "bundle/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "platform/wait_bound.h"

extern char** environ;

std::string EscapeForDoubleQuotes(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    if (c == '"' || c == '$' || c == '`' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string EscapeForAppleScript(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string QuoteForShell(const std::string& value) {
  return "\"" + EscapeForDoubleQuotes(value) + "\"";
}

pid_t StartShellInOwnGroup(const std::string& command, const char* messageHead) {
  // The shell would get only the part before a NUL byte: a different command than the one composed.
  if (command.find('\0') != std::string::npos) {
    std::fprintf(stderr, "A command holding a NUL byte was not run: %s\n", command.c_str());
    return -1;
  }
  posix_spawnattr_t attributes;
  int error = posix_spawnattr_init(&attributes);
  const bool made = error == 0;
  sigset_t none;
  sigemptyset(&none);
  // A shell outside a group of its own could not be ended alone: without these, none is started.
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  // The launcher ignores SIGPIPE, and an ignored signal stays ignored across exec: the command
  // gets the default back, so that a pipeline's writer ends when its reader has gone.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &pipe);
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) {
    error = posix_spawnattr_setflags(
        &attributes, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF));
  }
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(command.c_str()), nullptr};
  pid_t shell = -1;
  if (error == 0) error = posix_spawn(&shell, "/bin/sh", nullptr, &attributes, argv, environ);
  if (made) posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "%s/bin/sh could not be started: %s\n", messageHead, std::strerror(error));
    return -1;
  }
  return shell;
}

namespace {

// Returns false only when it is known that no process of the group lives on: a group the
// system cannot list is taken as still living, so that it gets its SIGKILL.
bool GroupMayLive(pid_t group) { return ProcessGroupHasLiveMember(group).value_or(true); }

// Ends the process group that shell leads: SIGTERM, a grace for it to end, then SIGKILL to what
// still lives or may live. The shell is reaped only at the end, so the group's ID cannot be
// reused before, and neither signal can reach another group. Returns the shell's wait status,
// or -1 when it cannot be reaped.
int EndShellGroup(pid_t shell) {
  // The unreaped shell keeps the group in being; a refusal (EPERM) means that every member runs
  // for someone we may not signal, and the wait below then ends it no sooner.
  kill(-shell, SIGTERM);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = DeadlineAfter(kQuitGraceSeconds);
  while (GroupMayLive(shell) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (GroupMayLive(shell)) kill(-shell, SIGKILL);
  int status = 0;
  while (waitpid(shell, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

int RunShellCommand(const std::string& command) {
  const bool quitBefore = QuitSignal() != 0;
  pid_t shell = StartShellInOwnGroup(command);
  if (shell < 0) return -1;
  int status = 0;
  // Only a quit that comes in while this command runs ends it; the clean-up after a quit runs.
  if (!quitBefore) return WaitForChildUnlessQuit(shell, &status) ? status : EndShellGroup(shell);
  while (waitpid(shell, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int RunShellCommandWithin(const std::string& command, double seconds) {
  pid_t shell = StartShellInOwnGroup(command);
  if (shell < 0) return -1;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    int status = 0;
    const pid_t ended = waitpid(shell, &status, WNOHANG);
    if (ended == shell) return status;
    if (ended < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) return EndShellGroup(shell);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
