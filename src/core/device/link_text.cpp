#include "link_text.h"

#include "app/text_format.h"

namespace mirelo {

namespace {

// The highest code point of Latin-1.
constexpr char32_t LINK_LAST_CHARACTER = 0xff;

} // namespace

bool link_can_carry(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() > LINK_LAST_CHARACTER) {
            return false;
        }
    }
    return true;
}

std::optional<QString> link_text_refusal(const QString& text) {
    if (link_can_carry(text)) {
        return std::nullopt;
    }
    // Each character once, in order of appearance; a character outside the basic plane stays whole.
    QString refused;
    const QVector<uint> points = text.toUcs4();
    for (const uint point : points) {
        if (point > LINK_LAST_CHARACTER) {
            const QString character = QString::fromUcs4(&point, 1);
            if (!refused.contains(character)) {
                refused += character;
            }
        }
    }
    return format(QStringLiteral("{} holds characters that the device link cannot carry: {}"), quoted(text),
                  quoted(refused));
}

} // namespace mirelo
