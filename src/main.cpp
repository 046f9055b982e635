/*
 * Starts the server with the worker count from WORKER_THREADS, or exits with 1.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "config/startup.hpp"
#include "util/memori.hpp"

int main() {
  zenvaro::util::siapkan_alokator();
  // The runtime is sized before .env is read.
  auto workers = zenvaro::config::jumlah_worker(std::getenv("WORKER_THREADS"));
  if (!workers) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", workers.error().c_str());
    return 1;
  }
  // Otherwise writing to a connection closed by its peer could end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return zenvaro::config::jalankan_server(*workers);
}
