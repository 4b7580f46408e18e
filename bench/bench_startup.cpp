// Start-up of the windowed program: from the start of the process to the main window shown, and on to the
// pages of a first read of the demo transmitter (simulated on loopback) shown. Run on the offscreen
// platform or a display; prints "name: value unit" lines. The target on the project machine is under
// 0.5 s to the window.
#include "app/logging.h"
#include "app/mirelo_application.h"
#include "mainwindow.h"
#include "settings/settings_keys.h"
#include "setup/menu.h"
#include "tabbar/tabbar.h"
#include "utils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <vector>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

using namespace mirelo;

namespace {

// Seconds since this process started, from the kernel's process table (Linux); -1 elsewhere.
double seconds_since_process_start() {
#ifndef Q_OS_LINUX
    return -1;
#else
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // Fields after the command name in parentheses; the start time is field 22 of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double start_ticks = fields.value(19).toDouble();
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    return now - start_ticks / double(sysconf(_SC_CLK_TCK));
#endif
}

void wait_until(const std::function<bool()>& done, int bound_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < bound_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer since_main;
    since_main.start();
    const double before_main = seconds_since_process_start();
    // Settings, logs and caches go to a scratch home, never the user's.
    QTemporaryDir scratch;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, scratch.path().toLocal8Bit());
    }
    // The program's own start: what its main does before the application object, then that object,
    // which reads the command line, sets up the log, shows the splash and builds the window.
    LogFacility::instance().register_standard_levels();
    logging::route_qt_messages();
    init_resources();
    skip_opengl_at_start();
    QByteArray module_dir(MIRELO_MODULE_DIR);
    QByteArray module_dir_option("--module-dir");
    std::vector<char*> program_argv{argv[0], module_dir_option.data(), module_dir.data()};
    for (int i = 1; i < argc; ++i) {
        program_argv.push_back(argv[i]);
    }
    int program_argc = int(program_argv.size());
    program_argv.push_back(nullptr);
    MireloApplication app(program_argc, program_argv.data(), false);
    Window& window = *app.window;
    wait_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000);
    // Where the process start cannot be read, the figure counts from main.
    const double to_window = (before_main > 0 ? before_main : 0) + since_main.nsecsElapsed() / 1e9;
    std::printf("process start to main window shown: %.3f s\n", to_window);

    QProcess simulator;
    simulator.setProgram(QStringLiteral(MIRELO_DEVSIM_PATH));
    simulator.setArguments({QStringLiteral("--family"), QStringLiteral("4471"), QStringLiteral("--link"),
                            QStringLiteral("tcp-server")});
    simulator.start();
    simulator.waitForReadyRead(10000);
    const QString endpoint = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    Settings& settings = window.settings();
    settings.set_setting(DEVICE_NAME_KEY, QStringLiteral("Quarlen 4471 Transmitter"));
    settings.set_setting(DEVICE_INTERFACE_KEY, DeviceInterface::ETHERNET);
    settings.set_setting(DEVICE_MODE_KEY, DeviceIpMode::TCPSERVER);
    settings.set_setting(DEVICE_HOST_KEY, endpoint);
    settings.set_setting(DEVICE_LOCAL_KEY, QStringLiteral("127.0.0.1:0"));

    QElapsedTimer read;
    read.start();
    window.setup_menu()->get_device_read()->trigger();
    wait_until([&] { return window.tabs()->count() > 0 && window.tabs()->isVisible(); }, 60000);
    const double read_s = read.nsecsElapsed() / 1e9;
    std::printf("read action to pages shown: %.3f s\n", read_s);
    std::printf("process start to first read's pages shown (read started at once): %.3f s\n", to_window + read_s);
    std::printf("pages shown: %d\n", window.tabs()->count());
    simulator.kill();
    simulator.waitForFinished();
    return window.tabs()->count() > 0 ? 0 : 1;
}
