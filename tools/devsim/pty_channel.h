// A pseudo-terminal that plays a serial port: the peer opens the slave side by its path, the simulator
// reads and writes the master side. Raw mode, no echo. Windows has no pseudo-terminals: there the
// simulator offers its network links only, and this unit is empty.
#pragma once

#include "channel.h"

#ifndef Q_OS_WIN

class QSocketNotifier;

namespace mirelo::devsim {

class PtyChannel : public Channel {
    Q_OBJECT
public:
    explicit PtyChannel(QObject* parent = nullptr);
    ~PtyChannel() override;

    QString open() override;
    void send(const QByteArray& bytes) override;
    bool has_peer() const override { return master_ >= 0; }
    bool drop() override;

private:
    void read_available();
    void close_fds();

    int master_ = -1;
    // Kept open so that the line settings survive while no peer has the port open, and so that reading
    // the master never fails for want of a slave.
    int slave_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace mirelo::devsim

#endif // Q_OS_WIN
