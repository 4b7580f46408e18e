// The look chosen on the command line: the dark palette keeps every text role readable on the background
// it is drawn on (contrast ratio 4.5:1, disabled text 3:1), and the choices give the Fusion style with the
// dark or the light palette, while no choice leaves the application's look alone.
#include "app/palette.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <QtTest>

using namespace mirelo;

// Each test slot that has a *_data partner is run once per row that partner adds, with the row's
// values read back through QFETCH.
class TestPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contrast_ratio_of_known_pairs_data();
    void contrast_ratio_of_known_pairs();
    void dark_palette_text_stands_out_data();
    void dark_palette_text_stands_out();
    void choices_set_style_and_palette_data();
    void choices_set_style_and_palette();
};

void TestPalette::contrast_ratio_of_known_pairs_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // Both orders of black and white give 21, so contrast_ratio must not depend on which colour is
    // passed first; equal colours give 1.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black, either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("equal colours") << QColor(Qt::yellow) << QColor(Qt::yellow) << 1.0;
    // The values accessibility checkers give for these pairs.
    QTest::newRow("grey 767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("black on yellow") << QColor(Qt::black) << QColor(Qt::yellow) << 19.56;
    QTest::newRow("white on red") << QColor(Qt::white) << QColor(Qt::red) << 4.0;
}

void TestPalette::contrast_ratio_of_known_pairs() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The 0.01 tolerance matches expected values given to two decimals, such as 4.54 and 19.56; on
    // failure the message shows the ratio actually computed.
    QVERIFY2(qAbs(contrast_ratio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrast_ratio(a, b))));
}

void TestPalette::dark_palette_text_stands_out_data() {
    // The colour group and roles travel as int and are cast back to QPalette::ColorGroup and
    // QPalette::ColorRole in the test.
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("background");
    QTest::addColumn<double>("least");
    const QPalette::ColorGroup active = QPalette::Active;
    const QPalette::ColorGroup disabled = QPalette::Disabled;
    // Active rows need at least 4.5 and disabled rows at least 3.0, the fourth column of each row.
    QTest::newRow("window text") << int(active) << int(QPalette::WindowText) << int(QPalette::Window) << 4.5;
    QTest::newRow("text on base") << int(active) << int(QPalette::Text) << int(QPalette::Base) << 4.5;
    QTest::newRow("text on alternate base")
        << int(active) << int(QPalette::Text) << int(QPalette::AlternateBase) << 4.5;
    QTest::newRow("button text") << int(active) << int(QPalette::ButtonText) << int(QPalette::Button) << 4.5;
    QTest::newRow("highlighted text")
        << int(active) << int(QPalette::HighlightedText) << int(QPalette::Highlight) << 4.5;
    QTest::newRow("tool tip") << int(active) << int(QPalette::ToolTipText) << int(QPalette::ToolTipBase)
                              << 4.5;
    QTest::newRow("link on base") << int(active) << int(QPalette::Link) << int(QPalette::Base) << 4.5;
    QTest::newRow("disabled text on base")
        << int(disabled) << int(QPalette::Text) << int(QPalette::Base) << 3.0;
    QTest::newRow("disabled window text")
        << int(disabled) << int(QPalette::WindowText) << int(QPalette::Window) << 3.0;
    QTest::newRow("disabled button text")
        << int(disabled) << int(QPalette::ButtonText) << int(QPalette::Button) << 3.0;
}

void TestPalette::dark_palette_text_stands_out() {
    QFETCH(int, group);
    QFETCH(int, text);
    QFETCH(int, background);
    QFETCH(double, least);
    // Each row takes a freshly built dark palette, so no row depends on the application palette or
    // on the rows before it.
    const QPalette palette = dark_palette();
    const QColor fore = palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(text));
    const QColor back = palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(background));
    const double ratio = contrast_ratio(fore, back);
    QVERIFY2(ratio >= least,
             qPrintable(QStringLiteral("%1 on %2: %3").arg(fore.name(), back.name()).arg(ratio)));
    // Dark: the background is the darker of the two.
    QVERIFY(back.lightnessF() < fore.lightnessF());
}

void TestPalette::choices_set_style_and_palette_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark_window");
    // The expected style names are lower case because the test compares them against the
    // lowercased objectName of the application's style.
    QTest::newRow("dark") << "dark"
                          << "fusion" << true;
    QTest::newRow("light") << "light"
                           << "fusion" << false;
}

void TestPalette::choices_set_style_and_palette() {
    QFETCH(QString, choice);
    QFETCH(QString, style);
    QFETCH(bool, dark_window);
    // No choice changes nothing, whatever was set before.
    QApplication::setStyle(QStringLiteral("Windows"));
    const QColor before = QApplication::palette().color(QPalette::Window);
    // An empty QString stands for no choice on the command line.
    apply_palette_choice(*qApp, QString());
    QCOMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("windows"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), before);

    apply_palette_choice(*qApp, choice);
    QCOMPARE(QApplication::style()->objectName().toLower(), style);
    const QPalette now = QApplication::palette();
    // A Window colour with lightness under 0.5 counts as dark; the row's dark_window flag says
    // which result the choice must give.
    QCOMPARE(now.color(QPalette::Window).lightnessF() < 0.5, dark_window);
    QVERIFY(contrast_ratio(now.color(QPalette::WindowText), now.color(QPalette::Window)) >= 4.5);
    // A widget made now takes it.
    QWidget widget;
    QCOMPARE(widget.palette().color(QPalette::Window), now.color(QPalette::Window));
}

// QTEST_MAIN creates a QApplication, which setStyle and the QWidget in the last test need.
QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
