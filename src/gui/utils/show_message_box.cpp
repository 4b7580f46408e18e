/*
 * The GUI thread owns the message box and changes it only through the update methods, each of
 * which ends by pausing and processing events. The QThread only counts down in 0.2-second ticks;
 * its started and finished signals show and accept the box through queued connections. must_run_
 * is the shared stop request, abandoned_ under sleep_mutex_ cuts a sleep short on destruction, and
 * ticks_ counts the ticks that have passed.
 */
#include "show_message_box.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <chrono>

namespace mirelo {

ProgressCountdown::ProgressCountdown(double minimum_time, double maximum_time)
    : time_left(std::max(minimum_time, 0.0)), time_stop(std::max(maximum_time, 0.0)) {}

void ProgressCountdown::tick() {
    // Each counter is clamped at 0 because must_continue compares with exactly 0.0. A counter
    // pushed below 0 would never equal it, and the loop would run until the other counter ended
    // it.
    if (time_left > 0) {
        time_left -= SLEEPTIME;
        if (time_left < 0) {
            time_left = 0;
        }
    }
    if (time_stop > 0) {
        time_stop -= SLEEPTIME;
        if (time_stop < 0) {
            time_stop = 0;
        }
    }
}

ShowMessageBox::ShowMessageBox(const QString& text, QWidget* parent, double minimum_time, double maximum_time,
                               bool cancel, std::function<void()> callback)
    : box_(new QMessageBox(parent)), callback_(std::move(callback)), countdown_(minimum_time, maximum_time) {
    box_->setText(text);
    if (cancel) {
        QPushButton* button = box_->addButton(QMessageBox::Cancel);
        // The callback runs first, then the box is stopped; the button is captured so
        // button_clicked receives a non-null button and stops.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (callback_) {
                callback_();
            }
            button_clicked(button);
        });
    } else {
        // Without this a message box adds an OK button of its own when shown.
        box_->setStandardButtons(QMessageBox::NoButton);
    }
    // The thread's signals reach the box on the GUI thread; the thread never touches it.
    connect(this, &QThread::started, box_.data(), &QWidget::show, Qt::QueuedConnection);
    // When the count-down ends, accept hides the box on the GUI thread.
    connect(this, &QThread::finished, box_.data(), &QDialog::accept, Qt::QueuedConnection);
    // Set before the thread starts, so that a stop right after construction is never lost.
    must_run_.store(true);
    start();
    pause_and_process_events();
}

ShowMessageBox::~ShowMessageBox() {
    {
        // The flag is set under the mutex the sleeping thread waits with, so the wake-up cannot
        // fall between its predicate check and its wait.
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        abandoned_ = true;
    }
    sleep_wake_.notify_all();
    wait();
    // box_ is null if the parent window already deleted the box, and deleting null does nothing.
    delete box_.data();
}

QMessageBox* ShowMessageBox::message_box() const {
    return box_;
}

QProgressBar* ShowMessageBox::progress_bar() const {
    return bar_;
}

void ShowMessageBox::run() {
    // QThread::started has been emitted by now; the loop only counts.
    while (countdown_.must_continue(must_run_.load())) {
        if (!sleep_one_tick()) {
            return;
        }
        countdown_.tick();
        ticks_.fetch_add(1);
    }
}

bool ShowMessageBox::sleep_one_tick() {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    const auto tick = std::chrono::duration<double>(SLEEPTIME);
    // wait_for with a predicate returns true only when abandoned_ was set, so a full 200 ms sleep
    // yields true.
    return !sleep_wake_.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(tick),
                                 [this] { return abandoned_; });
}

void ShowMessageBox::pause_and_process_events() {
    QThread::msleep(UPDATE_PAUSE_MSECS);
    QCoreApplication::processEvents();
}

void ShowMessageBox::set_running(bool must_run) {
    must_run_.store(must_run);
    pause_and_process_events();
}

void ShowMessageBox::button_clicked(QAbstractButton* button) {
    // A null button only pauses; a real button stops the box.
    if (button) {
        set_running(false);
    }
    pause_and_process_events();
}

void ShowMessageBox::set_text(const QString& text) {
    if (box_) {
        box_->setText(text);
    }
    pause_and_process_events();
}

void ShowMessageBox::add_progress_bar(int progress_max) {
    // A bar is built once, and only for a positive maximum; in a grid it takes a new row spanning
    // every column. A maximum of 0 deletes an existing bar, after which the QPointer reads null,
    // so a later call can build a new one. A negative maximum only pauses.
    if (box_ && progress_max > 0 && !bar_) {
        auto* grid = qobject_cast<QGridLayout*>(box_->layout());
        bar_ = new QProgressBar(box_);
        bar_->setRange(0, progress_max);
        bar_->setValue(0);
        if (grid) {
            grid->addWidget(bar_, grid->rowCount(), 0, 1, grid->columnCount());
        } else {
            box_->layout()->addWidget(bar_);
        }
    } else if (progress_max == 0 && bar_) {
        if (box_ && box_->layout()) {
            box_->layout()->removeWidget(bar_);
        }
        delete bar_.data();
    }
    pause_and_process_events();
}

void ShowMessageBox::set_progress_bar(int progress) {
    if (bar_) {
        bar_->setValue(progress);
    }
    pause_and_process_events();
}

void ShowMessageBox::delete_when_done() {
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
    // A box released just before the program ends would otherwise outlive the application object with
    // its thread still counting; deleting it ends the thread at once.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    }
    // A thread that has already finished will not emit finished again, so the connection above
    // would never fire; deletion is scheduled directly.
    if (isFinished()) {
        deleteLater();
    }
}

} // namespace mirelo
