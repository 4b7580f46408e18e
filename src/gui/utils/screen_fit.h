// Windows that fit the screen: the room a top-level window has on a screen, sizes bounded by it, and a
// scroll area that asks for its whole content while the screen allows and scrolls when it does not. A
// dialog whose content is taller than a small screen (or a screen at a large scale factor) then still
// shows its every row, and its title bar and buttons stay on the screen.
#pragma once

#include <QScrollArea>
#include <QSize>

class QScreen;
class QWidget;

namespace mirelo {

// The room of a top-level window on `screen`: the screen's free area (without task bars and docks) less
// room for the window's frame and title bar. Without a screen, no bound.
QSize window_room(const QScreen* screen);

// The screen a window is on or will be shown on: its own once shown, else its parent window's, else the
// primary screen.
QScreen* window_screen(const QWidget* window);

// `wanted`, no larger than the room of the window's screen.
QSize fitted_size(const QWidget* window, const QSize& wanted);

// A scroll area for the whole content of a window. Its size hint is the content's size hint without the
// limit of 36 by 24 lines that QScrollArea sets, bounded by the room of its screen, with room for a
// scroll bar in the direction where the content does not fit.
class ContentScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Takes `content` and gives it the area's width (and height, where there is more room).
    explicit ContentScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace mirelo
