/*
 * Forks a child with its standard descriptors on three pipes, then feeds its input and collects
 * both outputs in one poll loop. The loop normally ends when both outputs reach end of file; at
 * the deadline the child is killed instead. Either way the child is reaped and its wait status
 * becomes the exit code. If a pipe or the fork fails, the result keeps exitCode -1 and err holds
 * the reason.
 */
#include "tests/tools/RunTool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/ChildEnvironment.h"

ToolResult RunTool(const ToolRun& run) {
  ToolResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  // Built before the fork: in a multithreaded process the child may only make async-signal-safe
  // calls until execve, which rules out allocating memory.
  std::vector<std::string> argv = run.argv;
  std::vector<std::string> env = ChildEnvironment({run.env.begin(), run.env.end()});
  std::vector<char*> argvPointers = ExecPointers(argv);
  std::vector<char*> envPointers = ExecPointers(env);

  pid_t child = fork();
  if (child < 0) {
    result.err = std::string("fork: ") + std::strerror(errno);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    return result;
  }
  if (child == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The tool gets its three standard descriptors and nothing else, also none
    // that another thread of the test opened without close-on-exec.
    closefrom(3);
    setsid();  // no controlling terminal: a tool must not find one by accident
    // 126 marks a failed chdir and 127 a failed execve; _exit leaves the test's exit handlers and
    // copied stdio buffers alone.
    if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0) _exit(126);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  // While this process held the write ends of the output pipes, it would see no end of file on
  // them and the loop would run into the deadline.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  signal(SIGPIPE, SIG_IGN);
  if (run.started) run.started(child);
  size_t written = 0;
  if (run.input.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }

  auto deadline = std::chrono::steady_clock::now() + run.timeout;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // Testing for any event also catches a hangup without data, where read returns 0 and the
      // stream is marked closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      ssize_t n = write(inPipe[1], run.input.data() + written, run.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == run.input.size()) {
        close(inPipe[1]);
        inPipe[1] = -1;
      }
    }
  }
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by the hang guard's SIGKILL gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
