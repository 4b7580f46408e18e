// The main window's status bar: the device settings that the next session will use, at its right-hand
// end, the progress texts of device sessions, which are painted at once even while a session blocks the
// GUI thread, and how the last request ended.
#pragma once

#include "window_messages.h"

#include <QLabel>
#include <QStatusBar>
#include <QString>

namespace mirelo {

class Settings;
enum class SessionOutcome;

// What the status bar says once a request of that kind has ended that way; empty for a request that found
// the device busy, which did nothing.
QString outcome_text(StatusRequest request, SessionOutcome outcome);

// One settings item of the status bar. It shows its whole text while the bar has room for it; in a window
// narrower than all items together it is cut short with an ellipsis and offers the whole text as its tool
// tip, so that the items never keep the main window wider than a small screen.
class StatusItem : public QLabel {
    Q_OBJECT
public:
    explicit StatusItem(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the text is cut short at the item's present width.
    bool is_elided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect text_rect() const;
};

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    // `settings` must outlive the status bar.
    explicit StatusBar(Settings& settings, QWidget* parent = nullptr);

    // Recomputes the five items from the settings.
    void update_statusbar();
    // "<last part of the key>: <value>"; an enum member shows its text, no value shows "None".
    QString make_text_label(const QString& key) const;
    // As QStatusBar's, then a short pause and one pass of pending events, so that the text is painted.
    void showMessage(const QString& text, int timeout_ms = 0);
    // Says how a request ended beside the items, and drops what a session left as its message (such as
    // "Resetting device"); the text stays until the next request clears it (messages such as the status
    // tips of menu entries pass over it). A busy request leaves the bar as it is. A note (a back-up that
    // was not saved, a write that was verified) follows the ending's text.
    void show_outcome(StatusRequest request, SessionOutcome outcome, const QString& note = QString());
    void clear_outcome();
    // How the last request ended; empty before the first and while the next one runs.
    QString outcome() const;

    QLabel* deviceName;
    QLabel* deviceInterface;
    QLabel* deviceHost;
    QLabel* devicePort;
    QLabel* deviceBaud;

private:
    StatusItem* add_item();
    // A message shown while the items are up (one set before the window was shown, as the start's "Ready")
    // shares the bar with them: the empty item at the left keeps the message's width, and the items give
    // way or shorten, instead of the message being drawn over them.
    void make_room_for_message(const QString& message);

    Settings& settings_;
    // The stretching label at the left that keeps the items at the right-hand end. It tells how the last
    // request ended: a normal item, so that the settings items stay in view beside it, where a message
    // would hide them.
    QLabel* filler_ = nullptr;
};

} // namespace mirelo
