// Modal boxes and dialogs in widget tests: a handler runs on the first modal widget that shows up, from
// inside its own event loop, so a test can look at it and answer it. Header only; the including test
// links Qt Widgets.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace mirelo::test {

// Runs `handle` on the first modal widget that shows up. The handler must close the widget whatever it
// finds, so that a failing check never leaves a test hanging.
inline void when_modal(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        handle(modal);
    });
    timer->start();
}

// Closes a message box with its first button, any other dialog by rejecting it.
inline void close_modal(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!box->buttons().isEmpty()) {
            box->buttons().first()->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
}

} // namespace mirelo::test
