/*
 * Stands in for the user in tests. It records every Interaction call, and every call on the
 * progress boxes it hands out, into one shared State. It answers questions and file choices from
 * queues, and fires scripted Cancel clicks and actions. RecordingInteraction and each
 * RecordingProgressBox hold the same State through a shared_ptr, so a box can still record and
 * count itself out after the interaction is cleared or gone. Every box update passes through
 * updated(), which advances the cancel count-down and decides whether to click. transcript() turns
 * the record into one line per call via describe().
 */
#include "recording_interaction.h"

namespace mirelo::test {

struct RecordingInteraction::State {
    std::vector<Call> calls;
    // Answers are consumed front first, one per question; when the queue is empty,
    // ask_yes_no_question answers No and counts the question as unscripted.
    std::deque<bool> answers;
    // One entry per file choice, shared by open and save; an empty optional is returned as a
    // cancelled choice.
    std::deque<std::optional<QString>> files;
    int updates_until_cancel = 0; // 0: no count-down running
    bool cancel_due = false;      // the count-down has run out; the next cancellable update clicks
    std::optional<QString> cancel_text;
    std::optional<QString> action_text;
    std::function<void()> action;
    std::optional<int> cancel_progress;
    int boxes_opened = 0;
    int boxes_alive = 0;
    int unscripted = 0;
};

namespace {

using Kind = RecordingInteraction::Kind;
using Call = RecordingInteraction::Call;

// Holds its own number and options beside the shared State, so its records carry the box number
// and its Cancel clicks use its own on_cancel.
class RecordingProgressBox : public ProgressBox {
public:
    RecordingProgressBox(std::shared_ptr<RecordingInteraction::State> state, int number,
                         const ProgressOptions& options)
        : state_(std::move(state)), number_(number), options_(options) {
        ++state_->boxes_alive;
    }
    // Close is recorded whenever the handle is dropped, even after a Cancel, so a cancelled box
    // shows both "cancel" and "close".
    ~RecordingProgressBox() override {
        record(Kind::ProgressClose);
        --state_->boxes_alive;
    }

    // The text trigger is consumed only by a box with a Cancel button; a box without one leaves
    // cancel_text set for a later box.
    void opened(const QString& text) {
        // Only the text can trigger here; opening is no update of the count-down.
        if (options_.cancel && state_->cancel_text == text) {
            state_->cancel_text.reset();
            click_cancel();
        }
    }

    void set_text(const QString& text) override {
        record(Kind::ProgressText, {text});
        if (state_->action_text == text) {
            // Once: taken before it runs, so that the action may update boxes itself.
            state_->action_text.reset();
            const std::function<void()> action = std::move(state_->action);
            action();
        }
        // As at opening, a matching text is consumed only when this box can click; otherwise
        // updated() returns before clicking and the trigger waits for another box.
        const bool text_matches = state_->cancel_text == text;
        if (text_matches && options_.cancel) {
            state_->cancel_text.reset();
        }
        updated(text_matches);
    }
    void add_progress_bar(int progress_max) override {
        record(Kind::ProgressBarAdd, {}, progress_max);
        updated(false);
    }
    void set_progress_bar(int progress) override {
        record(Kind::ProgressBarSet, {}, progress);
        // Same rule as the text trigger: only a box with Cancel consumes the progress value.
        const bool progress_matches = state_->cancel_progress == progress;
        if (progress_matches && options_.cancel) {
            state_->cancel_progress.reset();
        }
        updated(progress_matches);
    }
    void set_running(bool must_run) override {
        record(Kind::ProgressRunning, {}, must_run ? 1 : 0);
        running_ = must_run;
        updated(false);
    }
    bool is_running() const override { return running_; }

private:
    // Records with this box's number; options and report stay empty, since only ProgressOpen and
    // Failure carry them.
    Call record(Kind kind, const QStringList& texts = {}, int value = 0) {
        Call call{kind, texts, number_, value, {}, {}};
        state_->calls.push_back(call);
        return call;
    }

    // After an update was recorded: counts it and clicks Cancel when the script says so.
    void updated(bool trigger_matched) {
        // Every box's update counts, with or without Cancel. For example, after
        // cancel_at_update(2) the first update takes the count from 2 to 1 and the second from 1
        // to 0, setting cancel_due. If that box has no Cancel, cancel_due stays set until a box
        // with one updates.
        if (state_->updates_until_cancel > 0 && --state_->updates_until_cancel == 0) {
            state_->cancel_due = true;
        }
        if (!options_.cancel) {
            return;
        }
        // A due count-down is cleared even when a trigger also matched, so one click serves both.
        bool click = trigger_matched;
        if (state_->cancel_due) {
            state_->cancel_due = false;
            click = true;
        }
        if (click) {
            click_cancel();
        }
    }

