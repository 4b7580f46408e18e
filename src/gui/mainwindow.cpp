#include "mainwindow.h"

#include <QDir>
#include <QLabel>

namespace mirelo {

Window::Window(bool clear, const QString& module_dir, bool is_dev, QWidget* parent) : QMainWindow(parent) {
    Q_UNUSED(clear);
    Q_UNUSED(is_dev);
    auto* label = new QLabel(QDir::toNativeSeparators(module_dir), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
}

} // namespace mirelo
