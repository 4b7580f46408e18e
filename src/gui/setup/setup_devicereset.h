// The Yes/No rows of the setup dialog: reset before reading, reset after writing, and the serial-number
// check before writing. The two reset rows hold DeviceReset members, the check row DeviceYesNo members, so
// a value stored by one kind never counts as the other.
#pragma once

#include "setup/setup_row.h"

namespace mirelo {

class DeviceResetLayout : public RadioRowLayout {
    Q_OBJECT
public:
    DeviceResetLayout(Setup& setup, const QString& key, const QString& label_text,
                      std::vector<RadioChoice> choices = radio_choices<DeviceReset>());
};

class DeviceResetBeforeReadLayout : public DeviceResetLayout {
    Q_OBJECT
public:
    explicit DeviceResetBeforeReadLayout(Setup& setup);
};

class DeviceResetAfterWriteLayout : public DeviceResetLayout {
    Q_OBJECT
public:
    explicit DeviceResetAfterWriteLayout(Setup& setup);
};

class DeviceCheckSnBeforeWriteLayout : public DeviceResetLayout {
    Q_OBJECT
public:
    explicit DeviceCheckSnBeforeWriteLayout(Setup& setup);
};

} // namespace mirelo
