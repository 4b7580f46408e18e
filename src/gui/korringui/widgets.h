// The widgets of the Discover window: the boxes for the local address and the discovery port, the
// Discover/Restart buttons, the table of gateways that answered and the panel with the settings of the
// selected gateway. They only show and take input; the window decides what happens.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QTableWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace mirelo::korringui {

// An editable combo box of IP addresses beside a port edit. Without a given ip the combo box lists this
// machine's IPv4 addresses (loopback included), or the single entry "no IP address found". A part that is
// not shown keeps its text.
class HostLineEdit : public QGroupBox {
    Q_OBJECT
public:
    HostLineEdit(const QString& title, const std::optional<QString>& ip = std::nullopt,
                 const std::optional<QString>& port = std::nullopt, bool show_ip = true,
                 bool show_port = true, const QString& ip_tip = QString(),
                 const QString& port_tip = QString(), QWidget* parent = nullptr);

    // "ip:port", or nothing when either text is empty.
    std::optional<QString> get_host() const;
    // Enables or disables both parts.
    void show_widget(bool on);

    QComboBox* ip_box() const { return ip_; }
    QLineEdit* port_edit() const { return port_; }

private:
    QComboBox* ip_;
    QLineEdit* port_;
};

// "Discover" and "Restart". "Restart" turns itself off and "Discover" on, then asks for its work.
// "Discover" turns both off and asks for its work; "Restart" comes on when the window allows it, once
// the link is open, so that the opening of a link and its end can never overlap.
class ConnectButtons : public QGroupBox {
    Q_OBJECT
public:
    explicit ConnectButtons(const QString& title, QWidget* parent = nullptr);

    // Click a button as the user would; a disabled button does nothing.
    void click_connect();
    void click_disconnect();
    // Lets the user click "Restart" (or not).
    void allow_restart(bool on);

    QPushButton* connect_button() const { return connect_; }
    QPushButton* disconnect_button() const { return disconnect_; }

Q_SIGNALS:
    void connect_requested();
    void disconnect_requested();

private:
    QPushButton* connect_;
    QPushButton* disconnect_;
};

// Rows of IP, name and MAC: `rows` empty ones to start with, and one more for every entry beyond them,
// so that every gateway that answers can be reached.
class DiscoveryTable : public QTableWidget {
    Q_OBJECT
public:
    explicit DiscoveryTable(int rows = 4, QWidget* parent = nullptr);

    // Fills the next free row, adding one when every row is used.
    void add_entry(const QString& ip, const QString& name, const QString& mac);
    // Back to the first rows, all empty; the next entry goes into the first row again.
    void clear_table();

Q_SIGNALS:
    // A row with entries was selected.
    void row_selected(int row, const QString& ip, const QString& name, const QString& mac);

private:
    void selected_row();
    void emit_row(int row);

    int first_rows_;
    int next_row_ = 0;
};

// The settings of the selected gateway: ten read-only fields, each showing its label until it is set.
class DeviceData : public QGroupBox {
    Q_OBJECT
public:
    explicit DeviceData(const QString& title, QWidget* parent = nullptr);

    // Every field shows its label again.
    void restart();

    void set_text_ip_type(const QString& text);
    void set_text_work_mode(const QString& text);
    void set_text_mac(const QString& text);
    void set_text_current_ip(const QString& text);
    void set_text_local_port(const QString& text);
    void set_text_remote_server(const QString& text);
    void set_text_remote_port(const QString& text);
    void set_text_subnet_mask(const QString& text);
    void set_text_gateway_ip(const QString& text);
    void set_text_dns_ip(const QString& text);

    // The fields in row order.
    const std::vector<QLineEdit*>& fields() const { return fields_; }

private:
    enum Row {
        IP_TYPE,
        IP_MODE,
        MAC,
        CURRENT_IP,
        LOCAL_PORT,
        REMOTE_SERVER,
        REMOTE_PORT,
        SUBNET_MASK,
        GATEWAY_IP,
        DNS_IP
    };

    std::vector<QLineEdit*> fields_;
    QStringList labels_;
};

} // namespace mirelo::korringui
