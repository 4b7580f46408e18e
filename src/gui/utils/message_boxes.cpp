/*
 * Each function blocks in a modal box until the user closes it. The questions turn the pressed
 * standard button into a bool. The failure box is built as an instance because detailed text and a
 * style sheet cannot be set through the static helpers.
 */
#include "message_boxes.h"

#include "app/interaction.h"

#include <QMessageBox>

namespace mirelo {

void show_warning_box(QWidget* parent, const QString& text) {
    // The title constant comes from the application layer as a Latin-1 C string.
    QMessageBox::warning(parent, QString::fromLatin1(INTERACTION_WARNING_TITLE), text);
}

void show_warning_box(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

bool ask_yes_no_question(QWidget* parent, const QString& text) {
    const auto answer =
        QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool ask_discard_question(QWidget* parent, const QString& text) {
    const auto answer = QMessageBox::question(
        parent, QString(), text, QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Discard;
}

void show_failure_box(QWidget* parent, const FailureReport& report) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(report.text());
    box.setInformativeText(report.informative_text());
    box.setDetailedText(report.detailed_text());
    // The texts can be selected and copied with the mouse, but the box offers no keyboard editing
    // of them.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setStyleSheet(QString::fromLatin1(FAILURE_REPORT_STYLE_SHEET));
    box.exec();
}

} // namespace mirelo
