/*
 * Accepts loopback connections on one thread and runs the caller's function for each on a thread
 * of its own. The port is known before the acceptor starts. close() joins the acceptor before the
 * workers, so none is added while they are joined.
 */
#include "loopbacklistener.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peers {

bool LoopbackListener::listen(std::function<void(int)> serve)
{
    close();
    stopping = false;
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listenFd, 16) != 0
        || ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(listenFd);
        listenFd = -1;
        return false;
    }
    port = ntohs(a.sin_port);
    acceptor = std::thread([this, serve = std::move(serve)] {
        while (!stopping) {
            // The 50 ms limit lets the loop reread stopping; a plain accept() would hold up the
            // join in close() until another client came.
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(listenFd, nullptr, nullptr);
            if (c < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            workers.emplace_back([serve, c] { serve(c); });
        }
    });
    return true;
}

void LoopbackListener::close()
{
    if (listenFd < 0)
        return;
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    // Joined outside the lock, since a worker may need mutex to finish.
    std::vector<std::thread> ws;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ws.swap(workers);
    }
    for (auto &t : ws)
        if (t.joinable())
            t.join();
    ::close(listenFd);
    listenFd = -1;
    port = 0;
}

} // namespace peers
