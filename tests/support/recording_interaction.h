// A scripted stand-in for the user in tests of the operations: it records every call of Interaction and of
// the progress boxes it hands out, in order, answers questions and file choices from queues, and clicks
// Cancel on a progress box at a scripted update.
#pragma once

#include "app/interaction.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirelo::test {

class RecordingInteraction : public Interaction {
public:
    enum class Kind {
        Alert,           // texts: the alert
        Question,        // texts: the question, "yes" or "no"
        ProgressOpen,    // texts: the text; box, options
        ProgressText,    // texts: the new text; box
        ProgressBarAdd,  // value: progress_max; box
        ProgressBarSet,  // value: progress; box
        ProgressRunning, // value: 1 or 0; box
        ProgressCancel,  // the Cancel button was clicked by the script; box
        ProgressClose,   // the handle was dropped; box
        Failure,         // texts: operation, group name; report
        OpenFile,        // texts: title, folder, filter, chosen path or nothing
        SaveFile,        // as OpenFile
        StatusText,      // texts: the text, or none for a cleared status bar
    };

    struct Call {
        Kind kind;
        QStringList texts;
        int box = -1; // progress box number, from 1 in order of opening
        int value = 0;
        ProgressOptions options;
        FailureReport report;
    };

    RecordingInteraction();
    ~RecordingInteraction() override;

    // Script: answers of the coming questions, in order; with the queue empty a question is answered No.
    void answer_questions(const std::vector<bool>& answers);
    // Script: results of the coming file choices (open and save alike), in order; nothing means the user
    // cancelled, as does an empty queue.
    void choose_files(const std::vector<std::optional<QString>>& paths);
    // Script: click Cancel at the n-th progress update from now (1 = the next one), counting set_text,
    // add_progress_bar, set_progress_bar and set_running of every box. The click happens inside that
    // update, after it was recorded, as a real click would be delivered while the box processes events.
    // When that update's box has no Cancel button, the next update of a box that has one clicks.
    void cancel_at_update(int n);
    // Script: click Cancel when a box's text is set to exactly `text` (at opening or by set_text).
    void cancel_at_text(const QString& text);
    // Script: run `action` (once) when a box's text is set to exactly `text` by set_text, as an event the
    // box delivers while it processes events would: for example a second request during a session.
    void act_at_text(const QString& text, std::function<void()> action);
    // Script: click Cancel when a box's bar is set to `progress`.
    void cancel_at_progress(int progress);

    // The record.
    const std::vector<Call>& calls() const;
    // The texts of the calls of one kind, first text of each (a cleared status bar gives an empty text).
    QStringList texts(Kind kind) const;
    QStringList alerts() const { return texts(Kind::Alert); }
    QStringList questions() const { return texts(Kind::Question); }
    std::vector<FailureReport> failures() const;
    // Every call as one line, for comparing whole sequences and for failure messages, such as
    // "alert: text", "progress 1 open: text", "progress 1 text: text", "progress 1 bar: 5",
    // "progress 1 value: 2", "progress 1 running: false", "progress 1 cancel", "progress 1 close",
    // "failure: read, Tab", "open file: title | folder | filter -> path", "status: text", "status: none".
    QStringList transcript() const;
    int progress_boxes_opened() const;
    // Boxes whose handle is still held by the code under test.
    int progress_boxes_alive() const;
    // Questions and file choices answered by default because their queue was empty.
    int unscripted_answers() const;
    void clear();

    void show_alert(const QString& text) override;
    bool ask_yes_no_question(const QString& text) override;
    std::unique_ptr<ProgressBox> open_progress(const QString& text, const ProgressOptions& options) override;
    void show_failure(const FailureReport& report) override;
    std::optional<QString> choose_open_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    std::optional<QString> choose_save_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    void set_status_bar_text(const std::optional<QString>& text) override;

    // Shared with the boxes handed out, which may outlive this object.
    struct State;

private:
    std::optional<QString> next_file(Kind kind, const QString& title, const QString& folder,
                                     const QString& filter);

    std::shared_ptr<State> state_;
};

} // namespace mirelo::test
