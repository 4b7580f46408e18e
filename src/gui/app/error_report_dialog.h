// The box that shows the notice and the report of an unhandled error. A report with a long call stack is
// taller than many screens (and any screen at a large scale factor): the text scrolls inside a box that
// fits the screen, so that its OK button stays in reach, and it can be selected and copied whole.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace mirelo {

class ErrorReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ErrorReportDialog(const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* text_view() const { return text_; }
    QPushButton* ok_button() const { return ok_; }

    QSize sizeHint() const override;

private:
    QPlainTextEdit* text_;
    QPushButton* ok_;
};

} // namespace mirelo
