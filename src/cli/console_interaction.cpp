/*
 * Carries the Interaction interface to standard error. Alerts, failures and questions become lines
 * and are counted, and each progress box draws a bar that is redrawn in place. Boxes opened with a
 * cancel option form a chain through cancellable_ and previous_: cancel_running reaches the newest
 * one, and destroying it restores the box before it. end_bar_line closes a drawn bar with a
 * newline before any other text, so messages never land on the bar's line.
 */
#include "console_interaction.h"

#include <QCoreApplication>
#include <QStringList>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mirelo::cli {

bool is_terminal(FILE* stream) {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) == 1;
#endif
}

namespace {

constexpr int BAR_WIDTH = 30;

QString bar(int value, int maximum) {
    // For example, value 5 and maximum 20 give 5*30/20 = 7 marks: "[#######" then 23 dots, then "]
    // 5/20". The min call caps a value above maximum, and a maximum of 0 gives an empty bar.
    const int filled = maximum > 0 ? std::min(BAR_WIDTH, value * BAR_WIDTH / maximum) : 0;
    return QStringLiteral("[%1%2] %3/%4")
        .arg(QString(filled, QLatin1Char('#')), QString(BAR_WIDTH - filled, QLatin1Char('.')))
        .arg(value)
        .arg(maximum);
}

} // namespace

// A progress box on the console: its texts as lines, its bar redrawn in place on a terminal. Every update
// lets queued events through, which is where an interrupt turns into a cancel.
class ConsoleInteraction::Box : public ProgressBox {
public:
    Box(ConsoleInteraction& owner, const ProgressOptions& options) : owner_(owner), options_(options) {
        // Only cancellable boxes join the chain, and previous_ keeps the box they cover.
        if (options_.cancel) {
            previous_ = owner_.cancellable_;
            owner_.cancellable_ = this;
        }
    }
    ~Box() override {
        // The chain is restored only if this box is still the newest one. The open bar line is
        // always closed.
        if (owner_.cancellable_ == this) {
            owner_.cancellable_ = previous_;
        }
        owner_.end_bar_line();
    }

    void set_text(const QString& text) override {
        // --quiet drops the box texts, but queued events are still let through.
        if (!owner_.options_.quiet) {
            owner_.end_bar_line();
            owner_.write_line(text);
        }
        keep_alive();
    }
    void add_progress_bar(int progress_max) override {
        maximum_ = progress_max;
        value_ = 0;
        draw();
        keep_alive();
    }
    void set_progress_bar(int progress) override {
        value_ = progress;
        draw();
        keep_alive();
    }
    void set_running(bool must_run) override {
        running_ = must_run;
        // Stopping closes the bar line, so whatever follows starts on a fresh line.
        if (!must_run) {
            owner_.end_bar_line();
        }
        keep_alive();
    }
    bool is_running() const override { return running_; }

    // Reached through cancel_running. It runs the caller's callback, then makes is_running report
    // false to the session.
    void cancel() {
        if (options_.on_cancel) {
            options_.on_cancel();
        }
        running_ = false;
    }

private:
    void draw() {
        // A bar is drawn only on a terminal, without --quiet, and once add_progress_bar has set a
        // positive maximum.
        if (!owner_.options_.terminal || owner_.options_.quiet || maximum_ <= 0) {
            return;
        }
        // '\r' returns to the start of the line. The closing ESC[K erases what a longer earlier
        // bar or status left behind.
        QString line = QLatin1Char('\r') + bar(value_, maximum_);
        if (!owner_.status_.isEmpty()) {
            line += QLatin1Char(' ') + owner_.status_;
        }
        line += QStringLiteral("\x1b[K");
        std::fputs(line.toLocal8Bit().constData(), owner_.err_);
        std::fflush(owner_.err_);
        owner_.bar_shown_ = true;
    }
    // User input events are left out. The call returns without waiting when nothing is queued.
    static void keep_alive() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

    ConsoleInteraction& owner_;
    ProgressOptions options_;
    Box* previous_ = nullptr;
    int maximum_ = 0;
    int value_ = 0;
    bool running_ = true;
};

ConsoleInteraction::ConsoleInteraction(const ConsoleOptions& options, FILE* err)
    : options_(options), err_(err) {}

ConsoleInteraction::~ConsoleInteraction() = default;

void ConsoleInteraction::write_line(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), err_);
    std::fflush(err_);
}

void ConsoleInteraction::end_bar_line() {
    if (bar_shown_) {
        std::fputc('\n', err_);
        std::fflush(err_);
        bar_shown_ = false;
    }
}

void ConsoleInteraction::message(const QString& text) {
    end_bar_line();
    write_line(text);
}

void ConsoleInteraction::show_alert(const QString& text) {
    ++alerts_;
    message(text);
}

bool ConsoleInteraction::ask_yes_no_question(const QString& text) {
    message(text);
    // The automatic answer is printed under the question, so the log of the run shows the
    // decision. Each refusal is counted.
    message(options_.yes ? QStringLiteral("Yes (--yes)") : QStringLiteral("No (answer Yes with --yes)"));
    if (!options_.yes) {
        ++refused_;
    }
    return options_.yes;
}

std::unique_ptr<ProgressBox> ConsoleInteraction::open_progress(const QString& text,
                                                               const ProgressOptions& options) {
    // The opening text goes through set_text, which prints it unless quiet and lets events
    // through.
    auto box = std::make_unique<Box>(*this, options);
    box->set_text(text);
    return box;
}

void ConsoleInteraction::show_failure(const FailureReport& report) {
    ++failures_;
    // Only the main text is trimmed. The informative and detailed texts are printed as they are,
    // each on its own line.
    message(report.text().trimmed());
    message(report.informative_text());
    message(report.detailed_text());
}

// Title, folder and filter are ignored. Opening and saving return the same name, or nullopt when
// none was set.
std::optional<QString> ConsoleInteraction::choose_open_file(const QString&, const QString&, const QString&) {
    return file_name_;
}

std::optional<QString> ConsoleInteraction::choose_save_file(const QString&, const QString&, const QString&) {
    return file_name_;
}

void ConsoleInteraction::set_status_bar_text(const std::optional<QString>& text) {
    // nullopt clears the status. The change shows with the next bar drawn.
    status_ = text.value_or(QString());
}

bool ConsoleInteraction::cancel_running() {
    if (!cancellable_) {
        return false;
    }
    // Only the newest cancellable box is cancelled, and cancelled() stays true from then on.
    cancelled_ = true;
    cancellable_->cancel();
    return true;
}

} // namespace mirelo::cli
