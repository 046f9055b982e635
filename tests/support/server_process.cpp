/*
 * Runs a program through fork and execve, gathers its stdout and stderr over two pipes and records
 * how it ended. Nothing reads the pipes in the background: text reaches out_ and err_ only when a
 * method calls pump, so a child that writes a lot can stall on a full pipe between calls. status_
 * is set by whichever method reaps the child, and after that pid_ is neither waited on nor
 * signalled again.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>

namespace zenvaro::testing {

std::filesystem::path server_binary() {
  const char* p = std::getenv("ZV_SERVER_BIN");
  if (p && *p) return p;
  return std::filesystem::path(ZV_BINARY_DIR) / "zenvaro-server";
}

unsigned free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then tells which port it took.
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  unsigned port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

ServerProcess::ServerProcess(const std::filesystem::path& program, const std::map<std::string, std::string>& env,
                             const std::filesystem::path& cwd) {
  int out[2], err[2];
  // O_CLOEXEC closes these descriptors at execve, while the copies dup2 makes on 1 and 2 stay
  // open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::map<std::string, std::string> e = env;
  if (!e.count("PATH")) e["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
  if (!e.count("TZ")) e["TZ"] = "Asia/Jakarta";
  std::vector<std::string> strings;
  for (auto& [k, v] : e) strings.push_back(k + "=" + v);
  // Points into strings, which must be complete by now, since growing it could move the text.
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = program.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // _exit leaves the parent's copied stdio buffers and exit handlers alone; 127 then shows up as
    // the exit status.
    if (::chdir(cwd.c_str()) != 0) _exit(127);
    char* argv[] = {prog.data(), nullptr};
    ::execve(prog.c_str(), argv, envp.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

ServerProcess::~ServerProcess() {
  // Comes before the closes because kill still pumps the pipes.
  kill();
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void ServerProcess::pump(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  int n = ::poll(fds, 2, timeout_ms);
  if (n <= 0) return;
  char buf[65536];
  for (int i = 0; i < 2; ++i) {
    // POLLHUP counts as well, so that end of file is read and not skipped.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    auto r = ::read(fds[i].fd, buf, sizeof buf);
    if (r > 0) (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(r));
  }
}

bool ServerProcess::wait_for_output(const std::string& needle, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Searches everything since the start, so a needle printed before this call matches at once.
    if (out_.find(needle) != std::string::npos) return true;
    if (status_) return false;
    pump(50);
    int st = 0;
    if (!status_ && ::waitpid(pid_, &st, WNOHANG) == pid_) {
      // Follows the shell's convention: exit(3) gives 3, death by SIGTERM (15) gives 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // The pipes may still hold output after the child has ended, and one pump takes at most 64
      // KiB from each.
      for (int i = 0; i < 20; ++i) pump(10);
    }
  }
  return out_.find(needle) != std::string::npos;
}

std::optional<int> ServerProcess::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_ && std::chrono::steady_clock::now() < deadline) {
    pump(50);
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  for (int i = 0; i < 20; ++i) pump(5);
  return status_;
}

// Does nothing once the status is known. Otherwise it blocks until the child is reaped, which
// SIGKILL brings about, and records 128 + 9 = 137.
void ServerProcess::kill() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    status_ = 128 + SIGKILL;
    for (int i = 0; i < 5; ++i) pump(5);
  }
}

std::string ServerProcess::out() {
  pump(0);
  return out_;
}

std::string ServerProcess::err() {
  pump(0);
  return err_;
}

// "12:00:01 server ready" becomes "server ready"; a line without a blank is kept whole.
std::vector<std::string> ServerProcess::log_lines() {
  static const std::regex ansi("\x1b\\[[0-9;]*m");
  std::vector<std::string> lines;
  std::string text = std::regex_replace(out(), ansi, "");
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    // For a last line without a newline nl is npos, and the oversized count makes substr take the
    // rest.
    std::string line = text.substr(start, nl - start);
    // Drop the time stamp: everything up to the first blank.
    if (auto sp = line.find(' '); sp != std::string::npos) line = line.substr(sp + 1);
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace zenvaro::testing