    // As the real box: the callback, then the box stops; a box is cancelled once at most.
    void click_cancel() {
        // Later triggers on a cancelled box still consume their script entries but record no
        // second cancel.
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        record(Kind::ProgressCancel);
        if (options_.on_cancel) {
            options_.on_cancel();
        }
        // Running stops only after on_cancel returns, so the callback still sees is_running()
        // true.
        running_ = false;
    }

    std::shared_ptr<RecordingInteraction::State> state_;
    int number_;
    ProgressOptions options_;
    bool running_ = true;
    bool cancelled_ = false;
};

// Names used in transcript lines; an out-of-range value falls through to an empty string.
QString kind_name(Kind kind) {
    switch (kind) {
    case Kind::Alert:
        return QStringLiteral("alert");
    case Kind::Question:
        return QStringLiteral("question");
    case Kind::ProgressOpen:
        return QStringLiteral("open");
    case Kind::ProgressText:
        return QStringLiteral("text");
    case Kind::ProgressBarAdd:
        return QStringLiteral("bar");
    case Kind::ProgressBarSet:
        return QStringLiteral("value");
    case Kind::ProgressRunning:
        return QStringLiteral("running");
    case Kind::ProgressCancel:
        return QStringLiteral("cancel");
    case Kind::ProgressClose:
        return QStringLiteral("close");
    case Kind::Failure:
        return QStringLiteral("failure");
    case Kind::OpenFile:
        return QStringLiteral("open file");
    case Kind::SaveFile:
        return QStringLiteral("save file");
    case Kind::StatusText:
        return QStringLiteral("status");
    }
    return QString();
}

QString describe(const Call& call) {
    const QString name = kind_name(call.kind);
    // Built for every kind but used only by progress kinds, for example "progress 2 text".
    const QString box = QStringLiteral("progress %1 %2").arg(call.box).arg(name);
    switch (call.kind) {
    case Kind::Alert:
        return QStringLiteral("alert: %1").arg(call.texts.value(0));
    case Kind::Question:
        return QStringLiteral("question: %1 -> %2").arg(call.texts.value(0), call.texts.value(1));
    case Kind::ProgressOpen:
    case Kind::ProgressText:
        return QStringLiteral("%1: %2").arg(box, call.texts.value(0));
    case Kind::ProgressBarAdd:
    case Kind::ProgressBarSet:
        return QStringLiteral("%1: %2").arg(box).arg(call.value);
    case Kind::ProgressRunning:
        return QStringLiteral("%1: %2").arg(box,
                                            call.value ? QStringLiteral("true") : QStringLiteral("false"));
    case Kind::ProgressCancel:
    case Kind::ProgressClose:
        return box;
    case Kind::Failure:
        return QStringLiteral("failure: %1, %2").arg(call.texts.value(0), call.texts.value(1));
    case Kind::OpenFile:
    case Kind::SaveFile:
        // The fourth text exists only when a path was chosen, so a cancelled choice reads "->
        // none".
        return QStringLiteral("%1: %2 | %3 | %4 -> %5")
            .arg(name, call.texts.value(0), call.texts.value(1), call.texts.value(2),
                 call.texts.size() > 3 ? call.texts.value(3) : QStringLiteral("none"));
    case Kind::StatusText:
        // A cleared status bar has no text and reads "status: none".
        return QStringLiteral("status: %1")
            .arg(call.texts.isEmpty() ? QStringLiteral("none") : call.texts[0]);
    }
    return name;
}

} // namespace

RecordingInteraction::RecordingInteraction() : state_(std::make_shared<State>()) {}

RecordingInteraction::~RecordingInteraction() = default;

void RecordingInteraction::answer_questions(const std::vector<bool>& answers) {
    // Appends to what is left from earlier scripting rather than replacing it.
    state_->answers.insert(state_->answers.end(), answers.begin(), answers.end());
}

void RecordingInteraction::choose_files(const std::vector<std::optional<QString>>& paths) {
    state_->files.insert(state_->files.end(), paths.begin(), paths.end());
}

void RecordingInteraction::cancel_at_update(int n) {
    // Zero or a negative n stops the count-down; resetting cancel_due drops a click the previous
    // count-down left pending.
    state_->updates_until_cancel = n > 0 ? n : 0;
    state_->cancel_due = false;
}

void RecordingInteraction::cancel_at_text(const QString& text) {
    // Only one text trigger exists at a time; a new call replaces the earlier one.
    state_->cancel_text = text;
}

void RecordingInteraction::act_at_text(const QString& text, std::function<void()> action) {
    state_->action_text = text;
    state_->action = std::move(action);
}

void RecordingInteraction::cancel_at_progress(int progress) {
    state_->cancel_progress = progress;
}

const std::vector<RecordingInteraction::Call>& RecordingInteraction::calls() const {
    return state_->calls;
}

// Kinds whose texts are empty, such as a cleared status bar, contribute an empty string through
// value(0), so the list keeps one entry per call.
QStringList RecordingInteraction::texts(Kind kind) const {
    QStringList result;
    for (const Call& call : state_->calls) {
        if (call.kind == kind) {
            result << call.texts.value(0);
        }
    }
    return result;
}

std::vector<FailureReport> RecordingInteraction::failures() const {
    std::vector<FailureReport> result;
    for (const Call& call : state_->calls) {
        if (call.kind == Kind::Failure) {
            result.push_back(call.report);
        }
    }
    return result;
}

QStringList RecordingInteraction::transcript() const {
    QStringList lines;
    for (const Call& call : state_->calls) {
        lines << describe(call);
    }
    return lines;
}

int RecordingInteraction::progress_boxes_opened() const {
    return state_->boxes_opened;
}

int RecordingInteraction::progress_boxes_alive() const {
    return state_->boxes_alive;
}

int RecordingInteraction::unscripted_answers() const {
    return state_->unscripted;
}

// Resets the record, the queues, every script and the unscripted count, but keeps the box
// counters.
void RecordingInteraction::clear() {
    const int alive = state_->boxes_alive;
    const int opened = state_->boxes_opened;
    *state_ = State();
    // Boxes still held keep counting themselves out; their numbers go on.
    state_->boxes_alive = alive;
    state_->boxes_opened = opened;
}

void RecordingInteraction::show_alert(const QString& text) {
    state_->calls.push_back(Call{Kind::Alert, {text}, -1, 0, {}, {}});
}

bool RecordingInteraction::ask_yes_no_question(const QString& text) {
    bool answer = false;
    if (state_->answers.empty()) {
        ++state_->unscripted;
    } else {
        answer = state_->answers.front();
        state_->answers.pop_front();
    }
    state_->calls.push_back(
        Call{Kind::Question, {text, answer ? QStringLiteral("yes") : QStringLiteral("no")}, -1, 0, {}, {}});
    return answer;
}

std::unique_ptr<ProgressBox> RecordingInteraction::open_progress(const QString& text,
                                                                 const ProgressOptions& options) {
    // Numbers start at 1 and are never reused, even across clear().
    const int number = ++state_->boxes_opened;
    // Open is recorded before the box exists, so a Cancel fired by opened() appears after it in
    // the record.
    state_->calls.push_back(Call{Kind::ProgressOpen, {text}, number, 0, options, {}});
    auto box = std::make_unique<RecordingProgressBox>(state_, number, options);
    // Called after construction so that a click at opening can run on_cancel and stop the box it
    // returns.
    box->opened(text);
    return box;
}

void RecordingInteraction::show_failure(const FailureReport& report) {
    // The full report is kept beside the texts so failures() can return it unchanged.
    state_->calls.push_back(Call{Kind::Failure, {report.operation, report.group_name}, -1, 0, {}, report});
}

std::optional<QString> RecordingInteraction::next_file(Kind kind, const QString& title, const QString& folder,
                                                       const QString& filter) {
    std::optional<QString> path;
    if (state_->files.empty()) {
        ++state_->unscripted;
    } else {
        path = state_->files.front();
        state_->files.pop_front();
    }
    // Three texts for a cancelled choice and four with a path; describe() tells them apart by
    // size.
    QStringList texts{title, folder, filter};
    if (path) {
        texts << *path;
    }
    state_->calls.push_back(Call{kind, texts, -1, 0, {}, {}});
    return path;
}

std::optional<QString> RecordingInteraction::choose_open_file(const QString& title, const QString& folder,
                                                              const QString& filter) {
    return next_file(Kind::OpenFile, title, folder, filter);
}

std::optional<QString> RecordingInteraction::choose_save_file(const QString& title, const QString& folder,
                                                              const QString& filter) {
    return next_file(Kind::SaveFile, title, folder, filter);
}

void RecordingInteraction::set_status_bar_text(const std::optional<QString>& text) {
    // A cleared status bar is recorded with an empty text list.
    state_->calls.push_back(Call{Kind::StatusText, text ? QStringList{*text} : QStringList{}, -1, 0, {}, {}});
}

} // namespace mirelo::test
