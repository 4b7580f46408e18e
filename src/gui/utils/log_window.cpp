#include "utils/log_window.h"

#include "app/messages.h"
#include "app/text_format.h"
#include "device/link_log.h"
#include "utils/screen_fit.h"
#include "window_messages.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirelo {

namespace {

// Whether the narrowest and the widest letters take the same room, as in a fixed-width font. (A font's
// fixed-pitch flag is not reliable: common monospace fonts declare themselves dual-width.)
bool has_fixed_width(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("WWWW"));
}

// The family of a fixed-width font of the system: the theme's fixed font, or else what the font matching
// offers for a typewriter font. Empty when neither has fixed width.
QString fixed_width_family() {
    QFont typewriter(QStringLiteral("monospace"));
    typewriter.setStyleHint(QFont::TypeWriter);
    for (const QFont& candidate : {QFontDatabase::systemFont(QFontDatabase::FixedFont), typewriter}) {
        // The family a font resolves to: its own name may be an alias such as "monospace".
        const QString family = QFontInfo(candidate).family();
        if (has_fixed_width(QFont(family))) {
            return family;
        }
    }
    return {};
}

// Where the font of the style sheet is not installed (off Windows, as a rule), it stands for a fixed-width
// font of the system; otherwise the match would be a proportional font and the columns of a trace would
// not line up.
void substitute_missing_log_font() {
    const QString family = QString::fromLatin1(LOG_WINDOW_FONT_FAMILY);
    if (QFontDatabase().hasFamily(family) || !QFont::substitutes(family).isEmpty()) {
        return;
    }
    const QString fixed = fixed_width_family();
    if (!fixed.isEmpty()) {
        QFont::insertSubstitution(family, fixed);
    }
}

} // namespace

LogWindow::LogWindow(QWidget* parent, LinkLog* source)
    : QDialog(parent),
      text_(new QPlainTextEdit),
      clear_(new QPushButton(QString::fromLatin1(LOG_WINDOW_CLEAR))),
      link_log_(source != nullptr ? source : new LinkLog(this)) {
    text_->setReadOnly(true);
    substitute_missing_log_font();
    text_->setStyleSheet(QString::fromLatin1(LOG_WINDOW_STYLE_SHEET));
    text_->setMaximumBlockCount(LOG_WINDOW_MAX_LINES);
    text_->setUndoRedoEnabled(false);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(clear_, &QPushButton::clicked, this, &LogWindow::clicked_clear);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clear_, 0, Qt::AlignLeft);
    layout->addWidget(text_, 1);

    // Links call the log from their own threads; the line is queued here, not handed over by signal, so
    // the lines of the GUI thread and of reader threads keep one order.
    connect(link_log_, &LinkLog::line, this, &LogWindow::appendPlainText, Qt::DirectConnection);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(format(LOG_WINDOW_TITLE, APP_NAME));
    // Smaller where the screen is: the window stays whole on a small screen or at a large scale factor.
    resize(fitted_size(this, QSize(LOG_WINDOW_WIDTH, LOG_WINDOW_HEIGHT)));
}

LogWindow::~LogWindow() = default;

void LogWindow::appendPlainText(const QString& text) {
    bool first = false;
    {
        QMutexLocker lock(&pending_mutex_);
        first = pending_.isEmpty();
        pending_.append(text);
    }
    // One queued call per batch: lines that arrive before it runs ride along.
    if (first) {
        QMetaObject::invokeMethod(this, &LogWindow::flush_pending, Qt::QueuedConnection);
    }
}

void LogWindow::flush_pending() {
    QStringList lines;
    {
        QMutexLocker lock(&pending_mutex_);
        lines.swap(pending_);
    }
    if (lines.isEmpty()) {
        return;
    }
    QScrollBar* bar = text_->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    text_->appendPlainText(lines.join(QLatin1Char('\n')));
    // A reader who scrolled up to look at something keeps looking at it.
    if (at_end) {
        bar->setValue(bar->maximum());
    }
}

void LogWindow::clicked_clear() {
    text_->clear();
}

} // namespace mirelo
