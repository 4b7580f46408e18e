// The look chosen on the command line: "--palette dark" or "--palette light" gives the Fusion style with
// a dark or a light palette, so the windows can be checked, and used, in a dark desktop theme on any
// platform. Without the option the desktop's own style and palette stay.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

namespace mirelo {

// A dark palette in which every text role stands out from the background it is drawn on by at least the
// contrast that accessibility guidelines ask for (4.5:1), disabled text by at least 3:1.
QPalette dark_palette();

// The contrast ratio of two colours as accessibility guidelines define it, from 1 (equal luminance) to 21
// (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

// Applies the choice of the command line ("dark", "light", or empty for none) to the application.
void apply_palette_choice(QApplication& app, const QString& choice);

} // namespace mirelo
