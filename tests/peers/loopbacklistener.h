#pragma once
// A TCP listener on a free loopback port whose connections are each served on a thread of their
// own, for the peers that speak raw bytes (the scripted HTTP server, the HTTP proxy).
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peers {

struct LoopbackListener {
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    mutable std::mutex mutex; // guards workers, and the peer's own records
    std::vector<std::thread> workers;

    // Listens on 127.0.0.1 at a free port and serves each connection with serve(fd), which
    // closes it; false when no port could be had.
    bool listen(std::function<void(int)> serve);
    // Stops accepting, waits for the connections being served and frees the port.
    void close();
};

} // namespace peers
