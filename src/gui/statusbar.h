// The main window's status bar: the device settings that the next session will use, at its right-hand
// end, and the progress texts of device sessions, which are painted at once even while a session blocks
// the GUI thread.
#pragma once

#include <QStatusBar>
#include <QString>

class QLabel;

namespace mirelo {

class Settings;

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    // `settings` must outlive the status bar.
    explicit StatusBar(Settings& settings, QWidget* parent = nullptr);

    // Recomputes the five items from the settings.
    void update_statusbar();
    // "<last part of the key>: <value>"; an enum member shows its text, no value shows "None".
    QString make_text_label(const QString& key) const;
    // As QStatusBar's, then a short pause and one pass of pending events, so that the text is painted.
    void showMessage(const QString& text, int timeout_ms = 0);

    QLabel* deviceName;
    QLabel* deviceInterface;
    QLabel* deviceHost;
    QLabel* devicePort;
    QLabel* deviceBaud;

private:
    QLabel* add_item();

    Settings& settings_;
};

} // namespace mirelo
