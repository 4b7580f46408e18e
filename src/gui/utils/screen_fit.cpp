#include "utils/screen_fit.h"

#include "window_messages.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <limits>

namespace mirelo {

QSize window_room(const QScreen* screen) {
    if (screen == nullptr) {
        return QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    }
    const QSize free_area = screen->availableGeometry().size();
    return (free_area - QSize(WINDOW_FRAME_ALLOWANCE, WINDOW_FRAME_ALLOWANCE)).expandedTo(QSize(1, 1));
}

QScreen* window_screen(const QWidget* window) {
    if (window == nullptr) {
        return QGuiApplication::primaryScreen();
    }
    if (window->isVisible() || window->parentWidget() == nullptr) {
        return window->screen();
    }
    return window->parentWidget()->window()->screen();
}

QSize fitted_size(const QWidget* window, const QSize& wanted) {
    return wanted.boundedTo(window_room(window_screen(window)));
}

ContentScrollArea::ContentScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content);
    // No Tab stop of its own, with nothing to show: Tab goes from row to row, and the row that takes the
    // focus is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
}

QSize ContentScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    QSize hint = widget() != nullptr ? widget()->sizeHint() : QSize();
    hint += QSize(frame, frame);
    const QSize room = window_room(window_screen(window()));
    // A scroll bar takes room across the content: where one is needed, the other direction asks for it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (hint.height() > room.height()) {
        hint.rwidth() += bar;
    }
    if (hint.width() > room.width()) {
        hint.rheight() += bar;
    }
    return hint.boundedTo(room);
}

} // namespace mirelo
