#include "mirelo_application.h"

#include "app/build_config.h"
#include "app/command_line_output.h"
#include "app/messages.h"
#include "app/palette.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "app/utils.h"
#include "mainwindow.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

namespace mirelo {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

QString version_text() {
    return QString::fromUtf8(build::VERSION_TEXT);
}

} // namespace

MireloApplication::MireloApplication(int& argc, char** argv, bool is_dev)
    : QApplication(argc, argv), is_dev_(is_dev) {
    try {
        args = _get_args();
        setOrganizationName(text(APP_ORGANIZATION_NAME));
        setOrganizationDomain(QString::fromUtf8(build::ORGANIZATION_DOMAIN));
        setApplicationName(text(APP_NAME));
        setApplicationVersion(version_text());
        setWindowIcon(QIcon(text(APP_WINDOW_ICON)));
        setDesktopFileName(text(APP_DESKTOP_FILE_NAME));
        apply_palette_choice(*this, args.palette);
        splash = _init_splash();
        window = _init_window(splash.get());
    } catch (const ApplicationExit&) {
        throw;
    } catch (...) {
        // Start-up cannot go on: the handler tells the user while the application still exists.
        handle_unhandled_error(std::current_exception());
        throw ApplicationExit{1};
    }
}

MireloApplication::~MireloApplication() = default;

bool MireloApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handle_unhandled_error(std::current_exception());
        return false;
    }
}

std::optional<CommandLineExit> MireloApplication::command_line_exit(int argc, char** argv) {
    // A core application object reads the arguments as the full one will (on Windows from the wide command
    // line) and names the program in the help, without reaching for a window system; it is gone before the
    // full application object is built.
    int count = argc;
    const QCoreApplication core(count, argv);
    const QStringList all = QCoreApplication::arguments();
    return early_command_line_exit(all.value(0), all.mid(1),
                                   installed_module_dir(QCoreApplication::applicationDirPath()),
                                   version_text(), QDir::homePath());
}

Arguments MireloApplication::_get_args() {
    const QStringList all = arguments();
    const QString program = all.value(0);
    const QStringList given = all.mid(1);
    const QStringList effective = with_dev_defaults(given, version_text(), QDir::homePath());
    const QString default_module_dir = installed_module_dir(applicationDirPath());

    CommandLineResult result = parse_command_line(program, effective, default_module_dir, version_text());
    if (const auto* end = std::get_if<CommandLineExit>(&result)) {
        show_command_line_texts(*end);
        throw ApplicationExit{end->status};
    }
    Arguments parsed = std::get<Arguments>(std::move(result));
    setup_logging(parsed);
    write_start_lines(program, given);
    return parsed;
}

std::unique_ptr<QSplashScreen> MireloApplication::_init_splash() {
    auto shown = std::make_unique<QSplashScreen>(QPixmap(text(APP_SPLASH_IMAGE)), Qt::WindowStaysOnTopHint);
    shown->show();
    return shown;
}

std::unique_ptr<Window> MireloApplication::_init_window(QSplashScreen* splash) {
    splash->showMessage(text(APP_NAME) + QLatin1Char('\n') + format(text(APP_SPLASH_VERSION), version_text()),
                        Qt::AlignBottom | Qt::AlignHCenter, Qt::white);
    // Started before the window is built: the splash goes 1.5 s after this point, or as soon as the event
    // loop runs when building took longer.
    QTimer::singleShot(APP_SPLASH_MSECS, splash, &QWidget::close);

    auto shown = std::make_unique<Window>(args.clear_settings, args.module_dir, is_dev_);
    shown->setMinimumSize(APP_MIN_WIDTH, APP_MIN_HEIGHT);
    shown->setWindowTitle(format(text(APP_WINDOW_TITLE), APP_NAME, version_text()));
    shown->show();
    shown->raise();
    return shown;
}

} // namespace mirelo
