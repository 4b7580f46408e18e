// The command dialogue of a simulated device: cuts the received bytes into commands and answers each one
// from the device state, exactly as modules/README.md describes. Knows nothing of links, and of faults only
// the one that needs the parameter table (a parameter that stores another value than the one written), so
// it can be driven directly by tests.
#pragma once

#include "device_state.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <functional>

namespace mirelo::devsim {

// Collects received bytes and hands out complete commands (without their carriage return); line feeds
// and empty commands are dropped.
class CommandFramer {
public:
    QList<QByteArray> feed(const QByteArray& bytes);
    QByteArray pending() const { return pending_; }

private:
    QByteArray pending_;
};

class ProtocolEngine {
public:
    explicit ProtocolEngine(DeviceState& state);

    // The answer to one command (given without its carriage return), carriage return included.
    QByteArray answer(const QByteArray& command);

    // Called after the stored configuration changed (store, factory defaults, user-configuration reset).
    std::function<void()> on_stored;

    // A fault: a write of a parameter named here is answered OK but stores the value given here instead
    // of the one sent (for an indexed parameter, at the index written).
    QMap<QString, QString> stores_instead;

private:
    QByteArray control_command(const QString& name, QChar op, const QString& argument, bool& handled);
    QByteArray parameter_command(const QString& name, QChar op, const QString& argument);
    QByteArray identification() const;
    void stored_changed();

    DeviceState& state_;
};

} // namespace mirelo::devsim
