// The operations of the model 4471 that its definition files cannot express as plain commands: a reset of
// the user configuration that keeps the calibration data (backed up to a file first, written back after),
// and a write of calibration data held by the window. Reached from the Tools menu as method commands.
#pragma once

#include "operations/module_functions.h"

namespace mirelo {

class ModuleFunctions4471 : public ModuleFunctions {
    Q_OBJECT
public:
    using ModuleFunctions::ModuleFunctions;

    // The command that resets the device's configuration, calibration and factory data excepted.
    static SimpleCommand CMD_RESET_CFG();

    // The back-up file for this moment: the calibration folder of the per-user data folder (created when
    // missing) and the local time as fourteen digits followed by "-calibration".
    static QString get_calibration_filename();

    // Method commands; true makes the window read the device again.
    bool reset_user_configuration(const std::shared_ptr<ModuleData>& window_module);
    bool write_window_calibration_data(const std::shared_ptr<ModuleData>& window_module);

    // The method commands of the class, known without an object (the definition check lists them).
    static QStringList method_names();
    QStringList method_commands() const override;
    bool run_method_command(const QString& name, const std::shared_ptr<ModuleData>& window_module) override;
};

} // namespace mirelo
