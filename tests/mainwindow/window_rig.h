// The setting of the main window's tests: the window on a settings file of its own with a port list the
// test controls, the simulator as a separate process on loopback, and a watcher that answers every box
// that waits for the user (warnings, questions, failure reports, file dialogs) and records what it saw.
// Progress boxes are left alone (they close by themselves) unless the test asks it to cancel one.
#pragma once

#include "app/errors.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "mainwindow.h"
#include "settings/settings_keys.h"
#include "setup/setup_rig.h"
#include "support/simulator_process.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

namespace mirelo::test {

inline const QString PE20 = QStringLiteral("Quarlen PE-20 Pager Encoder");
inline const QString T4471 = QStringLiteral("Quarlen 4471 Transmitter");

// A box the watcher answered: its title and text.
struct SeenBox {
    QString title;
    QString text;
    // A failure report's table.
    QString detail;
};

class BoxWatcher : public QObject {
public:
    BoxWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }

    QList<SeenBox> seen;
    // The answer to questions.
    bool answer_yes = false;
    // The answer to a Discard / Cancel question: a click on Discard, or Enter, which answers the default.
    bool discard = false;
    // Clicks Cancel in the next progress box that shows, once.
    bool cancel_progress = false;
    // The file a file dialog picks; empty: the dialog is cancelled.
    QString file;
    // Handles every other modal dialog (the window's own, such as the review of a write), called again
    // while the dialog stays up.
    std::function<void(QDialog*)> on_dialog;

    QStringList texts() const {
        QStringList result;
        for (const SeenBox& box : seen) {
            result << box.text;
        }
        return result;
    }

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen.push_back({dialog->windowTitle(), QStringLiteral("<file dialog>")});
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(file);
            } else {
                dialog->selectFile(file);
            }
            static_cast<QDialog*>(dialog)->accept();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && on_dialog) {
                on_dialog(dialog);
            }
            return;
        }
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QAbstractButton* no = box->button(QMessageBox::No);
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QAbstractButton* discard_button = box->button(QMessageBox::Discard);
        QAbstractButton* cancel = box->button(QMessageBox::Cancel);
        if (discard_button && cancel) {
            seen.push_back({box->windowTitle(), box->text()});
            if (discard) {
                QTest::mouseClick(discard_button, Qt::LeftButton);
            } else {
                QTest::keyClick(box, Qt::Key_Return);
            }
        } else if (cancel && cancel_progress && box->buttons().size() == 1) {
            cancel_progress = false;
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (yes && no) {
            seen.push_back({box->windowTitle(), box->text()});
            (answer_yes ? yes : no)->click();
        } else if (ok) {
            seen.push_back({box->windowTitle(), box->text(), box->detailedText()});
            ok->click();
        }
        // Anything else is a progress box: it closes by itself.
    }

    QTimer timer_;
};

// What reaches the unhandled-error handler between start() and stop(); a window test lets none through.
class UnhandledErrors {
public:
    void start() {
        errors_.clear();
        set_unhandled_error_handler([this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                errors_ << error_message(e);
            } catch (...) {
                errors_ << QStringLiteral("unknown error");
            }
        });
    }
    // Puts the handler back; the messages of the errors collected, one a line.
    QString stop() {
        set_unhandled_error_handler({});
        return errors_.join(QLatin1Char('\n'));
    }

private:
    QStringList errors_;
};

// A window on the simulator: settings in a scratch file, the ports the test sets.
class WindowRig {
public:
    explicit WindowRig(const QString& module_dir = source_path(QStringLiteral("modules")),
                       const QString& version = QStringLiteral("1.0.7"), bool is_dev = false) {
        static int counter = 0;
        settings_path = scratch_dir() + QStringLiteral("/window-%1.ini").arg(++counter);
        QFile::remove(settings_path);
        QDir(backup_folder()).removeRecursively();
        make_window(module_dir, version, is_dev, false);
    }

    void make_window(const QString& module_dir, const QString& version, bool is_dev, bool clear) {
        window.reset();
        WindowOptions options;
        options.version = version;
        options.store = SettingsStore::file(settings_path);
        options.ports = ports.enumeration();
        window = std::make_unique<Window>(clear, module_dir, is_dev, nullptr, options);
        // Back-ups in the test's own folder, never among the user's; the review before a write only where
        // a test asks for it.
        window->settings().set_setting(key(BACKUP_FOLDER_KEY), backup_folder());
        if (!window->settings().contains(key(WINDOW_REVIEW_WRITE_KEY))) {
            window->settings().set_setting(key(WINDOW_REVIEW_WRITE_KEY), DeviceYesNo::NO);
        }
        window->show();
    }

    // Where this rig's window saves its back-ups.
    QString backup_folder() const { return settings_path + QStringLiteral("-backups"); }

    // The device the simulator plays, reached as a TCP server on loopback.
    void use_simulator(const QString& device, const SimulatorProcess& simulator) {
        Settings& s = window->settings();
        s.set_setting(key(DEVICE_NAME_KEY), device);
        s.set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
        s.set_setting(key(DEVICE_MODE_KEY), DeviceIpMode::TCPSERVER);
        s.set_setting(key(DEVICE_HOST_KEY), simulator.endpoint());
        s.set_setting(key(DEVICE_LOCAL_KEY), QStringLiteral("127.0.0.1:0"));
        s.set_setting(key(DEVICE_RESET_AFTER_WRITE_KEY), DeviceReset::NO);
    }

    // Clicks the tool-bar button of a Device menu action, as the user does.
    void click(QAction* action) {
        QWidget* button = window->tool_bar()->widgetForAction(action);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    FakePorts ports;
    QString settings_path;
    BoxWatcher boxes;
    std::unique_ptr<Window> window;
};

// The quoted forms of command texts, each ended by a carriage return, as the simulator records them.
inline QStringList sent(const QStringList& commands) {
    QStringList result;
    for (const QString& command : commands) {
        result << quoted(command + QLatin1Char('\r'));
    }
    return result;
}

// The simulator of a demo family as a TCP server on loopback, recording what it receives.
inline QStringList simulator_arguments(const QString& family, const QString& serial = QStringLiteral("00123456")) {
    return {QStringLiteral("--family"), family,     QStringLiteral("--link"), QStringLiteral("tcp-server"),
            QStringLiteral("--serial"), serial};
}

} // namespace mirelo::test
