// The Device menu: the entries from which the user starts every device and file operation and opens the
// setup dialog. It turns each entry into a request signal and carries out nothing itself; the main window
// connects the signals and puts the same actions on its tool bar.
#pragma once

#include "setup/setup_deviceport.h"

#include <QMenu>
#include <QStringList>

#include <memory>

class QAction;

namespace mirelo {

class Settings;
class Setup;

class SetupMenu : public QMenu {
    Q_OBJECT
public:
    // Builds the setup dialog (a child of `parent`) with the shared settings and the device names, and the
    // eight actions in menu order, then "&Quit".
    SetupMenu(Settings& settings, const QStringList& devices, QWidget* parent,
              PortEnumeration ports = PortEnumeration::system());
    ~SetupMenu() override;

    QAction* get_device_read() const { return device_read_action; }
    QAction* get_device_write_changes() const { return device_write_changes_action; }
    QAction* get_device_write_all() const { return device_write_all_action; }
    QAction* get_device_find() const { return device_find_action; }
    QAction* get_device_setup() const { return device_setup_action; }
    QAction* get_file_read() const { return file_read_action; }
    QAction* get_file_write() const { return file_write_action; }
    QAction* get_file_read_old() const { return file_read_old_action; }
    // "&Quit", the menu's last entry: closes the main window.
    QAction* get_quit() const { return quit_action; }
    Setup& get_setup() const { return *setup; }

    // Shows the setup dialog, which rescans the ports, and reports ports that vanished or appeared.
    void run_device_setup();
    void run_device_read();
    void run_device_write_changes();
    void run_device_write_all();
    void run_device_find();
    void run_file_read();
    void run_file_write();
    void run_file_read_old();
    void run_quit();

Q_SIGNALS:
    // Every request carries the empty text; receivers ignore it.
    void device_read_requested(const QString& unused);
    void device_write_changes_requested(const QString& unused);
    void device_write_all_requested(const QString& unused);
    void device_find_requested(const QString& unused);
    void file_read_requested(const QString& unused);
    void file_read_old_requested(const QString& unused);
    void file_write_requested(const QString& unused);
    void device_ports_have_changed(const QStringList& lost, const QStringList& gained);
    void quit_requested();

private:
    Settings& settings;
    QStringList available_devices;
    std::unique_ptr<Setup> setup;
    QAction* device_read_action;
    QAction* device_write_changes_action;
    QAction* device_write_all_action;
    QAction* device_find_action;
    QAction* device_setup_action;
    QAction* file_read_action;
    QAction* file_write_action;
    QAction* file_read_old_action;
    QAction* quit_action;
};

} // namespace mirelo
