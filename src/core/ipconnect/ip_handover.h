// The hand-over queue of a server connection: the receiver puts each connection it accepts (TCP) or the
// socket and the first sender's address (UDP) on it, and the sender takes them when it has none. A socket
// and its address travel as one entry, so the sender never sees a socket without the address it needs.
#pragma once

#include "ip_socket.h"

#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <memory>
#include <optional>

namespace mirelo {

class SocketHandOver {
public:
    struct Entry {
        std::shared_ptr<IpSocket> socket;
        std::optional<SocketAddress> address;
    };

    void put(Entry entry) {
        QMutexLocker lock(&mutex_);
        entries_.push_back(std::move(entry));
    }

    // The oldest entry whose socket is still open; entries of connections that already ended are dropped,
    // so a write never goes to a peer that is gone while a newer one waits.
    std::optional<Entry> take() {
        QMutexLocker lock(&mutex_);
        while (!entries_.empty()) {
            Entry entry = std::move(entries_.front());
            entries_.pop_front();
            if (entry.socket && !entry.socket->is_shut_down()) {
                return entry;
            }
        }
        return std::nullopt;
    }

private:
    QMutex mutex_;
    std::deque<Entry> entries_;
};

} // namespace mirelo
