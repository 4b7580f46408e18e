#include "mainwindow.h"

#include "login_dialog.h"
#include "read_device.h"
#include "widgets.h"

#include "app/errors.h"
#include "app/messages.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "help/context_help.h"
#include "ipconnect/ipconnect.h"
#include "korringui/discovery_link.h"
#include "korringui/gateway_login.h"
#include "korringui/messages.h"
#include "korringui/packet_data.h"
#include "utils/message_boxes.h"
#include "window_messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace mirelo::korringui {

namespace {

constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 100;
constexpr int WINDOW_WIDTH = 700;
constexpr int WINDOW_HEIGHT = 360;

QString text_of(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

Window::Window(Settings& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings),
      local_host(new HostLineEdit(text_of(LOCAL_HOST_TITLE), std::nullopt, std::nullopt, true, false,
                                  text_of(IP_TIP))),
      remote_host(new HostLineEdit(text_of(REMOTE_HOST_TITLE), text_of(DISCOVERY_REMOTE_HOST),
                                   text_of(DISCOVERY_PORT_DEFAULT), false, true, QString(),
                                   text_of(PORT_TIP))),
      connect_buttons(new ConnectButtons(text_of(CONNECT_BUTTONS_TITLE))),
      discovered_devices(new DiscoveryTable()), device_data(new DeviceData(text_of(DEVICE_DATA_TITLE))),
      login_button(new QPushButton(text_of(LOGIN_BUTTON))), read_timer_(new QTimer(this)) {
    setWindowTitle(format(text_of(WINDOW_TITLE), text_of(APPLICATION_NAME), text_of(VERSION)));
    // The status bar (which tells of a gateway that did not answer) is there from the start, so the
    // layout never jumps; the window opens that much taller, so the table still shows its first rows.
    status_bar_ = statusBar();
    setGeometry(WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT + status_bar_->sizeHint().height());
    local_host->setObjectName(QStringLiteral("local_host"));
    remote_host->setObjectName(QStringLiteral("remote_host"));
    connect_buttons->setObjectName(QStringLiteral("connect_buttons"));
    discovered_devices->setObjectName(QStringLiteral("discovered_devices"));
    device_data->setObjectName(QStringLiteral("device_data"));
    login_button->setObjectName(QStringLiteral("login_button"));

    auto* left = new QGridLayout;
    left->addWidget(local_host, 1, 0);
    left->addWidget(remote_host, 2, 0);
    left->addWidget(connect_buttons, 3, 0);
    left->addWidget(discovered_devices, 4, 0);
    // The login belongs with the buttons that start the requests which carry it; a row of its own would
    // leave the table too little room at the window's smallest size.
    connect_buttons->layout()->addWidget(login_button);
    auto* right = new QGridLayout;
    right->addWidget(device_data, 0, 0);
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    // The table's three columns need more width than the data panel's short values.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    setCentralWidget(central);

    // Every entry from the event loop runs guarded, so no error crosses Qt's own code.
    connect(connect_buttons, &ConnectButtons::connect_requested, this,
            [this] { guarded([this] { connect_callback(); }); });
    connect(connect_buttons, &ConnectButtons::disconnect_requested, this,
            [this] { guarded([this] { disconnect_callback(); }); });
    connect(discovered_devices, &DiscoveryTable::row_selected, this,
            [this](int row, const QString& ip, const QString& name, const QString& mac) {
                guarded([&] { select_callback(row, ip, name, mac); });
            });
    connect(login_button, &QPushButton::clicked, this, [this] { guarded([this] { change_login(); }); });
    add_context_help(this, QString::fromLatin1(HELP_DISCOVER_PAGE));

    read_timer_->setSingleShot(true);
    read_timer_->setInterval(DISCOVERY_ANSWER_TIME);
    connect(read_timer_, &QTimer::timeout, this, [this] { guarded([this] { read_timed_out(); }); });
}

Window::~Window() {
    // Without a close event (the parent went first) the link still has to end, its reader first; a block
    // still on its way is ignored, and a failure recorded by the link has nobody left to be shown to.
    state_ = State::Idle;
    end_link();
}

void Window::connect_callback() {
    // Restart stays off and is refused until the link is open, even while the events below are
    // processed: a Restart in between would leave a link open behind an idle window, and the next
    // Discover would replace it under its reader. A close in between waits too.
    state_ = State::Connecting;
    show_widgets(false);
    QCoreApplication::processEvents();
    std::optional<QString> failure;
    try {
        open_link();
        write(DiscoverRequest().to_bytes());
    } catch (const MireloError& error) {
        failure = link_failure_text(error);
    }
    if (failure) {
        show_alert(*failure);
    }
    state_ = failure ? State::Idle : State::Discovering;
    connect_buttons->allow_restart(true);
    if (failure) {
        connect_buttons->click_disconnect();
    }
    if (close_pending_) {
        close_pending_ = false;
        close();
    }
}

void Window::open_link() {
    // Never two links: one still open would be dropped under its reader.
    end_link();
    connection = open_discovery_link(remote_host->get_host().value_or(QString()),
                                     local_host->get_host().value_or(QString()));
    read_device = std::make_unique<DeviceReadProcess>(connection.get(), true);
    connect(
        read_device.get(), &DeviceReadProcess::sig_bytes, this,
        [this](const QByteArray& block) { guarded([&] { read(block); }); }, Qt::QueuedConnection);
    connect(
        read_device.get(), &DeviceReadProcess::link_failed, this,
        [this](const QString& message) { guarded([&] { link_lost(message); }); }, Qt::QueuedConnection);
    read_device->start();
}

void Window::disconnect_callback() {
    if (state_ == State::Connecting) {
        // The connect step ends by itself, and a Restart can follow then.
        return;
    }
    read_timer_->stop();
    status_bar_->clearMessage();
    show_widgets(true);
    const std::optional<QString> failure = end_link();
    device_data->restart();
    if (failure) {
        show_alert(*failure);
    }
}

void Window::link_lost(const QString& message) {
    if (state_ == State::Idle || state_ == State::Connecting) {
        return;
    }
    show_alert(format(text_of(LINK_ERROR), message));
    connect_buttons->click_disconnect();
}

std::optional<QString> Window::end_link() {
    // The reader polls the link, so it stops before the link goes.
    if (read_device) {
        read_device->close();
        read_device.reset();
    }
    if (!connection) {
        return std::nullopt;
    }
    std::optional<QString> failure;
    try {
        connection->end_connection();
    } catch (const MireloError& error) {
        failure = format(text_of(LINK_ERROR), error.message());
    }
    connection.reset();
    return failure;
}

void Window::select_callback(int, const QString& ip, const QString&, const QString& mac) {
    // Nothing of the gateway selected before may stand under the new selection.
    device_data->restart();
    status_bar_->clearMessage();
    try {
        write(ReadRequest(mac, load_gateway_login(settings_)).to_bytes());
    } catch (const MireloError& error) {
        show_alert(link_failure_text(error));
        connect_buttons->click_disconnect();
        return;
    }
    state_ = State::Reading;
    saved_ip = ip;
    saved_mac = mac;
    read_timer_->start();
}

void Window::read_timed_out() {
    if (state_ == State::Reading) {
        status_bar_->showMessage(
            format(text_of(READ_NO_ANSWER), saved_mac, qlonglong(DISCOVERY_ANSWER_TIME.count())));
    }
}

void Window::read(const QByteArray& block) {
    switch (state_) {
    case State::Idle:
    case State::Connecting:
        break;
    case State::Discovering:
        for (const DiscoverResponse& response : discover_responses_in(block)) {
            discovered_devices->add_entry(*response.ip(), *response.name(), *response.mac());
        }
        break;
    case State::Reading:
        show_read_response(block);
        break;
    }
}

void Window::show_read_response(const QByteArray& block) {
    const ReadResponse response(block);
    if (response.is_valid()) {
        read_timer_->stop();
        status_bar_->clearMessage();
    }
    device_data->set_text_ip_type(response.ip_type().value_or(QString()));
    device_data->set_text_current_ip(saved_ip);
    device_data->set_text_mac(saved_mac);
    device_data->set_text_gateway_ip(response.gateway_ip().value_or(QString()));
    device_data->set_text_subnet_mask(response.subnet_mask().value_or(QString()));
    device_data->set_text_dns_ip(response.dns_ip().value_or(QString()));
    device_data->set_text_local_port(response.local_port().value_or(QString()));
    device_data->set_text_remote_port(response.remote_port().value_or(QString()));
    device_data->set_text_remote_server(response.remote_server().value_or(QString()));
    device_data->set_text_work_mode(response.mode().value_or(QString()));
}

void Window::write(const QByteArray& packet) {
    if (connection) {
        connection->write(packet);
    }
}

void Window::show_widgets(bool show) {
    local_host->show_widget(show);
    remote_host->show_widget(show);
    if (show) {
        discovered_devices->clear_table();
        state_ = State::Idle;
    }
}

void Window::show_alert(const QString& text) {
    show_warning_box(this, text);
}

void Window::change_login() {
    LoginDialog dialog(settings_, this);
    dialog.exec();
}

void Window::closeEvent(QCloseEvent* event) {
    if (state_ == State::Connecting) {
        // The connect step still runs below this event; the window closes once it is over.
        close_pending_ = true;
        event->ignore();
        return;
    }
    guarded([this] { disconnect_callback(); });
    QMainWindow::closeEvent(event);
}

Window* open_discover_window(Settings& settings, QWidget* parent) {
    auto* window = new Window(settings, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMinimumSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    window->setWindowTitle(format(text_of(DISCOVER_WINDOW_TITLE), QString::fromLatin1(APP_NAME)));
    window->show();
    window->raise();
    return window;
}

} // namespace mirelo::korringui
