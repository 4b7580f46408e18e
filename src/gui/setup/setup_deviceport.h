// The serial port row of the setup dialog: one radio button per present port, and the choice whether to
// also list virtual serial ports. The ports are enumerated when the row is built and again at every showing
// of the dialog, which reports the ports that vanished and appeared in between.
#pragma once

#include "setup/setup_row.h"

#include <QStringList>

#include <functional>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;

namespace mirelo {

// How the port names are found: the platform's ordinary list, and the wider list that also holds virtual
// serial ports (the same list where the platform does not tell them apart). Either may throw
// PortEnumerationError.
struct PortEnumeration {
    std::function<QStringList()> standard;
    std::function<QStringList()> extended;

    // The machine's own lists.
    static PortEnumeration system();
};

class DevicePortLayout : public SetupRowLayout {
    Q_OBJECT
public:
    DevicePortLayout(Setup& setup, PortEnumeration enumeration);

    void set_enabled(bool enabled) override;
    // Picks the enumeration the row's copy of device/show_virtual_ports asks for.
    void select_list_ports();
    // One button per port, the stored one checked; with ports but none stored, the first is checked and
    // stored. Without ports the label says so.
    void add_ports(const QStringList& ports);
    // Enumerates again; when the list differs from the remembered one, rebuilds the buttons and returns the
    // names that vanished (lost) and appeared (gained). A failing enumeration changes nothing and returns
    // empty lists; the label says the ports could not be listed and the log has the reason.
    std::pair<QStringList, QStringList> scan_ports();

    QButtonGroup* buttons() const { return group_; }
    QCheckBox* virtual_ports_box() const { return virtual_box_; }
    const QStringList& listed_ports() const { return ports_; }

private:
    // The ports of the current enumeration, or nothing after a failure (reported on the label and in the log).
    std::optional<QStringList> enumerate();
    void port_clicked(QAbstractButton* button);
    void virtual_ports_toggled(bool checked);
    void remove_port_buttons();
    // Puts the port buttons into the Tab order where they stand: after the row above, before the check box.
    void keep_buttons_in_reading_order();

    PortEnumeration enumeration_;
    std::function<QStringList()> list_ports_;
    SettingValue show_virtual_copy_;
    QStringList ports_;
    QButtonGroup* group_;
    QHBoxLayout* button_row_;
    QCheckBox* virtual_box_;
    bool enabled_ = true;
};

} // namespace mirelo
