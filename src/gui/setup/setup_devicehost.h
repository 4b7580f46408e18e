// The host rows of the setup dialog: a host name or address and a port, each in its own edit that only
// lets the forms of the settings be typed. DeviceHostLayout is the remote device's end, DeviceLocalLayout
// (setup_devicelocal) this machine's end.
#pragma once

#include "setup/setup_row.h"

class QLineEdit;

namespace mirelo {

class HostAndPortLayout : public SetupRowLayout {
    Q_OBJECT
public:
    // The stored host:port is split at ":" into the two edits; a value of another form shows the fields it
    // has, in order, and leaves the other edit empty. Nothing is stored until the user finishes an edit.
    HostAndPortLayout(Setup& setup, const QString& key, const QString& label_text, const QString& tool_tip);

    void set_enabled(bool enabled) override;
    QLineEdit* host_edit() const { return host_; }
    QLineEdit* port_edit() const { return port_; }

private:
    // Either edit finished with acceptable text: with both texts present the value is host:port as typed.
    void edited();

    QLineEdit* host_;
    QLineEdit* port_;
};

class DeviceHostLayout : public HostAndPortLayout {
    Q_OBJECT
public:
    explicit DeviceHostLayout(Setup& setup);
};

} // namespace mirelo
