#include "tabbar/toggleswitch.h"

#include "tabbar/tabbar_style.h"

#include <QLabel>
#include <QPainter>
#include <QtMath>

namespace mirelo {

namespace {
constexpr double TRACK_HEIGHT_FACTOR = 0.44;
constexpr int TRACK_UNCHECKED_LIGHTER = 110;
constexpr int TRACK_CHECKED_LIGHTER = 150;
constexpr int THUMB_OUTLINE_DARKER = 140;
// The label's top edge; a label too tall for it is centred instead (down to the top), so that its text is
// never cut.
constexpr int LABEL_TOP = 2;
// Room between a widened switch's label and its thumb at the right end, so that the text does not run
// into the thumb.
constexpr int LABEL_THUMB_GAP = 4;
// On a dark palette: how much darker the track is than its colour, so that light text reads on it.
constexpr int TRACK_UNCHECKED_DARKER = 300;
constexpr int TRACK_CHECKED_DARKER = 250;
constexpr qreal FOCUS_RING_WIDTH = 1.5;
} // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent, const std::optional<QString>& off_text,
                           const std::optional<QString>& on_text, const QColor& unchecked_color,
                           const QColor& checked_color)
    : QCheckBox(parent), checked_color_(checked_color), unchecked_color_(unchecked_color),
      track_unchecked_brush_(unchecked_color.lighter(TRACK_UNCHECKED_LIGHTER)),
      track_checked_brush_(checked_color.lighter(TRACK_CHECKED_LIGHTER)),
      thumb_unchecked_brush_(unchecked_color), thumb_checked_brush_(checked_color), off_text_(off_text),
      on_text_(on_text), label_(new QLabel(this)) {
    label_->move(HEIGTH, LABEL_TOP);
    // A click on the label is a click on the switch.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->show();
    setContentsMargins(0, 0, 0, 0);
    // The painting is made for the preferred size; a stretched track reads badly in a wide column.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    handle_position_ = isChecked() ? 1 : 0;
    connect(this, &QCheckBox::stateChanged, this, &ToggleSwitch::handle_state_change);
    setText(text);
}

QSize ToggleSwitch::sizeHint() const {
    const QSize label = label_->sizeHint();
    const int height = qMax(HEIGTH, label.height());
    // Room for the label between its offset and the thumb's place at the right end.
    const int label_room = HEIGTH + label.width() + LABEL_THUMB_GAP + 2 * qRound(THUMB_RADIUS_FACTOR * height);
    return QSize(qMax(WIDTH, label_room), height);
}

void ToggleSwitch::place_label() {
    label_->adjustSize();
    // The switch keeps its preferred size (fixed size policy), so its preferred height places the label.
    const int room = sizeHint().height() - label_->height();
    label_->move(HEIGTH, room >= 2 * LABEL_TOP ? LABEL_TOP : qMax(0, room / 2));
}

void ToggleSwitch::setText(const QString& text) {
    QCheckBox::setText(text);
    handle_state_change(handle_position_ ? Qt::Checked : Qt::Unchecked);
}

void ToggleSwitch::setStyleSheet(const QString& sheet) {
    QCheckBox::setStyleSheet(sheet);
    label_->setStyleSheet(retarget_style_sheet(sheet, staticMetaObject, QLabel::staticMetaObject));
}

void ToggleSwitch::handle_state_change(int state) {
    const bool checked = state != Qt::Unchecked;
    handle_position_ = checked ? 1 : 0;
    const std::optional<QString>& state_text = checked ? on_text_ : off_text_;
    label_->setText(state_text ? *state_text : text());
    place_label();
    updateGeometry();
    update();
}

QColor ToggleSwitch::track_colour() const {
    const bool on = handle_position_ == 1;
    if (is_dark_palette(palette())) {
        return on ? checked_color_.darker(TRACK_CHECKED_DARKER)
                  : unchecked_color_.darker(TRACK_UNCHECKED_DARKER);
    }
    return (on ? track_checked_brush_ : track_unchecked_brush_).color();
}

int ToggleSwitch::thumb_radius() const {
    return qRound(THUMB_RADIUS_FACTOR * contentsRect().height());
}

QRectF ToggleSwitch::track_rect() const {
    const QRectF r(contentsRect());
    QRectF track(0, 0, r.width() - thumb_radius(), TRACK_HEIGHT_FACTOR * r.height());
    track.moveCenter(r.center());
    return track;
}

QPointF ToggleSwitch::thumb_centre() const {
    const QRect r = contentsRect();
    const int radius = thumb_radius();
    const double x = r.left() + radius + double(r.width() - 2 * radius) * handle_position_;
    return QPointF(x, track_rect().center().y());
}

bool ToggleSwitch::hitButton(const QPoint& position) const {
    return contentsRect().contains(position);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const bool on = handle_position_ == 1;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF track = track_rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(track_colour());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const int radius = thumb_radius();
    painter.setPen((on ? checked_color_ : unchecked_color_).darker(THUMB_OUTLINE_DARKER));
    painter.setBrush(on ? thumb_checked_brush_ : thumb_unchecked_brush_);
    painter.drawEllipse(thumb_centre(), radius, radius);

    if (hasFocus()) {
        const qreal inset = FOCUS_RING_WIDTH / 2;
        const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(palette().color(QPalette::Highlight), FOCUS_RING_WIDTH));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

} // namespace mirelo
