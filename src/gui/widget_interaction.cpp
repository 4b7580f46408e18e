/*
 * WidgetInteraction forwards each Interaction call to the message-box helpers, QFileDialog or the
 * status sink, using window_ as parent. open_progress creates a ShowMessageBox on the heap and
 * hands back a WidgetProgressBox; that handle, not the caller, decides when the box stops.
 * QPointer members turn calls on a deleted box, window or status bar into no-ops.
 */
#include "widget_interaction.h"

#include "utils/message_boxes.h"
#include "utils/show_message_box.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStatusBar>
#include <QThread>

namespace mirelo {

namespace {

// The handle of one ShowMessageBox. Dropping it stops the box and lets the box delete itself once its
// timing thread has ended, so it still shows for its minimum time after the request returned.
class WidgetProgressBox : public ProgressBox {
public:
    explicit WidgetProgressBox(ShowMessageBox* box) : box_(box) {}
    ~WidgetProgressBox() override {
        if (box_) {
            box_->set_running(false);
            box_->delete_when_done();
        }
    }

    void set_text(const QString& text) override {
        if (box_) {
            box_->set_text(text);
        }
    }
    void add_progress_bar(int progress_max) override {
        if (box_) {
            box_->add_progress_bar(progress_max);
        }
    }
    void set_progress_bar(int progress) override {
        if (box_) {
            box_->set_progress_bar(progress);
        }
    }
    void set_running(bool must_run) override {
        if (box_) {
            box_->set_running(must_run);
        }
    }
    // Running means the timing thread has not yet ended; a deleted box reads as not running.
    bool is_running() const override { return box_ && box_->isRunning(); }

private:
    QPointer<ShowMessageBox> box_;
};

// QFileDialog returns an empty string when the user cancels, which becomes no path.
std::optional<QString> chosen(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

WidgetInteraction::WidgetInteraction(QWidget* window, StatusSink status)
    : window_(window), status_(std::move(status)) {}

WidgetInteraction::StatusSink WidgetInteraction::status_bar_sink(QStatusBar* bar) {
    // The status bar is held through a QPointer, so once it is destroyed, later calls to the sink
    // do nothing.
    QPointer<QStatusBar> target(bar);
    return [target](const std::optional<QString>& text) {
        if (!target) {
            return;
        }
        if (text) {
            target->showMessage(*text);
        } else {
            target->clearMessage();
        }
        // This is the same pause as the progress box's updates, taken before events are processed.
        QThread::msleep(ShowMessageBox::UPDATE_PAUSE_MSECS);
        QCoreApplication::processEvents();
    };
}

void WidgetInteraction::show_alert(const QString& text) {
    show_warning_box(window_, text);
}

bool WidgetInteraction::ask_yes_no_question(const QString& text) {
    return mirelo::ask_yes_no_question(window_, text);
}

std::unique_ptr<ProgressBox> WidgetInteraction::open_progress(const QString& text,
                                                              const ProgressOptions& options) {
    // The box is parented to window_, which reads null once the window is gone, making the box
    // top-level. Its timing thread has already started when open_progress returns.
    auto* box = new ShowMessageBox(text, window_, options.minimum_time, options.maximum_time, options.cancel,
                                   options.on_cancel);
    return std::make_unique<WidgetProgressBox>(box);
}

void WidgetInteraction::show_failure(const FailureReport& report) {
    show_failure_box(window_, report);
}

std::optional<QString> WidgetInteraction::choose_open_file(const QString& title, const QString& folder,
                                                           const QString& filter) {
    return chosen(QFileDialog::getOpenFileName(window_, title, folder, filter));
}

std::optional<QString> WidgetInteraction::choose_save_file(const QString& title, const QString& folder,
                                                           const QString& filter) {
    return chosen(QFileDialog::getSaveFileName(window_, title, folder, filter));
}

void WidgetInteraction::set_status_bar_text(const std::optional<QString>& text) {
    if (status_) {
        status_(text);
    }
}

} // namespace mirelo
