// Socket benchmarks on loopback:
//  1. idle: many session-style threads waiting for a line cost no CPU;
//  2. recv: lines per second through tTcpClient::RecvStrLn;
//  3. send: lines per second through tTcpClient::SendStrLn to a fast reader.
// Usage: orv_net_bench [connections]   (default 500)
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/tcp.h"
#include "core/threads.h"
#include "testsupport/ports.h"

using namespace orv;
using Clock = std::chrono::steady_clock;

namespace {

// Runs three measurements in turn, each with its own listening socket on loopback and plain
// sockets as the far end. In the idle run, detached session threads share an event and two
// counters with the main thread: the event ends them, the counters tell how many still run and how
// many lines they took. The other two runs push up to a million lines through one connection, with
// a helper thread as the peer.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Port 0 lets the system pick a free port, which is read back after the setup. A failed setup ends
// the process, so the benchmarks need no check of their own.
struct Server {
  tTcpServer server;
  uint16_t port = 0;
  Server() {
    server.SetBindAddress(htonl(INADDR_LOOPBACK));
    server.Backlog = 1024;
    std::string error;
    if (!server.SetupServer(0, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    server.SetBlocking(false);
    port = server.LocalPort();
  }
  int AcceptOne() {
    if (!server.Accept([] { return false; })) return -1;
    return server.Socket();
  }
};

platform::WakeEvent gStop;
std::atomic<int> gRunning{0};
std::atomic<long> gLines{0};

// Takes the lines that are already there before it waits again. The wait is long, so a session
// depends on arriving data or the event to wake it, not on polling.
void IdleSession(int socket) {
  tTcpClient c(socket);
  c.SetWakeEvent(&gStop);
  std::string line;
  while (!gStop.IsSignalled() && c.IsConnected()) {
    if (c.RecvStrLn(line, false)) {
      ++gLines;
      continue;
    }
    c.WaitForData(600000);
  }
  c.Disconnect();
  // Comes last, because BenchIdle watches this count before it closes the peers' sockets.
  --gRunning;
}

void BenchIdle(int n) {
  Server s;
  std::vector<int> peers;
  for (int i = 0; i < n; ++i) {
    int fd = orv::test::ConnectLoopback(s.port);
    int acc = s.AcceptOne();
    if (fd < 0 || acc < 0) {
      std::printf("idle: only %d connections\n", i);
      break;
    }
    peers.push_back(fd);
    // Counted before the thread starts; otherwise the wait at the end could see 0 while a session
    // was still starting up.
    ++gRunning;
    platform::StartDetachedThread([acc] { IdleSession(acc); }, 256 * 1024);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double c0 = CpuSeconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double cpu = CpuSeconds() - c0, wall = Since(t0);
  std::printf("idle: %zu waiting sessions, CPU %.4f s in %.2f s wall (%.3f%%)\n", peers.size(),
              cpu, wall, 100 * cpu / wall);
  // Wake-up latency: one line to every session.
  auto t1 = Clock::now();
  for (int fd : peers) ::send(fd, "X\r\n", 3, MSG_NOSIGNAL);
  while (gLines < long(peers.size()) && Since(t1) < 10) std::this_thread::yield();
  std::printf("idle: %ld lines taken by their sessions in %.1f ms\n", gLines.load(),
              Since(t1) * 1000);
  gStop.Signal();
  // Gives the sessions at most 500 x 10 ms = 5 s to leave.
  for (int i = 0; i < 500 && gRunning > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int fd : peers) ::close(fd);
}

void BenchRecv() {
  Server s;
  int fd = orv::test::ConnectLoopback(s.port);
  int acc = s.AcceptOne();
  const long lines = 1000000;
  std::thread writer([fd] {
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "XOVER 1-" + std::to_string(i) + " of a group\r\n";
    for (long i = 0; i < lines / 1000; ++i) {
      size_t off = 0;
      // send may accept only part of the block, so the rest is offered again from the new offset.
      while (off < block.size()) {
        ssize_t r = ::send(fd, block.data() + off, block.size() - off, MSG_NOSIGNAL);
        if (r <= 0) return;
        off += size_t(r);
      }
    }
  });
  tTcpClient c(acc);
  std::string line;
  long got = 0;
  auto t0 = Clock::now();
  while (got < lines && c.IsConnected()) {
    if (c.RecvStrLn(line, false)) ++got;
    else c.WaitForData(1000);
  }
  double secs = Since(t0);
  writer.join();
  std::printf("recv: %ld lines in %.2f s (%.0f lines/s)\n", got, secs, got / secs);
  c.Disconnect();
  ::close(fd);
}

void BenchSend() {
  Server s;
  int fd = orv::test::ConnectLoopback(s.port);
  int acc = s.AcceptOne();
  const long lines = 1000000;
  std::atomic<long> bytes{0};
  std::thread reader([fd, &bytes] {
    char buf[65536];
    for (;;) {
      ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) return;
      bytes += r;
    }
  });
  tTcpClient c(acc);
  std::string text = "12345\tSubject of an article\tauthor@example.org\t<id@example.org>";
  auto t0 = Clock::now();
  long sent = 0;
  for (; sent < lines; ++sent)
    if (!c.SendStrLn(text)) break;
  double secs = Since(t0);
  // The reader returns only when its recv reports the end of the connection, so this must precede
  // the join; after the join the byte count is final.
  c.Disconnect();
  reader.join();
  std::printf("send: %ld lines (%ld bytes) in %.2f s (%.0f lines/s)\n", sent, bytes.load(), secs,
              sent / secs);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 500;
  rlimit rl{};
  // Each idle session takes two descriptors in this process, one per end: 500 connections need
  // 1,000, close to a common soft limit of 1,024.
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  BenchIdle(n);
  BenchRecv();
  BenchSend();
  return 0;
}
