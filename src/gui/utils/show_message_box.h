// The progress box of device sessions and file requests: a message box with an optional Cancel button and
// progress bar, kept up by a timing thread between its minimum and maximum time. Each update pauses briefly
// and processes pending events, so a GUI thread blocked by a session still paints and sees Cancel.
#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QAbstractButton;
class QMessageBox;
class QProgressBar;
class QWidget;

namespace mirelo {

// The timing thread's count-down. Both times are double-precision seconds and lose one tick at a time as
// written, so 1.0 runs out after 6 ticks (five subtractions leave a tiny rest), 3.0 after 15, 120.0 after
// 600. A negative time counts as 0.
class ProgressCountdown {
public:
    static constexpr double SLEEPTIME = 0.2;

    ProgressCountdown(double minimum_time, double maximum_time);

    // Whether another tick is due: stopped boxes still wait out their minimum; nothing outlasts the maximum.
    bool must_continue(bool must_run) const { return (must_run || time_left != 0.0) && time_stop != 0.0; }
    void tick();

    double time_left;
    double time_stop;
};

class ShowMessageBox : public QThread {
    Q_OBJECT
public:
    static constexpr double SLEEPTIME = ProgressCountdown::SLEEPTIME;
    // The pause of every update before pending events are processed.
    static constexpr int UPDATE_PAUSE_MSECS = 10;

    // Builds the box (a child of `parent`), starts the timing thread and lets the box appear. With `cancel`
    // the box has a Cancel button whose click calls `callback` and then stops the box; without it, none.
    explicit ShowMessageBox(const QString& text, QWidget* parent = nullptr, double minimum_time = 1.0,
                            double maximum_time = 120.0, bool cancel = false,
                            std::function<void()> callback = {});
    // Ends the timing thread at once and removes the box.
    ~ShowMessageBox() override;

    void set_running(bool must_run);
    void set_text(const QString& text);
    void add_progress_bar(int progress_max);
    void set_progress_bar(int progress);
    void button_clicked(QAbstractButton* button);

    // Deletes this object once its thread has ended, so a stopped box can outlive its owner's interest
    // and still show for its minimum time.
    void delete_when_done();

    QMessageBox* message_box() const;
    QProgressBar* progress_bar() const;
    bool must_run() const { return must_run_.load(); }
    // Ticks the timing thread has counted so far.
    int ticks() const { return ticks_.load(); }

protected:
    void run() override;

private:
    static void pause_and_process_events();
    // Sleeps one tick; false when the object is being destroyed.
    bool sleep_one_tick();

    QPointer<QMessageBox> box_;
    QPointer<QProgressBar> bar_;
    std::function<void()> callback_;
    ProgressCountdown countdown_; // the timing thread's own
    std::atomic<bool> must_run_{true};
    std::atomic<int> ticks_{0};
    std::mutex sleep_mutex_;
    std::condition_variable sleep_wake_;
    bool abandoned_ = false; // guarded by sleep_mutex_
};

} // namespace mirelo
