// The main window of the program. This first form only stands in for the full window so that start-up
// runs end to end: it takes what the application object hands over and ends the program when closed.
#pragma once

#include <QMainWindow>
#include <QString>

namespace mirelo {

class Window : public QMainWindow {
    Q_OBJECT
public:
    // `clear`: forget the stored settings; `module_dir`: where the definition files are; `is_dev`: started
    // from a development environment.
    Window(bool clear, const QString& module_dir, bool is_dev, QWidget* parent = nullptr);
};

} // namespace mirelo
