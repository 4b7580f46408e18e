// Turns the interrupt signal (Ctrl+C) into a Qt notification: the handler only writes a byte to a pipe,
// and a socket notifier on the other end tells the console front end on its own thread, where it cancels
// the running session the way the Cancel button does. On Windows a console control handler, which the
// system calls on a thread of its own, posts the same notification (Ctrl+C and Ctrl+Break).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace mirelo::cli {

class InterruptWatch : public QObject {
    Q_OBJECT
public:
    // Installs the handler; `on_interrupt` runs on the thread of this object whenever events are processed
    // after a signal arrived.
    explicit InterruptWatch(std::function<void()> on_interrupt, QObject* parent = nullptr);
    ~InterruptWatch() override;

    // Takes what the signal left behind and runs the callback; the system's hook leads here on this
    // object's thread.
    void drain();

private:
    std::function<void()> on_interrupt_;
    QSocketNotifier* notifier_ = nullptr; // the pipe's reading end; none on Windows
};

} // namespace mirelo::cli
