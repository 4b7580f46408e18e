// The looks of the controls on the configuration pages: the colour style sheets (changed, error, bold,
// read-only), written for the control's own class as the style-sheet machinery names it, and the seam
// through which a control made of parts passes a sheet on to them. Used by the widget items and the
// composed controls (toggle switch, CAP entries).
#pragma once

#include "app/palette.h" // contrast_ratio

#include <QColor>
#include <QString>

class QPalette;
class QWidget;
struct QMetaObject;

namespace mirelo {

inline constexpr const char STYLE_CHANGED_RULE[] = "{ background-color: yellow; color: black }";
inline constexpr const char STYLE_ERROR_RULE[] = "{ background-color: red; color: black }";
inline constexpr const char STYLE_BOLD_RULE[] = "{ font-weight: bold; }";
inline constexpr const char STYLE_READONLY_RULE[] = "{ background-color: lightgrey; color: black }";

// A control made of parts (a switch with its label, a CAP entry with its part controls). QWidget's
// setStyleSheet is not virtual, so the items reach the override through this seam (apply_style_sheet).
class StyledControl {
public:
    virtual ~StyledControl() = default;
    // Applies the sheet to the control and hands it on to the parts with the class name rewritten.
    virtual void setStyleSheet(const QString& sheet) = 0;
};

// The class name as a style-sheet selector must write it: the class's own name, with a namespace's "::"
// written "--" (Qt's rule), so "QLineEdit" or "mirelo--ToggleSwitch". A rule under this selector applies
// to the control and not to its children.
QString style_class_name(const QMetaObject& meta);
QString style_class_name(const QWidget* control);

// "<class> <rule>" for the control's own class.
QString style_sheet_for(const QWidget* control, const char* rule);

// The sheet with every selector of class `from` (namespaced or bare, as in "ToggleSwitch") rewritten to
// class `to`. An empty sheet stays empty.
QString retarget_style_sheet(const QString& sheet, const QMetaObject& from, const QMetaObject& to);

// Gives a control a sheet, through its own override when it is made of parts.
void apply_style_sheet(QWidget* control, const QString& sheet);

// Whether a palette is dark: its text is lighter than its window. Colours that the light look leaves to
// the palette are then taken from it, and text on a fixed light colour is kept dark.
bool is_dark_palette(const QPalette& palette);

} // namespace mirelo
