// The log window: the raw traffic of the device links, one line per chunk sent or received ("TX ...",
// "RX ..."), for a technician who wants to see what goes over the wire. Lines may come from reader
// threads; they are handed to the GUI thread in order and appended in batches, so the window keeps up
// with a busy link.
#pragma once

#include <QDialog>
#include <QMutex>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace mirelo {

class LinkLog;

class LogWindow : public QDialog {
    Q_OBJECT
public:
    // A top-level window; shown at once by its creator. It shows the lines of `source` (which must outlive
    // it), or of a sink of its own when there is none.
    explicit LogWindow(QWidget* parent = nullptr, LinkLog* source = nullptr);
    ~LogWindow() override;

    // Appends the text as a new line at the end. Safe from any thread: the line is queued to the GUI thread,
    // keeping the order in which each thread appended.
    void appendPlainText(const QString& text);
    // Empties the text area.
    void clicked_clear();

    // What the device links write into; its lines reach this window.
    LinkLog* link_log() const { return link_log_; }
    QPlainTextEdit* text_area() const { return text_; }
    QPushButton* clear_button() const { return clear_; }

private:
    // Appends every line queued so far, in one go.
    void flush_pending();

    QPlainTextEdit* text_;
    QPushButton* clear_;
    LinkLog* link_log_;
    QMutex pending_mutex_;
    QStringList pending_; // guarded by pending_mutex_
};

} // namespace mirelo
