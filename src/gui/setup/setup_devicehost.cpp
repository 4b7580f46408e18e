/*
 * One row type serves both host rows: it shows a stored host:port split into two
 * pattern-restricted edits and, whenever either edit finishes, stores host:port, but only once
 * both edits hold text. DeviceHostLayout only supplies the remote device's key, label and tip.
 */
#include "setup/setup_devicehost.h"

#include "app/unhandled_error.h"
#include "settings/settings_keys.h"
#include "setup/setup_fields.h"
#include "window_messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace mirelo {

HostAndPortLayout::HostAndPortLayout(Setup& setup, const QString& key, const QString& label_text,
                                     const QString& tool_tip)
    : SetupRowLayout(setup, key, label_text),
      host_(make_field_edit(SETUP_HOST_PATTERN, this)),
      port_(make_field_edit(SETUP_PORT_PATTERN, this)) {
    label()->setToolTip(tool_tip);
    fill_fields(copy(), QLatin1Char(':'), {host_, port_});
    name_input(host_, QStringLiteral("host"));
    name_input(port_, QStringLiteral("port"));
    // Room for seven digits plus 12 pixels for the frame; the host edit takes the rest of the row
    // through its stretch of 1.
    port_->setMaximumWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    auto* row = new QHBoxLayout;
    row->addWidget(host_, 1);
    row->addWidget(new QLabel(QStringLiteral(":")));
    row->addWidget(port_);
    addLayout(row);
    for (QLineEdit* edit : {host_, port_}) {
        connect(edit, &QLineEdit::editingFinished, this, [this] { guarded([&] { edited(); }); });
    }
}

void HostAndPortLayout::set_enabled(bool enabled) {
    host_->setEnabled(enabled);
    port_->setEnabled(enabled);
}

void HostAndPortLayout::edited() {
    // While either edit is empty nothing is stored, so clearing one of them keeps the earlier
    // value in the store.
    if (host_->text().isEmpty() || port_->text().isEmpty()) {
        return;
    }
    // Host "localhost" and port "5000" give "localhost:5000".
    const QString value = host_->text() + QLatin1Char(':') + port_->text();
    apply_change(value, value);
}

DeviceHostLayout::DeviceHostLayout(Setup& setup)
    : HostAndPortLayout(setup, DEVICE_HOST_KEY, SETUP_HOST_LABEL, QString::fromLatin1(SETUP_HOST_TIP)) {}

} // namespace mirelo
