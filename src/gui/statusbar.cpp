/*
 * Draws the main window's status bar. Each StatusItem is a framed label that can shrink to a few
 * characters and an ellipsis when space runs short; it then paints the cut text itself and offers
 * the whole text as a tool tip. StatusBar puts a stretching filler label at the left, then five
 * items filled from Settings as "name: value" texts. The filler widens to fit any message, so the
 * message and the items share the bar. showMessage pauses and processes pending events, so that
 * progress texts appear while a session blocks the GUI thread.
 */
#include "statusbar.h"

#include "app/text_format.h"
#include "settings/settings.h"
#include "utils/show_message_box.h"
#include "window_messages.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace mirelo {

namespace {

// The text of a value as the user reads it: an enum member by its text ("Serial"), no value as "None".
QString shown_value(const SettingValue& value) {
    // Byte values show as lowercase hex: the bytes 0x0A 0xFF show as "0aff".
    struct Visitor {
        QString operator()(NoValue) const { return QString::fromLatin1(STATUS_NO_VALUE); }
        QString operator()(const QString& text) const { return text; }
        QString operator()(const QByteArray& bytes) const { return QString::fromLatin1(bytes.toHex()); }
        QString operator()(DeviceInterface member) const { return value_text(member); }
        QString operator()(DeviceIpMode member) const { return value_text(member); }
        QString operator()(DeviceReset member) const { return value_text(member); }
        QString operator()(DeviceYesNo member) const { return value_text(member); }
    };
    return std::visit(Visitor{}, value.variant());
}

// What an item keeps of its text at the least: a few characters and the ellipsis.
constexpr int ITEM_MIN_CHARACTERS = 4;
// Where QStatusBar starts to draw a message, from its left edge.
constexpr int MESSAGE_INSET = 6;

} // namespace

StatusItem::StatusItem(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

QSize StatusItem::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // U+2026 is the one-character ellipsis; for the text "Port: COM3" the shortest form is
    // "Port…".
    const QString shortest = text().left(ITEM_MIN_CHARACTERS) + QChar(0x2026);
    // The frame and the margin count on both sides, plus two pixels. std::min only ever narrows
    // QLabel's own hint, so a short text keeps its natural minimum.
    const int needed = fontMetrics().horizontalAdvance(shortest) + 2 * (frameWidth() + margin()) + 2;
    hint.setWidth(std::min(hint.width(), needed));
    return hint;
}

QRect StatusItem::text_rect() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

bool StatusItem::is_elided() const {
    return fontMetrics().horizontalAdvance(text()) > text_rect().width();
}

bool StatusItem::event(QEvent* event) {
    // Only an item without a tool tip of its own handles the event. An elided text is shown whole;
    // otherwise any open tip is hidden and the event ignored. Returning true keeps QLabel from
    // showing anything.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (is_elided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void StatusItem::paintEvent(QPaintEvent* event) {
    if (!is_elided()) {
        QLabel::paintEvent(event);
        return;
    }
    // QFrame::paintEvent draws only the frame; the text is then drawn elided in the rectangle
    // inside the margins, with the label's alignment and enabled state.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = text_rect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

StatusBar::StatusBar(Settings& settings, QWidget* parent) : QStatusBar(parent), settings_(settings) {
    filler_ = new QLabel;
    // The filler is added first and with stretch, so it takes the spare width and pushes the five
    // items to the right-hand end.
    addWidget(filler_, STATUS_FILLER_STRETCH);
    connect(this, &QStatusBar::messageChanged, this, &StatusBar::make_room_for_message);
    deviceName = add_item();
    deviceInterface = add_item();
    deviceHost = add_item();
    devicePort = add_item();
    deviceBaud = add_item();
    const std::pair<QLabel*, const char*> descriptions[] = {{deviceName, STATUS_NAME_DESCRIPTION},
                                                            {deviceInterface, STATUS_INTERFACE_DESCRIPTION},
                                                            {deviceHost, STATUS_HOST_DESCRIPTION},
                                                            {devicePort, STATUS_PORT_DESCRIPTION},
                                                            {deviceBaud, STATUS_BAUD_DESCRIPTION}};
    for (const auto& [item, description] : descriptions) {
        item->setAccessibleDescription(QString::fromLatin1(description));
    }
    setSizeGripEnabled(false);
    update_statusbar();
}

StatusItem* StatusBar::add_item() {
    auto* item = new StatusItem;
    addWidget(item);
    return item;
}

// Connected to messageChanged. A message 100 pixels wide makes the filler at least 112 wide; an
// empty message, as when it is cleared or times out, sets 0, so the filler can shrink again.
void StatusBar::make_room_for_message(const QString& message) {
    // QStatusBar draws a message from a small inset at its left edge; the gap after it is as wide.
    filler_->setMinimumWidth(
        message.isEmpty() ? 0 : fontMetrics().horizontalAdvance(message) + 2 * MESSAGE_INSET);
}

void StatusBar::update_statusbar() {
    deviceName->setText(make_text_label(DEVICE_NAME_KEY));
    deviceInterface->setText(make_text_label(DEVICE_INTERFACE_KEY));
    deviceHost->setText(make_text_label(DEVICE_HOST_KEY));
    devicePort->setText(make_text_label(DEVICE_PORT_KEY));
    deviceBaud->setText(make_text_label(DEVICE_BAUD_KEY));
}

QString StatusBar::make_text_label(const QString& key) const {
    // Takes the part after the last slash: "device/port" gives "port". For a key without a slash,
    // lastIndexOf returns -1, so the whole key is used.
    const QString name = key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
    // NoValue{} is the default, so an unset key shows the no-value text.
    return format(STATUS_ITEM_TEXT, name, shown_value(settings_.get_setting(key, NoValue{})));
}

void StatusBar::showMessage(const QString& text, int timeout_ms) {
    QStatusBar::showMessage(text, timeout_ms);
    // The pause and one pass of processEvents let the text be painted before control returns, even
    // when the caller then blocks the GUI thread. Each call therefore costs UPDATE_PAUSE_MSECS.
    QThread::msleep(ShowMessageBox::UPDATE_PAUSE_MSECS);
    QCoreApplication::processEvents();
}

} // namespace mirelo
