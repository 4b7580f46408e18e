/*
 * Builds the error box: a critical icon beside a read-only, unwrapped plain-text view of the
 * report, with an OK button below, sized by its own sizeHint. The size comes from the laid-out
 * text rather than from the text view's default hint. A short report therefore gives a small box,
 * and a long one grows until fitted_size limits it.
 */
#include "app/error_report_dialog.h"

#include "app/messages.h"
#include "utils/screen_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirelo {

ErrorReportDialog::ErrorReportDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(APP_NAME));
    auto* icon = new QLabel(this);
    const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(icon_size));
    icon->setAlignment(Qt::AlignTop);
    // Plain text: call stacks hold template brackets, which are no markup. Lines are not wrapped, so
    // that every frame of the stack stays one line.
    text_ = new QPlainTextEdit(this);
    text_->setPlainText(text);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Screen readers get the text's first line as the view's name, not the whole report.
    text_->setAccessibleName(text.section(QLatin1Char('\n'), 0, 0));
    // The box's own colour, as a message box's text has.
    text_->viewport()->setAutoFillBackground(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    ok_->setFocus();
    // Done last, since sizeHint reads the filled text view and the finished layout.
    resize(sizeHint());
}

QSize ErrorReportDialog::sizeHint() const {
    // The whole text, where the screen has room for it.
    const QTextDocument* document = text_->document();
    qreal width = 0;
    qreal height = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF bounds = document->documentLayout()->blockBoundingRect(block);
        width = std::max(width, bounds.width());
        height += bounds.height();
    }
    // Doubled to cover the margin and frame on both sides; the scroll-bar extent is added to both
    // dimensions, so a bar, when shown, covers no text.
    const int margins = 2 * (int(document->documentMargin()) + text_->frameWidth());
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize text_size(int(std::ceil(width)) + margins + bar, int(std::ceil(height)) + margins + bar);
    // This is the room the icon, buttons and layout take beyond the text view; expandedTo clamps a
    // negative part to zero. For example, blocks 300 wide and 42 tall in all, with margins 8 and a
    // bar of 16, ask for 324 by 66 plus this.
    const QSize around = QDialog::sizeHint() - text_->sizeHint();
    return fitted_size(this, text_size + around.expandedTo(QSize(0, 0)));
}

} // namespace mirelo
