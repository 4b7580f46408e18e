// The baud row of the setup dialog: rate, data bits, parity and stop bits in four edits. Any of them
// finishing stores all four as typed (parity in upper case), also a field that is not complete yet.
#pragma once

#include "setup/setup_row.h"

class QLineEdit;

namespace mirelo {

class DeviceBaudLayout : public SetupRowLayout {
    Q_OBJECT
public:
    explicit DeviceBaudLayout(Setup& setup);

    void set_enabled(bool enabled) override;
    QLineEdit* rate_edit() const { return rate_; }
    QLineEdit* bits_edit() const { return bits_; }
    QLineEdit* parity_edit() const { return parity_; }
    QLineEdit* stop_edit() const { return stop_; }

private:
    void edited();

    QLineEdit* rate_;
    QLineEdit* bits_;
    QLineEdit* parity_;
    QLineEdit* stop_;
};

} // namespace mirelo
