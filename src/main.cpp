// The windowed program: start-up only. Everything else happens in the application object and the windows.
#include "app/command_line_output.h"
#include "app/excepthook.h"
#include "app/logging.h"
#include "app/mirelo_application.h"
#include "app/utils.h"
#include "utils.h"

int main(int argc, char* argv[]) {
    const bool is_dev = mirelo::detect_is_dev();
    mirelo::let_interrupt_end_process();
    mirelo::install_excepthook();
    mirelo::LogFacility::instance().register_standard_levels();
    // The version, the help and a rejected command line end the program here, before the application
    // object connects to the window system: they work where there is no display.
    if (const auto end = mirelo::MireloApplication::command_line_exit(argc, argv)) {
        mirelo::show_command_line_texts(*end);
        return end->status;
    }
    mirelo::logging::route_qt_messages();
    mirelo::init_resources();
    mirelo::skip_opengl_at_start();
    try {
        mirelo::MireloApplication app(argc, argv, is_dev);
        return app.exec();
    } catch (const mirelo::ApplicationExit& exit) {
        return exit.status;
    }
}
