// The windows' side of Interaction: warning boxes, the yes/no question, progress boxes, the failure
// report, the file dialogs and the status-bar text, all with the main window as parent.
#pragma once

#include "app/interaction.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStatusBar;

namespace mirelo {

class WidgetInteraction : public Interaction {
public:
    // Shows a status-bar text, or clears the status bar for none.
    using StatusSink = std::function<void(const std::optional<QString>& text)>;

    // `window` is the parent of every box and dialog (none makes them top-level); `status` shows the
    // status-bar texts (none drops them).
    explicit WidgetInteraction(QWidget* window, StatusSink status = {});

    // A sink for a plain status bar: shows the text without time-out, then pauses and processes pending
    // events so the text is painted while a session blocks the GUI thread.
    static StatusSink status_bar_sink(QStatusBar* bar);

    void show_alert(const QString& text) override;
    bool ask_yes_no_question(const QString& text) override;
    std::unique_ptr<ProgressBox> open_progress(const QString& text, const ProgressOptions& options) override;
    void show_failure(const FailureReport& report) override;
    std::optional<QString> choose_open_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    std::optional<QString> choose_save_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    void set_status_bar_text(const std::optional<QString>& text) override;

private:
    QPointer<QWidget> window_;
    StatusSink status_;
};

} // namespace mirelo
