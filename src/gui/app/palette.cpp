/*
 * Builds the dark palette and applies the palette choice of the command line, and measures the
 * contrast of two colours. contrast_ratio rests on relative_luminance, which weights the
 * linearised red, green and blue channels of each colour. apply_palette_choice switches the whole
 * application to the Fusion style first, then sets either the dark palette or that style's own
 * standard palette.
 */
#include "app/palette.h"

#include "app/messages.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace mirelo {

namespace {

// Turns a gamma-encoded channel in 0..1 into linear light: a straight division at the dark end, a
// power curve above it. For example, 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
double channel_luminance(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Green weighs most and blue least, so pure white gives 1 and pure black gives 0.
double relative_luminance(const QColor& colour) {
    return 0.2126 * channel_luminance(colour.redF()) + 0.7152 * channel_luminance(colour.greenF()) +
           0.0722 * channel_luminance(colour.blueF());
}

constexpr const char FUSION[] = "Fusion";

} // namespace

// The order of the arguments does not matter: the lighter luminance always goes on top. For white
// on black, (1 + 0.05) / (0 + 0.05) = 21; for equal colours the ratio is 1.
double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette dark_palette() {
    const QColor window(0x2d, 0x2d, 0x30);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor alternate(0x26, 0x26, 0x29);
    const QColor button(0x3a, 0x3a, 0x3d);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabled_text(0x8c, 0x8c, 0x8c);
    const QColor highlight(0x26, 0x4f, 0x78);
    const QColor link(0x6c, 0xb6, 0xff);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, QColor(0x3f, 0x3f, 0x46));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled_text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x54));
    palette.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x48));
    palette.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x28));
    palette.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    palette.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
    // Disabled text in all four text roles shares one grey, so a disabled control reads alike in
    // windows, entries, buttons and selections.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, disabled_text);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x3a, 0x3a, 0x3d));
    return palette;
}

void apply_palette_choice(QApplication& app, const QString& choice) {
    // No choice leaves the desktop's style and palette untouched.
    if (choice.isEmpty()) {
        return;
    }
    // Only Fusion draws everything from the palette; the desktop's own styles take some colours elsewhere.
    QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(FUSION)));
    // Any non-empty choice other than the dark one gets the standard palette. That palette is
    // Fusion's only because the style was set on the line above, so the order of these two calls
    // matters.
    app.setPalette(choice == QLatin1String(ARG_PALETTE_DARK) ? dark_palette()
                                                             : QApplication::style()->standardPalette());
}

} // namespace mirelo
