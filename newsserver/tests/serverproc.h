// Runs the built news server (or another program of the build) as a child
// process for end-to-end tests: in its own directory, with its own
// environment additions, standard input from /dev/null and its standard
// output in a file; bounded waits only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/childproc.h"  // ChildProcess, RunToEnd, WaitForPort, ReadText
#include "testsupport/ports.h"      // PickFreePort, ConnectLoopback

namespace orv::test {

std::string QuellanBinary();
std::string MkDemoBinary();

// Writes a demo board into dir for a server on `port`.
bool MakeBoard(const std::string& dir, int port);
// Sets the maximum connections / the port in nwserver.orv of a board.
void SetMaxConnections(const std::string& dir, int maxConnections);
void SetPort(const std::string& dir, int port);

// How often the board's system log says the server has started.
std::size_t StartCount(const std::string& board);

// Starts the news server on the board and waits until it listens on `port`
// (its own log says so). A port that another program took in the meantime is
// replaced by a fresh one (written to nwserver.orv and to `port`).
// `start` starts the server and `ended` tells whether it has stopped.
bool StartListening(const std::string& board, int& port, const std::function<bool()>& start,
                    const std::function<bool()>& ended);

}  // namespace orv::test
