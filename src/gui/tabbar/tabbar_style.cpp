/*
 * Builds style-sheet text aimed at one control's class, with the class name written the way
 * selectors need it ("::" becomes "--"). It can also rewrite a sheet from one class to another, so
 * a control made of parts can pass its sheet on. apply_style_sheet sends a sheet through a
 * StyledControl override when the control has one.
 */
#include "tabbar/tabbar_style.h"

#include <QMetaObject>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace mirelo {

QString style_class_name(const QMetaObject& meta) {
    return QString::fromLatin1(meta.className()).replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString style_class_name(const QWidget* control) {
    return style_class_name(*control->metaObject());
}

QString style_sheet_for(const QWidget* control, const char* rule) {
    return style_class_name(control) + QLatin1Char(' ') + QLatin1String(rule);
}

QString retarget_style_sheet(const QString& sheet, const QMetaObject& from, const QMetaObject& to) {
    if (sheet.isEmpty())
        return sheet;
    const QString qualified = style_class_name(from);
    const int cut = qualified.lastIndexOf(QLatin1String("--"));
    const QString bare = cut < 0 ? qualified : qualified.mid(cut + 2);
    QString prefix;
    if (cut >= 0)
        prefix = QStringLiteral("(?:%1)?").arg(QRegularExpression::escape(qualified.left(cut + 2)));
    // The namespace part is optional and the name must stand alone. For mirelo--ToggleSwitch this
    // matches "mirelo--ToggleSwitch" and "ToggleSwitch", but not "QToggleSwitch" or
    // "ToggleSwitch-x", because a word character or hyphen on either side blocks the match.
    const QRegularExpression selector(
        QStringLiteral("(?<![\\w-])%1%2(?![\\w-])").arg(prefix, QRegularExpression::escape(bare)));
    QString result = sheet;
    return result.replace(selector, style_class_name(to));
}

bool is_dark_palette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void apply_style_sheet(QWidget* control, const QString& sheet) {
    if (auto* composed = dynamic_cast<StyledControl*>(control))
        composed->setStyleSheet(sheet);
    else
        control->setStyleSheet(sheet);
}

} // namespace mirelo
