// Runs the server program as a child process and watches what it writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zenvaro::testing {

// The built server program (from ZV_SERVER_BIN).
std::filesystem::path server_binary();
// A port that was free a moment ago.
unsigned free_port();

class ServerProcess {
 public:
  // Starts `program` in `cwd` with exactly `env` as its environment (PATH and TZ are
  // added when missing). stdout and stderr are captured.
  ServerProcess(const std::filesystem::path& program, const std::map<std::string, std::string>& env,
                const std::filesystem::path& cwd);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until stdout holds `needle`; false when the process ended or time ran out.
  bool wait_for_output(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits for the process to end; its exit status, or nullopt on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void kill();

  std::string out();  // stdout so far
  std::string err();  // stderr so far
  // Lines of stdout with colours and the time stamp removed.
  std::vector<std::string> log_lines();

 private:
  void pump(int timeout_ms);
  int pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::optional<int> status_;
};

}  // namespace zenvaro::testing
