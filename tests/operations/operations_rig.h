// The setting of the device-operations tests: the simulator as a separate process on a real
// pseudo-terminal or a loopback TCP port, with its command record; settings in a scratch file; the scripted
// user; and the operations object built on them.
#pragma once

#include "command_record.h"

#include "app/text_format.h"
#include "configuration/module_functions.h"
#include "settings/settings.h"
#include "support/recording_interaction.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace mirelo::test {

inline constexpr int SIMULATOR_START_MS = 10000;
inline constexpr int RECORD_WAIT_MS = 5000;

// A running simulator that records what it receives; stopped and reaped when the object goes.
class SimulatorProcess {
public:
    SimulatorProcess(const QString& record_name, const QStringList& arguments) {
        record_ = scratch_dir() + QLatin1Char('/') + record_name;
        QFile::remove(record_);
        process_.setProgram(QStringLiteral(MIRELO_DEVSIM_PATH));
        process_.setArguments(arguments + QStringList{QStringLiteral("--record"), record_});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (process_.waitForStarted(SIMULATOR_START_MS)) {
            while (!process_.canReadLine() && process_.waitForReadyRead(SIMULATOR_START_MS)) {
            }
            endpoint_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        }
    }
    ~SimulatorProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(SIMULATOR_START_MS);
        }
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The pty path, or host:port of a network link.
    QString endpoint() const { return endpoint_; }
    // The commands received so far, in quoted form.
    QStringList commands() const { return devsim::CommandRecord::read_commands(record_); }
    // The commands once at least `count` arrived (or the bound passed).
    QStringList commands_when(int count) const {
        QElapsedTimer timer;
        timer.start();
        QStringList got = commands();
        while (got.size() < count && timer.elapsed() < RECORD_WAIT_MS) {
            QTest::qWait(20);
            got = commands();
        }
        return got;
    }

private:
    QProcess process_;
    QString endpoint_;
    QString record_;
};

// The quoted forms of command texts, each ended by a carriage return.
inline QStringList sent(const QStringList& commands) {
    QStringList result;
    for (const QString& command : commands) {
        result << quoted(command + QLatin1Char('\r'));
    }
    return result;
}

// Settings in a file of their own, the scripted user and the operations object.
class OperationsRig {
public:
    explicit OperationsRig(const QString& module_dir = source_path(QStringLiteral("modules"))) {
        static int counter = 0;
        const QString path = scratch_dir() + QStringLiteral("/settings-%1.ini").arg(++counter);
        QFile::remove(path);
        settings = std::make_unique<Settings>(nullptr, application_init_settings(), false,
                                              SettingsStore::file(path));
        functions = std::make_unique<ModuleFunctions>(
            user, module_dir, *settings, QStringLiteral("test-version"), QStringLiteral("test-hash"));
    }

    void use_device(const QString& name) {
        settings->set_setting(QString::fromLatin1(DEVICE_NAME_KEY), name);
    }
    void use_serial(const QString& port) {
        settings->set_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY), DeviceInterface::SERIAL);
        settings->set_setting(QString::fromLatin1(DEVICE_PORT_KEY), port);
    }
    // A device that serves TCP: the program connects to it as a client.
    void use_tcp_server(const QString& host) {
        settings->set_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
        settings->set_setting(QString::fromLatin1(DEVICE_MODE_KEY), DeviceIpMode::TCPSERVER);
        settings->set_setting(QString::fromLatin1(DEVICE_HOST_KEY), host);
        settings->set_setting(QString::fromLatin1(DEVICE_LOCAL_KEY), QStringLiteral("127.0.0.1:0"));
    }
    // The simulator's link: its TCP server when `tcp`, else its pseudo-terminal.
    void use_simulator_link(const QString& endpoint, bool tcp) {
        if (tcp) {
            use_tcp_server(endpoint);
        } else {
            use_serial(endpoint);
        }
    }
    void reset_before_read(bool reset) {
        settings->set_setting(QString::fromLatin1(DEVICE_RESET_BEFORE_READ_KEY),
                              reset ? DeviceReset::YES : DeviceReset::NO);
    }
    void reset_after_write(bool reset) {
        settings->set_setting(QString::fromLatin1(DEVICE_RESET_AFTER_WRITE_KEY),
                              reset ? DeviceReset::YES : DeviceReset::NO);
    }

    // The widget with `label` in group `group` of the current module data, or null.
    WidgetItem* widget(const QString& group, const QString& label) const {
        for (const auto& g : functions->module->get_groups()) {
            if (g->name != group) {
                continue;
            }
            for (const auto& item : g->config_items) {
                for (const auto& w : item->widgets) {
                    if (w->label == label) {
                        return w.get();
                    }
                }
            }
        }
        return nullptr;
    }

    RecordingInteraction user;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ModuleFunctions> functions;
};

inline QStringList names_of(const std::vector<Group*>& groups) {
    QStringList names;
    for (const Group* group : groups) {
        names << group->name;
    }
    return names;
}

inline QStringList names_of(const std::vector<Menu*>& menus) {
    QStringList names;
    for (const Menu* menu : menus) {
        names << menu->name;
    }
    return names;
}

} // namespace mirelo::test
