// A mosquitto broker of a test's own on a free loopback port, gone with the
// test, for the tests of the link.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

// The test's own environment is handed to the spawned broker through this variable.
extern char** environ;

namespace teska::testing {

inline constexpr const char* kMosquitto = "/usr/sbin/mosquitto";

// Binding to port 0 lets the kernel pick an unused loopback port. getsockname reads that port back
// before the socket is closed.
inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

class Broker {
 public:
  explicit Broker(int port) : Port(port) {
    const std::string p = std::to_string(port);
    char* args[] = {const_cast<char*>("mosquitto"), const_cast<char*>("-p"), const_cast<char*>(p.c_str()),
                    nullptr};
    // Its log stays out of the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // If the spawn fails, m_pid stays 0, so Running is false and the wait loop below is skipped.
    if (posix_spawn(&m_pid, kMosquitto, &quiet, nullptr, args, environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&quiet);
    // Up when it takes a connection.
    for (int i = 0; i < 100 && m_pid != 0; ++i) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(s);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // SIGTERM is followed by waitpid, so the child is reaped before the Broker is gone.
  ~Broker() {
    if (m_pid != 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  // This reports only whether the spawn succeeded, not whether a connection was ever taken.
  bool Running() const { return m_pid != 0; }
  int Port;

 private:
  pid_t m_pid = 0;
};

}  // namespace teska::testing
