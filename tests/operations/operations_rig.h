// The setting of the device-operations tests: the simulator as a separate process on a real
// pseudo-terminal or a loopback TCP port, with its command record; settings in a scratch file; the scripted
// user; and the operations object built on them.
#pragma once

#include "app/text_format.h"
#include "operations/module_functions.h"
#include "settings/settings.h"
#include "support/recording_interaction.h"
#include "support/simulator_process.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace mirelo::test {

inline const QString DEVICE_4471 = QStringLiteral("Quarlen 4471 Transmitter");

inline QString text_of(const char* text) {
    return QString::fromUtf8(text);
}

// Edits a widget as a page would: the current value, then the widget's callback.
inline void edit(WidgetItem& widget, int position, const QString& value) {
    (*widget.value_current)[std::size_t(position)] = value;
    widget.callback(value, position);
}

// The quoted forms of command texts, each ended by a carriage return.
inline QStringList sent(const QStringList& commands) {
    QStringList result;
    for (const QString& command : commands) {
        result << quoted(command + QLatin1Char('\r'));
    }
    return result;
}

// What identification of a 4471 sends when nothing goes wrong.
inline QStringList identification_4471() {
    return sent({"+CFGMODE=1", "+ID?", "+CFGMODE=0"});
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
        for (const auto& g : functions->module()->get_groups()) {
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
