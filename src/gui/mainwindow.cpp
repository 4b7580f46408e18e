#include "mainwindow.h"

#include "app/build_config.h"
#include "app/utils.h"
#include "definitions/module.h"

#include <QDir>
#include <QLabel>

namespace mirelo {

Window::Window(bool clear, const QString& module_dir, bool is_dev, QWidget* parent) : QMainWindow(parent) {
    Q_UNUSED(clear);
    Q_UNUSED(is_dev);
    // The device list of modules.ini is read once at start; a missing or broken index ends the start-up
    // through the unhandled-error handler.
    Module module(module_dir, QString::fromUtf8(build::VERSION_TEXT), get_git_hash());
    const QStringList devices = module.get_available_devices();
    auto* label = new QLabel(tr("Definitions in %1:\n%2")
                                 .arg(QDir::toNativeSeparators(module_dir), devices.join(QLatin1Char('\n'))),
                             this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
}

} // namespace mirelo
