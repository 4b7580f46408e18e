// Turns the interrupt signal (Ctrl+C) into a Qt notification: the handler only writes a byte to a pipe,
// and a socket notifier on the other end tells the console front end on its own thread, where it cancels
// the running session the way the Cancel button does.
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

private:
    void drain();

    std::function<void()> on_interrupt_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace mirelo::cli
