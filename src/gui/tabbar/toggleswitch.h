// A painted on/off switch: a rounded track with a round thumb at its left (off) or right (on) end and a
// text label over the track. It is a QCheckBox in every other respect (check state, stateChanged,
// clicks), so the widget items treat it as one, colour style sheets included; Space toggles it while it has
// the focus, which a ring in the palette's highlight colour shows.
#pragma once

#include "tabbar/tabbar_style.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>

class QLabel;

namespace mirelo {

class ToggleSwitch : public QCheckBox, public StyledControl {
    Q_OBJECT
public:
    // Preferred height, and the label's left offset.
    static constexpr int HEIGTH = 20;
    // Preferred width.
    static constexpr int WIDTH = 80;
    // The thumb's radius as a share of the switch's height.
    static constexpr double THUMB_RADIUS_FACTOR = 0.36;
    static constexpr const char CHECKED_COLOR_DEFAULT[] = "#20B0FF";

    explicit ToggleSwitch(const QString& text = QString(), QWidget* parent = nullptr,
                          const std::optional<QString>& off_text = std::nullopt,
                          const std::optional<QString>& on_text = std::nullopt,
                          const QColor& unchecked_color = QColor(Qt::lightGray),
                          const QColor& checked_color = QColor(CHECKED_COLOR_DEFAULT));

    // 80 x 20, wider only when the label would otherwise run under the thumb or out of the switch, and
    // taller only when the label's font is taller than the switch.
    QSize sizeHint() const override;
    // Sets the check box text and shows it in the label unless the state has its own text.
    void setText(const QString& text);
    // The sheet applies to the switch; the label gets it with the switch's class name rewritten to
    // QLabel, so a colour sheet shows as the label's background. An empty sheet clears both.
    void setStyleSheet(const QString& sheet) override;

    // The geometry the painting uses, from the contents rectangle.
    int thumb_radius() const;
    QRectF track_rect() const;
    QPointF thumb_centre() const;
    int handle_position() const { return handle_position_; }
    // The colour of the track as it is painted now. On a dark palette the label's text is light, so the
    // track is the given colour darkened, keeping its hue.
    QColor track_colour() const;
    QLabel* label() const { return label_; }

public Q_SLOTS:
    void handle_state_change(int state);

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sizes the label to its text and places it at the label offset, vertically over the track.
    void place_label();

    QColor checked_color_;
    QColor unchecked_color_;
    QBrush track_unchecked_brush_;
    QBrush track_checked_brush_;
    QBrush thumb_unchecked_brush_;
    QBrush thumb_checked_brush_;
    std::optional<QString> off_text_;
    std::optional<QString> on_text_;
    QLabel* label_;
    int handle_position_ = 0;
};

} // namespace mirelo
