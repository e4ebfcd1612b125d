/*
 * Binds the telnet port and then sleeps in one poll loop until a caller, a stop signal or an ended
 * child wakes it. Each accepted socket goes to a forked process that runs the whole call, while
 * the parent keeps a map from process id to the read end of a pipe. The node number in that pipe
 * is read only when the child is reaped, and tells which online record may need clearing. The same
 * reaping serves the main loop and both waits of the shutdown.
 */
#include "apps/node/listener.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include "apps/node/nodecall.h"
#include "apps/node/nodeclaim.h"
#include "platform/children.h"
#include "platform/files.h"
#include "platform/sockets.h"

namespace orv::node {

namespace {

using Clock = std::chrono::steady_clock;

// What the parent keeps per caller; node is 0 until the child is reaped, and stays 0 if it
// reported none.
struct Child {
  int reportFd = -1;  // the node number arrives here
  int node = 0;
};

int OpenListener(const NodeSettings& s, int& port) {
  uint32_t address = 0;
  if (!platform::ParseIPv4(s.BindAddress, address)) {
    std::fprintf(stderr, "orvane-node: bad bind address %s\n", s.BindAddress.c_str());
    return -1;
  }
  int fd = platform::SysSocket(platform::kAfInet, platform::kSockStream, 0);
  if (fd < 0) return -1;
  platform::SysSetOption(fd, platform::SockOption::ReuseAddr, true);
  platform::SockAddrRecord a;
  a.Family = platform::kAfInet;
  a.Port = platform::HostToNet16(uint16_t(s.TelnetPort));
  a.Address = address;
  if (platform::SysBind(fd, a) != 0 || platform::SysListen(fd, 16) != 0) {
    std::fprintf(stderr, "orvane-node: cannot listen on %s:%d (error %d)\n", s.BindAddress.c_str(),
                 s.TelnetPort, platform::LastSocketError());
    platform::SysClose(fd);
    return -1;
  }
  // RunListener accepts until the call fails, so a blocking socket would hang it once the last
  // waiting caller was taken.
  platform::SysSetBlocking(fd, false);
  platform::SockAddrRecord bound;
  // With TelnetPort 0 the system picks a free port, so the number to announce has to be read back
  // from the socket.
  platform::SysGetSockName(fd, bound);
  port = platform::NetToHost16(bound.Port);
  return fd;
}

// Reads the node a child reported (once).
void TakeReport(Child& c) {
  if (c.reportFd < 0) return;
  int32_t n = 0;
  std::size_t done = 0;
  // The child has ended, so one that claimed no node leaves an empty pipe at end of file, and node
  // stays 0.
  if (platform::ReadFd(c.reportFd, &n, sizeof n, done) == 0 && done == sizeof n) c.node = n;
  platform::CloseFd(c.reportFd);
  c.reportFd = -1;
}

// Reaps every ended child; a node whose record its child left active is
// marked inactive.
void ReapChildren(std::map<long, Child>& children) {
  int code = 0;
  long pid;
  // Several children can end behind one wake-up, so reaping goes on until none is left.
  while ((pid = platform::ReapChild(code)) > 0) {
    auto it = children.find(pid);
    if (it == children.end()) continue;
    TakeReport(it->second);
    if (it->second.node > 0 && ReleaseDeadNode(it->second.node))
      std::fprintf(stderr, "orvane-node: node %d ended with its caller on line, record cleared\n",
                   it->second.node);
    children.erase(it);
  }
}

void StartCaller(int listenFd, int fd, const NodeSettings& s, std::map<long, Child>& children) {
  int pipeFds[2] = {-1, -1};
  platform::MakePipe(pipeFds);
  long pid = platform::ForkProcess();
  if (pid == 0) {
    platform::ResetChildSignal();
    platform::WatchStopSignals();
    // A child that kept the listening socket would hold the port open after the parent had
    // stopped.
    platform::SysClose(listenFd);
    if (pipeFds[0] >= 0) platform::CloseFd(pipeFds[0]);
    // Exiting here keeps the child from returning into the parent's accept loop with a copy of its
    // map.
    std::exit(RunTelnetCall(fd, s, pipeFds[1]));
  }
  // If the parent kept its write end, TakeReport would see no end of file from a child that
  // reported nothing.
  if (pipeFds[1] >= 0) platform::CloseFd(pipeFds[1]);
  platform::SysClose(fd);
  if (pid < 0) {
    if (pipeFds[0] >= 0) platform::CloseFd(pipeFds[0]);
    std::fprintf(stderr, "orvane-node: cannot start a node process\n");
    return;
  }
  children[pid] = Child{pipeFds[0], 0};
}

}  // namespace

int RunListener(const NodeSettings& s, const std::string& portFile) {
  platform::WatchStopSignals();
  platform::WatchChildren();
  int port = 0;
  int listenFd = OpenListener(s, port);
  if (listenFd < 0) return 1;
  std::fprintf(stderr, "orvane-node: listening on %s:%d for nodes %d-%d\n", s.BindAddress.c_str(), port,
               s.FirstNode, s.LastNode);
  if (!portFile.empty()) {
    // The temporary stream is closed at the end of this statement, before the rename, so a program
    // waiting for the file finds the port complete.
    std::ofstream(portFile + ".tmp") << port << "\n";
    std::rename((portFile + ".tmp").c_str(), portFile.c_str());
  }

  std::map<long, Child> children;
  while (!platform::StopRequested()) {
    pollfd fds[3] = {{listenFd, POLLIN, 0},
                     {platform::StopSignalFd(), POLLIN, 0},
                     {platform::ChildEndedFd(), POLLIN, 0}};
    ::poll(fds, 3, -1);
    if (fds[2].revents) {
      // Draining comes before reaping: a child that ends in between raises a new wake-up, while
      // the other order could discard it.
      platform::DrainChildEnded();
      ReapChildren(children);
    }
    if (platform::StopRequested()) break;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        int fd = platform::SysAccept(listenFd, nullptr);
        if (fd < 0) break;
        StartCaller(listenFd, fd, s, children);
      }
    }
  }

  // Stop: no new callers; every call is asked to end and is waited for.
  platform::SysClose(listenFd);
  for (auto& [pid, c] : children) platform::TerminateProcess(pid);
  auto until = Clock::now() + std::chrono::seconds(s.ShutdownGraceSecs);
  while (!children.empty() && Clock::now() < until) {
    pollfd p{platform::ChildEndedFd(), POLLIN, 0};
    ::poll(&p, 1, 200);
    platform::DrainChildEnded();
    ReapChildren(children);
  }
  // Calls that outlast the grace time are killed; the second wait lets ReapChildren clear the
  // records they left active.
  for (auto& [pid, c] : children) platform::KillProcess(pid);
  until = Clock::now() + std::chrono::seconds(5);
  while (!children.empty() && Clock::now() < until) {
    pollfd p{platform::ChildEndedFd(), POLLIN, 0};
    ::poll(&p, 1, 200);
    platform::DrainChildEnded();
    ReapChildren(children);
  }
  std::fprintf(stderr, "orvane-node: stopped\n");
  return 0;
}

}  // namespace orv::node
