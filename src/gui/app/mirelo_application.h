// The application object: reads the command line and sets up the log, gives the program its identity,
// shows the splash and builds the main window. Its `notify` is the last net for errors that escape an
// event handler: they go to the unhandled-error handler and the event loop goes on.
#pragma once

#include "app/command_line.h"

#include <QApplication>

#include <memory>
#include <optional>

class QSplashScreen;

namespace mirelo {

class Window;

// Ends the program before its event loop runs, with this exit status: the command line asked for the
// version or the help, was rejected, or start-up failed (the error has been handled by then).
struct ApplicationExit {
    int status = 0;
};

class MireloApplication : public QApplication {
    Q_OBJECT
public:
    // Runs the whole start-up; throws ApplicationExit when the program is to end at once.
    MireloApplication(int& argc, char** argv, bool is_dev);
    ~MireloApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // How the program ends when its command line ends it at once (version, help, rejected option), found
    // without an application object and so without a window system; nothing when it is to start.
    static std::optional<CommandLineExit> command_line_exit(int argc, char** argv);

    Arguments args;
    std::unique_ptr<QSplashScreen> splash;
    std::unique_ptr<Window> window;

private:
    Arguments _get_args();
    std::unique_ptr<QSplashScreen> _init_splash();
    std::unique_ptr<Window> _init_window(QSplashScreen* splash);

    bool is_dev_;
};

} // namespace mirelo
