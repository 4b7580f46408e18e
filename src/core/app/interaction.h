// What the device operations and the file store may ask of, or tell, the user. The windows implement it
// with message boxes and dialogs, the console front end with prompts, and tests with a scripted fake; the
// core never sees a widget.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace mirelo {

// Title of every warning box.
inline constexpr const char INTERACTION_WARNING_TITLE[] = "Warning";
// The failure report: operation word ("read", "write", "run", "access"), group name, padding.
inline constexpr const char FAILURE_REPORT_TEXT[] = "Failed to {} all items in tab {}{}";
// Spaces after the group name; they widen the box so the table below has room.
inline constexpr int FAILURE_REPORT_PADDING = 80;
inline constexpr const char FAILURE_REPORT_INFORMATIVE_TEXT[] = "Please correct invalid configuration";
inline constexpr const char FAILURE_REPORT_OPERATION_DEFAULT[] = "access";
inline constexpr const char FAILURE_REPORT_HEADER_COMMAND[] = "Command";
inline constexpr const char FAILURE_REPORT_HEADER_INDEX[] = "Index";
inline constexpr const char FAILURE_REPORT_HEADER_RESPONSE[] = "Response";
// The two columns a read-back check adds: the value sent and the value the device holds.
inline constexpr const char FAILURE_REPORT_HEADER_WRITTEN[] = "Written";
inline constexpr const char FAILURE_REPORT_HEADER_READ_BACK[] = "Read back";

// One failed element of a command: the text sent, its array index (from 0) and the answer received. A
// row of a read-back check also holds the value written and the value read back (absent: none found).
struct FailureRow {
    FailureRow() = default;
    FailureRow(const QString& command_text, int element_index, const QString& response_text)
        : command(command_text), index(element_index), response(response_text) {}

    QString command;
    int index = 0;
    QString response;
    bool compared = false;
    std::optional<QString> written;
    std::optional<QString> read_back;

    bool operator==(const FailureRow& other) const {
        return command == other.command && index == other.index && response == other.response &&
               compared == other.compared && written == other.written && read_back == other.read_back;
    }
};

// One box of the failure report: the failed elements of one group.
struct FailureReport {
    QString operation = QString::fromLatin1(FAILURE_REPORT_OPERATION_DEFAULT);
    QString group_name;
    QVector<FailureRow> rows;

    // "Failed to <operation> all items in tab <group>" followed by the padding spaces.
    QString text() const;
    QString informative_text() const;
    // The rows as a plain-text table, every cell in quoted form and the index as a bare number; with the
    // columns "Written" and "Read back" after them when a row holds compared values ("None" for absent).
    QString detailed_text() const;

    // Adds a row for every element whose pass flag is false, in order. The three lists are one command's
    // result, one element per executed array index; elements missing from a shorter list count as empty.
    template <typename Flags, typename Responses, typename Commands>
    void add_failed_elements(const Flags& passed, const Responses& responses, const Commands& commands);

private:
    static QString as_text(const QString& text) { return text; }
    static QString as_text(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
};

// Options of a progress box. Times are seconds; the box stays up at least `minimum_time` and at most
// `maximum_time`, and in between until it is stopped.
struct ProgressOptions {
    double minimum_time = 1.0;
    double maximum_time = 120.0;
    // Whether the box has a Cancel button; a click calls `on_cancel` and then stops the box.
    bool cancel = false;
    std::function<void()> on_cancel;
};

// A progress box handed out by Interaction::open_progress. Every update also keeps the user interface
// live (a blocked GUI thread still paints and delivers the Cancel click). Dropping the handle stops the
// box; it may then stay up until its minimum time has passed.
class ProgressBox {
public:
    virtual ~ProgressBox();

    // Replaces the text.
    virtual void set_text(const QString& text) = 0;
    // Adds a bar from 0 to `progress_max` at 0 when there is none; 0 removes the bar.
    virtual void add_progress_bar(int progress_max) = 0;
    // Sets the bar's value; nothing without a bar.
    virtual void set_progress_bar(int progress) = 0;
    // false stops the box (it closes once its minimum time has passed); true keeps it up.
    virtual void set_running(bool must_run) = 0;
    // Whether the box is still up.
    virtual bool is_running() const = 0;
};

// The user, as seen from the operations.
class Interaction {
public:
    virtual ~Interaction();

    // A modal warning box titled "Warning" with the text; logging it is the caller's part.
    virtual void show_alert(const QString& text) = 0;
    // A modal question with Yes and No, No the default; true only for Yes.
    virtual bool ask_yes_no_question(const QString& text) = 0;
    // Opens a progress box with the text; it shows until stopped (within its minimum and maximum time).
    virtual std::unique_ptr<ProgressBox> open_progress(const QString& text,
                                                       const ProgressOptions& options) = 0;
    // One modal box of the failure report; returns when the user has closed it.
    virtual void show_failure(const FailureReport& report) = 0;
    // The open-file choice: dialog title, starting folder, filter list ("Name (*.a *.b);;..."); the chosen
    // path, or nothing when cancelled.
    virtual std::optional<QString> choose_open_file(const QString& title, const QString& folder,
                                                    const QString& filter) = 0;
    // The save-file choice, as the open-file choice.
    virtual std::optional<QString> choose_save_file(const QString& title, const QString& folder,
                                                    const QString& filter) = 0;
    // Shows the text in the status bar until replaced; nothing clears it.
    virtual void set_status_bar_text(const std::optional<QString>& text) = 0;
};

template <typename Flags, typename Responses, typename Commands>
void FailureReport::add_failed_elements(const Flags& passed, const Responses& responses,
                                        const Commands& commands) {
    const int count = int(passed.size());
    for (int index = 0; index < count; ++index) {
        if (passed[index]) {
            continue;
        }
        FailureRow row;
        row.index = index;
        if (index < int(commands.size())) {
            row.command = as_text(commands[index]);
        }
        if (index < int(responses.size())) {
            row.response = as_text(responses[index]);
        }
        rows.push_back(row);
    }
}

} // namespace mirelo
