#include "setup/setup.h"

#include "app/messages.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "help/context_help.h"
#include "settings/settings_keys.h"
#include "setup/setup_devicebaud.h"
#include "setup/setup_devicehost.h"
#include "setup/setup_deviceinterface.h"
#include "setup/setup_devicelocal.h"
#include "setup/setup_devicemode.h"
#include "setup/setup_devicename.h"
#include "setup/setup_devicereset.h"
#include "utils/screen_fit.h"
#include "window_messages.h"

#include <QDialog>
#include <QVBoxLayout>

namespace mirelo {

Setup::Setup(const Settings& shared, const QStringList& devices, QWidget* parent, PortEnumeration ports)
    : Settings(nullptr, {}, false, shared.store_location()), dialog_(new QDialog(parent)) {
    dialog_->setWindowFlags(dialog_->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog_->resize(SETUP_WIDTH, SETUP_HEIGHT);
    dialog_->setWindowTitle(format(SETUP_TITLE, APP_NAME));
    add_context_help(dialog_, QString::fromLatin1(HELP_SETUP_PAGE));
    create_widgets(devices, std::move(ports));
    layout_widgets();
    update_widgets();
    export_connections();
    connect(this, &Setup::deviceInterface_updated, this, [this] { guarded([&] { update_widgets(); }); });
}

Setup::~Setup() {
    // The dialog belongs to its parent window; when this object goes first, the dialog goes with it.
    delete dialog_.data();
}

void Setup::create_widgets(const QStringList& devices, PortEnumeration ports) {
    name_ = new DeviceNameLayout(*this, devices);
    reset_before_read_ = new DeviceResetBeforeReadLayout(*this);
    reset_after_write_ = new DeviceResetAfterWriteLayout(*this);
    check_sn_ = new DeviceCheckSnBeforeWriteLayout(*this);
    interface_ = new DeviceInterfaceLayout(*this);
    host_ = new DeviceHostLayout(*this);
    local_ = new DeviceLocalLayout(*this);
    mode_ = new DeviceIpModeLayout(*this);
    port_ = new DevicePortLayout(*this, std::move(ports));
    baud_ = new DeviceBaudLayout(*this);
}

void Setup::layout_widgets() {
    // The rows scroll inside the dialog where the screen is too small for all of them (a laptop screen at
    // double scale): the dialog then stays within the screen and the last rows can still be reached.
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    for (SetupRowLayout* row : std::initializer_list<SetupRowLayout*>{
             name_, reset_before_read_, reset_after_write_, check_sn_, interface_, host_, local_, mode_, port_,
             baud_}) {
        layout->addLayout(row);
    }
    layout->addStretch(1);
    auto* dialog_layout = new QVBoxLayout(dialog_);
    dialog_layout->setContentsMargins(0, 0, 0, 0);
    dialog_layout->addWidget(new ContentScrollArea(rows));
}

void Setup::update_widgets() {
    const SettingValue link = get_setting(DEVICE_INTERFACE_KEY);
    const bool serial = link == SettingValue(DeviceInterface::SERIAL);
    const bool ethernet = link == SettingValue(DeviceInterface::ETHERNET);
    host_->set_enabled(ethernet);
    local_->set_enabled(ethernet);
    mode_->set_enabled(ethernet);
    port_->set_enabled(serial);
    baud_->set_enabled(serial);
}

void Setup::show() {
    if (!dialog_->isVisible() && !shown_before_) {
        // Opens with every row where the screen has room for them, and within the screen where it has not.
        // Later showings keep the size the user left it at.
        dialog_->resize(
            fitted_size(dialog_, dialog_->sizeHint().expandedTo(QSize(SETUP_WIDTH, SETUP_HEIGHT))));
        shown_before_ = true;
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    std::tie(ports_lost_, ports_gained_) = port_->scan_ports();
}

void Setup::export_connections() {
    connect(name_, &SetupRowLayout::updated, this, &Setup::deviceName_updated);
    connect(host_, &SetupRowLayout::updated, this, &Setup::deviceHost_updated);
    connect(local_, &SetupRowLayout::updated, this, &Setup::deviceLocal_updated);
    connect(mode_, &SetupRowLayout::updated, this, &Setup::DeviceIpMode_updated);
    connect(port_, &SetupRowLayout::updated, this, &Setup::devicePort_updated);
    connect(baud_, &SetupRowLayout::updated, this, &Setup::deviceBaud_updated);
    connect(interface_, &SetupRowLayout::updated, this, &Setup::deviceInterface_updated);
    connect(reset_before_read_, &SetupRowLayout::updated, this, &Setup::deviceResetBeforeRead_updated);
    connect(reset_after_write_, &SetupRowLayout::updated, this, &Setup::deviceResetAfterWrite_updated);
    connect(check_sn_, &SetupRowLayout::updated, this, &Setup::deviceCheckSnBeforeWrite_updated);
}

} // namespace mirelo
