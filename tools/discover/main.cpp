// mirelo-discover: the Discover window on its own, without the main window, for trying the gateway
// discovery against the simulator (mirelo-devsim --gateways) and for the screenshots. It uses the
// program's settings store, or the settings file given with --settings.
#include "app/messages.h"
#include "korringui/mainwindow.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCommandLineParser>

using namespace mirelo;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(APP_ORGANIZATION_NAME));
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens a Discover window on its own."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("settings"), QStringLiteral("Keep the settings in this INI file."),
                      QStringLiteral("file")});
    parser.process(app);
    const SettingsStore store = parser.isSet(QStringLiteral("settings"))
                                    ? SettingsStore::file(parser.value(QStringLiteral("settings")))
                                    : SettingsStore::native();
    Settings settings(nullptr, {}, false, store);
    korringui::open_discover_window(settings, nullptr);
    return QApplication::exec();
}
