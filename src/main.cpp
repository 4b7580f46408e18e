// The windowed program: start-up only. Everything else happens in the application object and the windows.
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
