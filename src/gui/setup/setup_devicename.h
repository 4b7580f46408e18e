// The device name row of the setup dialog: the device families the definitions offer. With names
// available and none of them stored, the first is stored at once, so a first start has a device chosen.
#pragma once

#include "setup/setup_row.h"

#include <QStringList>

class QComboBox;

namespace mirelo {

class DeviceNameLayout : public SetupRowLayout {
    Q_OBJECT
public:
    DeviceNameLayout(Setup& setup, const QStringList& devices);

    void set_enabled(bool enabled) override;
    QComboBox* combo() const { return combo_; }

private:
    void chosen();

    QComboBox* combo_;
};

} // namespace mirelo
