/*
 * Builds the login dialog from the stored gateway login and stores the edited pair only when the
 * dialog is accepted and both fields pass fits_login_field. The OK button follows the same check
 * as the user types, and accept checks again before anything is written.
 */
#include "login_dialog.h"

#include "korringui/gateway_login.h"
#include "korringui/messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirelo::korringui {

LoginDialog::LoginDialog(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), username_(new QLineEdit(this)), password_(new QLineEdit(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QString::fromLatin1(LOGIN_TITLE));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const GatewayLogin login = load_gateway_login(settings_);
    username_->setText(login.username);
    password_->setText(login.password);
    password_->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QString::fromLatin1(LOGIN_USERNAME), username_);
    form->addRow(QString::fromLatin1(LOGIN_PASSWORD), password_);
    auto* hint = new QLabel(QString::fromLatin1(LOGIN_HINT), this);
    hint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    connect(username_, &QLineEdit::textChanged, this, &LoginDialog::update_ok_button);
    connect(password_, &QLineEdit::textChanged, this, &LoginDialog::update_ok_button);
}

void LoginDialog::update_ok_button() {
    buttons_->button(QDialogButtonBox::Ok)
        ->setEnabled(fits_login_field(username_->text()) && fits_login_field(password_->text()));
}

void LoginDialog::accept() {
    // Checked again because OK starts enabled and only changes after the first textChanged.
    // Returning without calling QDialog::accept keeps the dialog open and stores nothing.
    if (!fits_login_field(username_->text()) || !fits_login_field(password_->text())) {
        return;
    }
    // The settings are stored before the dialog closes, so code that reads them after exec()
    // returns Accepted sees the new pair.
    store_gateway_login(settings_, GatewayLogin{username_->text(), password_->text()});
    QDialog::accept();
}

} // namespace mirelo::korringui
