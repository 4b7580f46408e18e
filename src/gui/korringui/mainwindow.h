// The Discover window: finds the maker's serial-to-LAN gateways by UDP broadcast on the chosen local
// address and shows the network settings of the one the user selects. Each window has a link of its own;
// the main window opens one per "&Find devices" with open_discover_window.
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

class QPushButton;
class QStatusBar;
class QTimer;

namespace mirelo {
class CreateConnections;
class Settings;
} // namespace mirelo

namespace mirelo::korringui {

class ConnectButtons;
class DeviceData;
class DeviceReadProcess;
class DiscoveryTable;
class HostLineEdit;

class Window : public QMainWindow {
    Q_OBJECT
public:
    // What the window takes received datagrams as. While Connecting (from the Discover click until the
    // link is open and the request sent) nothing is taken and Restart waits.
    enum class State { Idle, Connecting, Discovering, Reading };

    // `settings` (which hold the gateway login) must outlive the window.
    explicit Window(Settings& settings, QWidget* parent = nullptr);
    // Ends the link if it is still open.
    ~Window() override;

    State state() const { return state_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connect_callback();
    void disconnect_callback();
    void select_callback(int row, const QString& ip, const QString& name, const QString& mac);
    void read(const QByteArray& block);
    void write(const QByteArray& packet);
    void show_widgets(bool show);
    void show_alert(const QString& text);
    void open_link();
    // Stops the reader, then ends the link; returns the text of a failure the link recorded, if any.
    std::optional<QString> end_link();
    void show_read_response(const QByteArray& block);
    void read_timed_out();
    void link_lost(const QString& message);
    void change_login();

    Settings& settings_;
    HostLineEdit* local_host;
    HostLineEdit* remote_host;
    ConnectButtons* connect_buttons;
    DiscoveryTable* discovered_devices;
    DeviceData* device_data;
    QPushButton* login_button;
    QStatusBar* status_bar_ = nullptr;
    std::unique_ptr<CreateConnections> connection;
    std::unique_ptr<DeviceReadProcess> read_device;
    State state_ = State::Idle;
    // A close asked for while Connecting, done once the connect step is over.
    bool close_pending_ = false;
    // Runs from a selection until a valid reply comes; when it runs out, the status bar says so.
    QTimer* read_timer_;
    QString saved_ip;
    QString saved_mac;
};

// What the main window's device_find_request does: a new Discover window with `parent`, its minimum size
// 700 by 360 and the title "<application name>: Discover", shown and raised. It deletes itself when closed.
Window* open_discover_window(Settings& settings, QWidget* parent);

} // namespace mirelo::korringui
