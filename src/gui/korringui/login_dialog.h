// The small dialog in which the user changes the gateway login that read-configuration requests carry:
// the user name and a masked password, each at most 6 bytes. OK stores both among the settings.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

namespace mirelo {
class Settings;
} // namespace mirelo

namespace mirelo::korringui {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the stored login; the settings must outlive the dialog.
    explicit LoginDialog(Settings& settings, QWidget* parent = nullptr);

    void accept() override;

    QLineEdit* username_edit() const { return username_; }
    QLineEdit* password_edit() const { return password_; }

private:
    void update_ok_button();

    Settings& settings_;
    QLineEdit* username_;
    QLineEdit* password_;
    QDialogButtonBox* buttons_;
};

} // namespace mirelo::korringui
