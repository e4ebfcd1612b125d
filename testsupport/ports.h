// TCP on 127.0.0.1 for tests and benchmarks that talk to a server of their
// own: a port to give it, and a plain blocking connection to it.
#pragma once

namespace orv::test {

// A port of 127.0.0.1 that was free a moment ago (the system picks it).
int PickFreePort();

// A blocking TCP connection to 127.0.0.1:port; -1 when it fails.
int ConnectLoopback(int port);

}  // namespace orv::test
