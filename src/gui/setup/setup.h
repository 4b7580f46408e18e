// The device setup dialog: the device type, the resets, the serial-number check and the link (serial port
// and baud, or remote and local host with the remote device's IP mode). Every change is stored at once and
// announced with settings_updated; there is no OK or Cancel, and closing only hides the dialog. Built once
// by the Device menu; each showing rescans the serial ports.
#pragma once

#include "settings/settings.h"
#include "setup/setup_deviceport.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <utility>

class QWidget;

namespace mirelo {

class DeviceBaudLayout;
class DeviceCheckSnBeforeWriteLayout;
class DeviceHostLayout;
class DeviceInterfaceLayout;
class DeviceIpModeLayout;
class DeviceLocalLayout;
class DeviceNameLayout;
class DeviceResetAfterWriteLayout;
class DeviceResetBeforeReadLayout;
class SetupRowLayout;

class Setup : public Settings {
    Q_OBJECT
public:
    // A Settings on the store of `shared`, creating no keys; the dialog is a child of `parent`. `devices`
    // are the names offered in the name row; `ports` finds the serial ports.
    Setup(const Settings& shared, const QStringList& devices, QWidget* parent,
          PortEnumeration ports = PortEnumeration::system());
    ~Setup() override;

    // Enables the link rows that the interface now in the store needs.
    void update_widgets();
    // Shows the dialog without blocking (an open one stays open) and rescans the serial ports.
    void show();
    // The ports that vanished and those that appeared at the latest showing.
    std::pair<QStringList, QStringList> get_port_changes() const { return {ports_lost_, ports_gained_}; }

    QDialog* dialog() const { return dialog_; }
    DeviceNameLayout* name_row() const { return name_; }
    DeviceResetBeforeReadLayout* reset_before_read_row() const { return reset_before_read_; }
    DeviceResetAfterWriteLayout* reset_after_write_row() const { return reset_after_write_; }
    DeviceCheckSnBeforeWriteLayout* check_sn_row() const { return check_sn_; }
    DeviceInterfaceLayout* interface_row() const { return interface_; }
    DeviceHostLayout* host_row() const { return host_; }
    DeviceLocalLayout* local_row() const { return local_; }
    DeviceIpModeLayout* mode_row() const { return mode_; }
    DevicePortLayout* port_row() const { return port_; }
    DeviceBaudLayout* baud_row() const { return baud_; }

Q_SIGNALS:
    // A row stored a new value under this key.
    void settings_updated(const QString& key);
    // Each row's own notice, with the name, text or member name it stored.
    void deviceName_updated(const QString& name);
    void deviceHost_updated(const QString& host);
    void deviceLocal_updated(const QString& local);
    void DeviceIpMode_updated(const QString& member);
    void devicePort_updated(const QString& port);
    void deviceBaud_updated(const QString& baud);
    void deviceInterface_updated(const QString& member);
    void deviceResetBeforeRead_updated(const QString& member);
    void deviceResetAfterWrite_updated(const QString& member);
    void deviceCheckSnBeforeWrite_updated(const QString& member);

private:
    void create_widgets(const QStringList& devices, PortEnumeration ports);
    void layout_widgets();
    void export_connections();

    QPointer<QDialog> dialog_;
    DeviceNameLayout* name_ = nullptr;
    DeviceResetBeforeReadLayout* reset_before_read_ = nullptr;
    DeviceResetAfterWriteLayout* reset_after_write_ = nullptr;
    DeviceCheckSnBeforeWriteLayout* check_sn_ = nullptr;
    DeviceInterfaceLayout* interface_ = nullptr;
    DeviceHostLayout* host_ = nullptr;
    DeviceLocalLayout* local_ = nullptr;
    DeviceIpModeLayout* mode_ = nullptr;
    DevicePortLayout* port_ = nullptr;
    DeviceBaudLayout* baud_ = nullptr;
    QStringList ports_lost_;
    QStringList ports_gained_;
    bool shown_before_ = false;
};

} // namespace mirelo
