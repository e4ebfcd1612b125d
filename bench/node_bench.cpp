// The node program with many idle callers: each sits at the logon prompt
// (a key wait) while the benchmark measures the processor time all node
// processes use together and the resident memory of each.
//
//   orv_node_bench [CALLERS] [SECONDS]      (default 64 callers, 60 s)
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/boardwriter.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

namespace {

using namespace orv;
using namespace orv::test;

// Puts a small board in a temporary directory, starts the node program on it and connects the
// callers one by one over loopback, leaving every socket open at the name prompt. The process list
// is then taken once from /proc and used for both processor samples, so the difference covers the
// same processes before and after the sleep. Setup follows a fixed order: board files first, then
// the listener, then its port file, then the callers.
std::vector<long> Children(pid_t parent) {
  std::vector<long> pids;
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  long pid;
  while (in >> pid) pids.push_back(pid);
  return pids;
}

// utime + stime of a process in clock ticks.
long CpuTicks(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name in parentheses may itself hold spaces or a closing parenthesis, so the fields
  // are counted from the last one. A process that cannot be read gives an empty string and counts
  // as 0.
  auto close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Skipping the parenthesis and the blank puts the stream at field 3, the state letter. That is
  // why i starts at 3 and utime and stime arrive at 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

long RssKb(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Collects input until text has appeared, even when it is split over several reads. The receive
// timeout of 100 ms brings a silent connection back to the deadline check; a closed one fails at
// once.
bool ReadUntil(int fd, const std::string& text, int ms) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    char buf[1024];
    timeval tv{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0) return false;
    if (n > 0) got.append(buf, size_t(n));
  }
  return got.find(text) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const int callers = argc > 1 ? std::atoi(argv[1]) : 64;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  TempDir dir;
  const std::string board = dir.path().string();
  {
    BoardWriter w(board);
    auto& cfg = w.Config();
    cfg.systemName = "Bench Board";
    cfg.msgBaseDir = board + "/";
    cfg.systemDir = board + "/";
    cfg.textFileDir = board + "/text/";
    cfg.logFileName = "node*N.log";
    cfg.monitorLinkPassword = "BENCH";
    w.AddUser({.name = "John Doe", .password = "secret", .security = 100});
    std::string err;
    if (!w.Write(&err)) {
      std::fprintf(stderr, "board: %s\n", err.c_str());
      return 1;
    }
    // limits.ra: unlimited daily time for level 100.
    std::string rec(80, '\0');
    rec[0] = char(100);
    // Bytes 2 and 3 form 0x7FFF, or 32767, low byte first.
    rec[2] = char(0xFF);
    rec[3] = char(0x7F);
    std::ofstream(board + "/limits.ra", std::ios::binary) << rec;
  }
  const int monitorBase = PickFreePort() + 1000 > 60000 ? 20000 : PickFreePort() + 1000;
  ChildProcess node;
  std::string exe = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
  if (!node.Start({exe, "--port", "0", "--port-file", board + "/port.txt", "--nodes",
                   "1-" + std::to_string(callers), "--logon-timeout", "3600", "--monitor-port",
                   std::to_string(monitorBase)},
                  board, {}, board + "/node.out")) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    return 1;
  }
  int port = 0;
  // The listener is given port 0 and reports the real one through the file, which is polled for up
  // to 10 seconds (400 times 25 ms).
  for (int i = 0; i < 400 && port == 0; ++i) {
    std::ifstream in(board + "/port.txt");
    if (!(in >> port)) port = 0;
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::vector<int> fds;
  for (int i = 0; i < callers; ++i) {
    int fd = ConnectLoopback(port);
    if (fd < 0 || !ReadUntil(fd, "name: ", 20000)) {
      std::fprintf(stderr, "caller %d did not get the prompt\n", i + 1);
      return 1;
    }
    fds.push_back(fd);
  }
  // Lets the work of the last logon die down so that it is not counted as idle time.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::vector<long> pids = Children(node.Pid());
  // The listener counts towards processor time, but the loop below leaves it out of the memory
  // figures.
  pids.push_back(node.Pid());
  long before = 0;
  for (long p : pids) before += CpuTicks(p);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  long after = 0, maxRss = 0, sumRss = 0;
  for (long p : pids) {
    after += CpuTicks(p);
    long rss = RssKb(p);
    if (p != node.Pid()) {
      maxRss = std::max(maxRss, rss);
      sumRss += rss;
    }
  }
  const double tick = double(sysconf(_SC_CLK_TCK));
  // At 100 ticks a second, a difference of 30 ticks is 0.3 s, which over 60 s prints as 0.500%.
  const double cpu = double(after - before) / tick;
  std::printf("%d idle callers at the logon prompt, %.1f s, monitor link on\n", callers, elapsed);
  std::printf("node processes: %zu\n", pids.size() - 1);
  std::printf("processor time, all node processes and the listener: %.3f s = %.3f%% of one core\n", cpu,
              100.0 * cpu / elapsed);
  std::printf("resident memory per node process: max %ld KB, mean %ld KB\n", maxRss,
              pids.size() > 1 ? sumRss / long(pids.size() - 1) : 0);
  for (int fd : fds) close(fd);
  node.Signal(SIGTERM);
  node.Wait(20000);
  return 0;
}
