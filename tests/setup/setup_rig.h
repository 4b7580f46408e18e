// The setting of the setup dialog's tests: settings in a scratch file of their own, and a port list the
// test changes between showings, as plugging and unplugging adapters would.
#pragma once

#include "device/list_ports_windows.h"
#include "settings/settings.h"
#include "setup/setup_deviceport.h"
#include "support/test_support.h"

#include <QFile>

#include <memory>

namespace mirelo::test {

inline const QStringList DEVICES = {QStringLiteral("Quarlen PE-20 Pager Encoder"),
                                    QStringLiteral("Quarlen 4471 Transmitter")};

// The machine's ports as the test sets them; the extended list adds the virtual ones.
struct FakePorts {
    QStringList standard;
    QStringList virtual_only;
    QString failure; // non-empty: every enumeration fails with this reason
    int enumerations = 0;

    PortEnumeration enumeration() {
        return {[this] { return list(false); }, [this] { return list(true); }};
    }

private:
    QStringList list(bool with_virtual) {
        ++enumerations;
        if (!failure.isEmpty()) {
            throw PortEnumerationError(failure);
        }
        return with_virtual ? standard + virtual_only : standard;
    }
};

inline std::unique_ptr<Settings> scratch_settings(const InitialSettings& table = application_init_settings()) {
    static int counter = 0;
    const QString path = scratch_dir() + QStringLiteral("/setup-%1.ini").arg(++counter);
    QFile::remove(path);
    return std::make_unique<Settings>(nullptr, table, false, SettingsStore::file(path));
}

inline QString key(const char* latin1) {
    return QString::fromLatin1(latin1);
}

} // namespace mirelo::test
