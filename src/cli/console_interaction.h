// The user as the headless front end sees it: warnings, failure reports and questions as text on standard
// error, progress as one bar per step on a terminal, file choices from the command line, questions
// answered by the --yes switch. It counts what it reported: a method command of the Tools menu has no
// result of its own beyond that.
#pragma once

#include "app/interaction.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace mirelo::cli {

struct ConsoleOptions {
    bool quiet = false;
    bool yes = false;
    // Whether standard error is a terminal: bars are drawn only there.
    bool terminal = false;
};

// Whether the stream is a terminal (a console on Windows).
bool is_terminal(FILE* stream);

class ConsoleInteraction : public Interaction {
public:
    explicit ConsoleInteraction(const ConsoleOptions& options, FILE* err = stderr);
    ~ConsoleInteraction() override;

    void show_alert(const QString& text) override;
    bool ask_yes_no_question(const QString& text) override;
    std::unique_ptr<ProgressBox> open_progress(const QString& text, const ProgressOptions& options) override;
    void show_failure(const FailureReport& report) override;
    // The file name given on the command line; without one the choice counts as cancelled.
    std::optional<QString> choose_open_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    std::optional<QString> choose_save_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    void set_status_bar_text(const std::optional<QString>& text) override;

    // A message of the front end itself (not of a box), on standard error.
    void message(const QString& text);
    void set_file_name(const std::optional<QString>& name) { file_name_ = name; }

    // Cancels the running session as its Cancel button would; false when no session can be cancelled.
    bool cancel_running();

    int alerts() const { return alerts_; }
    int failures() const { return failures_; }
    int refused_questions() const { return refused_; }
    bool cancelled() const { return cancelled_; }

private:
    class Box;
    friend class Box;

    void write_line(const QString& text);
    void end_bar_line();

    ConsoleOptions options_;
    FILE* err_;
    std::optional<QString> file_name_;
    int alerts_ = 0;
    int failures_ = 0;
    int refused_ = 0;
    bool cancelled_ = false;
    bool bar_shown_ = false;
    QString status_;
    Box* cancellable_ = nullptr;
};

} // namespace mirelo::cli
