// The modal boxes through which the windows talk to the user: the warning box, the yes/no question asked
// before risky steps, the question before edits are thrown away, and one box of the failure report with its
// table of failed commands.
#pragma once

#include <QString>

class QWidget;

namespace mirelo {

struct FailureReport;

// Makes the failure table line up: the detailed text is shown in a small fixed-width font.
inline constexpr const char FAILURE_REPORT_STYLE_SHEET[] =
    "QMessageBox QTextEdit { font-family: Lucida Console; font-size: 7pt; }";

// A modal warning box titled "Warning" with the text and an OK button.
void show_warning_box(QWidget* parent, const QString& text);

// A modal warning box with the title and text and an OK button: the warning icon says that what was
// entered was not taken.
void show_warning_box(QWidget* parent, const QString& title, const QString& text);

// A modal question with an empty title and the buttons Yes and No, No the default (Enter answers No);
// true only for Yes.
bool ask_yes_no_question(QWidget* parent, const QString& text);

// A modal question with an empty title and the buttons Discard and Cancel, Cancel the default (Enter and
// Escape answer Cancel); true only for Discard. Asked before something the user did is thrown away.
bool ask_discard_question(QWidget* parent, const QString& text);

// One modal box of the failure report: warning icon, the report's text and informative text, the table
// as detailed text, text selectable with the mouse. Returns when the user has closed it.
void show_failure_box(QWidget* parent, const FailureReport& report);

} // namespace mirelo
