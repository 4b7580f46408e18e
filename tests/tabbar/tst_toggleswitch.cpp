// The toggle switch: its painted geometry at the preferred size, the label's off and on texts, clicks
// anywhere on it, and colour sheets handed on to the label.
#include "tabbar/toggleswitch.h"

#include "tabbar/tabbar_style.h"
#include "tabbar_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::testing;

// QtTest runs each private slot as a test; a slot ending in _data fills a table that the slot of
// the same name reads with QFETCH, once per row.
class TestToggleSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_at_the_preferred_size_data();
    void geometry_at_the_preferred_size();
    void painted_colours_follow_the_state();
    void label_texts_data();
    void label_texts();
    void click_anywhere_toggles_data();
    void click_anywhere_toggles();
    void style_sheet_goes_to_the_label_data();
    void style_sheet_goes_to_the_label();
    void a_long_text_widens_the_switch();
    void space_toggles_and_focus_shows();
};

// The thumb centre sits one radius in from either end of the 80-pixel width: 7 when off, 80 - 7 =
// 73 when on.
void TestToggleSwitch::geometry_at_the_preferred_size_data() {
    QTest::addColumn<bool>("checked");
    QTest::addColumn<double>("thumb_x");
    QTest::newRow("off") << false << 7.0;
    QTest::newRow("on") << true << 73.0;
}

// At the preferred 80 by 20 size with no margins, the track is 73 wide and about 8.8 high, centred
// at (40, 10). handle_position is read straight after setChecked, so the handle must already be at
// 0 or 1 without any event processing.
void TestToggleSwitch::geometry_at_the_preferred_size() {
    QFETCH(bool, checked);
    QFETCH(double, thumb_x);
    ToggleSwitch toggle;
    QCOMPARE(toggle.sizeHint(), QSize(80, 20));
    toggle.resize(toggle.sizeHint());
    QCOMPARE(toggle.contentsMargins(), QMargins());
    toggle.setChecked(checked);
    QCOMPARE(toggle.handle_position(), checked ? 1 : 0);
    QCOMPARE(toggle.thumb_radius(), 7);
    const QRectF track = toggle.track_rect();
    QCOMPARE(track.width(), 73.0);
    // qFuzzyCompare is used because a computed 8.8 need not equal the double literal bit for bit.
    QVERIFY(qFuzzyCompare(track.height(), 8.8));
    QCOMPARE(track.center(), QPointF(40.0, 10.0));
    QCOMPARE(toggle.thumb_centre(), QPointF(thumb_x, 10.0));
}

// When off, the thumb at x 7 is light grey and the uncovered track end at 73 is that grey
// lightened to 110; when on, the thumb at 73 takes CHECKED_COLOR_DEFAULT and the track end at 7
// that colour lightened to 150. The point (40, 1) lies above the track, which spans about y 5.6 to
// 14.4, and above the thumb, which spans y 3 to 17.
void TestToggleSwitch::painted_colours_follow_the_state() {
    ToggleSwitch toggle;
    toggle.resize(80, 20);
    const QColor checked(ToggleSwitch::CHECKED_COLOR_DEFAULT);
    const QColor unchecked(Qt::lightGray);
    // Thumb centres and a point of the track that the thumb does not cover.
    QCOMPARE(painted_colour(&toggle, QPoint(7, 10)).rgb(), unchecked.rgb());
    QCOMPARE(painted_colour(&toggle, QPoint(73, 10)).rgb(), unchecked.lighter(110).rgb());
    toggle.setChecked(true);
    QCOMPARE(painted_colour(&toggle, QPoint(73, 10)).rgb(), checked.rgb());
    QCOMPARE(painted_colour(&toggle, QPoint(7, 10)).rgb(), checked.lighter(150).rgb());
    // Outside the track and the thumb nothing is painted by the switch.
    QCOMPARE(painted_colour(&toggle, QPoint(40, 1)).rgb(), toggle.palette().color(QPalette::Window).rgb());
}

void TestToggleSwitch::label_texts_data() {
    QTest::addColumn<bool>("with_state_texts");
    QTest::addColumn<QString>("off_label");
    QTest::addColumn<QString>("on_label");
    QTest::newRow("text only") << false << "Enable"
                               << "Enable";
    QTest::newRow("off and on texts") << true << "Off"
                                      << "On";
}

// The last two constructor arguments are the optional off and on texts. After checking, the label
// must match its new size hint, so a change of shown text resizes it. setText updates text() in
// both rows, but the label follows it only when there are no state texts.
void TestToggleSwitch::label_texts() {
    QFETCH(bool, with_state_texts);
    QFETCH(QString, off_label);
    QFETCH(QString, on_label);
    ToggleSwitch toggle(QStringLiteral("Enable"), nullptr,
                        with_state_texts ? std::optional<QString>(QStringLiteral("Off")) : std::nullopt,
                        with_state_texts ? std::optional<QString>(QStringLiteral("On")) : std::nullopt);
    QCOMPARE(toggle.label()->text(), off_label);
    toggle.resize(toggle.sizeHint());
    QCOMPARE(toggle.label()->x(), 20);
    // At y = 2 when the font leaves room for it, never cut by the switch's edges.
    if (toggle.label()->height() <= 16)
        QCOMPARE(toggle.label()->y(), 2);
    QVERIFY(toggle.rect().contains(toggle.label()->geometry()));
    QVERIFY(!toggle.label()->isHidden());
    toggle.setChecked(true);
    QCOMPARE(toggle.label()->text(), on_label);
    QCOMPARE(toggle.label()->size(), toggle.label()->sizeHint());
    toggle.setText(QStringLiteral("Active"));
    QCOMPARE(toggle.text(), QStringLiteral("Active"));
    QCOMPARE(toggle.label()->text(), with_state_texts ? on_label : QStringLiteral("Active"));
}

void TestToggleSwitch::click_anywhere_toggles_data() {
    QTest::addColumn<QPoint>("at");
    QTest::newRow("left edge") << QPoint(0, 0);
    QTest::newRow("on the label") << QPoint(25, 8);
    QTest::newRow("thumb") << QPoint(7, 10);
    QTest::newRow("right bottom corner") << QPoint(79, 19);
}

// The window is shown and exposed before the synthetic clicks are sent. Each click must emit one
// stateChanged and flip the state; x 81 lies two pixels past the last column, 79.
void TestToggleSwitch::click_anywhere_toggles() {
    QFETCH(QPoint, at);
    ToggleSwitch toggle(QStringLiteral("Enable"));
    toggle.resize(80, 20);
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QSignalSpy changed(&toggle, &QCheckBox::stateChanged);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, at);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.front().at(0).toInt(), int(Qt::Checked));
    QCOMPARE(toggle.handle_position(), 1);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, at);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(toggle.checkState(), Qt::Unchecked);
    // A click outside the switch does nothing.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(81, 10));
    QCOMPARE(changed.size(), 2);
}

// Selectors naming the switch, in the --qualified form or bare, become QLabel even with no space
// before the brace; other selectors stay, including MyToggleSwitch, where ToggleSwitch is only the
// end of a longer name.
void TestToggleSwitch::style_sheet_goes_to_the_label_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("label_sheet");
    QTest::newRow("the items' sheet") << "mirelo--ToggleSwitch { background-color: yellow; color: black }"
                                      << "QLabel { background-color: yellow; color: black }";
    QTest::newRow("bare class name") << "ToggleSwitch { background-color: yellow; color: black }"
                                     << "QLabel { background-color: yellow; color: black }";
    QTest::newRow("other selectors kept")
        << "QLineEdit { color: red } ToggleSwitch{ background-color: yellow } MyToggleSwitch { color: blue }"
        << "QLineEdit { color: red } QLabel{ background-color: yellow } MyToggleSwitch { color: blue }";
}

// The switch keeps the sheet verbatim while its label gets the rewritten copy, which paints the
// yellow background. An empty sheet must clear the label's copy as well.
void TestToggleSwitch::style_sheet_goes_to_the_label() {
    QFETCH(QString, sheet);
    QFETCH(QString, label_sheet);
    ToggleSwitch toggle(QStringLiteral("Enable"));
    toggle.resize(80, 20);
    QWidget* as_widget = &toggle; // the items reach it as a plain control
    apply_style_sheet(as_widget, sheet);
    QCOMPARE(toggle.styleSheet(), sheet);
    QCOMPARE(toggle.label()->styleSheet(), label_sheet);
    // A corner of the label, away from the glyphs.
    QCOMPARE(painted_colour(toggle.label(), QPoint(0, 0)).rgb(), QColor(Qt::yellow).rgb());
    apply_style_sheet(as_widget, QString());
    QCOMPARE(toggle.label()->styleSheet(), QString());
    QVERIFY(painted_colour(toggle.label(), QPoint(0, 0)).rgb() != QColor(Qt::yellow).rgb());
}

// thumb_centre().x() - thumb_radius() is the thumb's left edge, so more than 4 pixels must
// separate the label from the thumb on the right.
void TestToggleSwitch::a_long_text_widens_the_switch() {
    ToggleSwitch toggle(QStringLiteral("A rather long switch text"));
    QVERIFY(toggle.sizeHint().width() > 80);
    QCOMPARE(toggle.sizeHint().height(), qMax(20, toggle.label()->sizeHint().height()));
    toggle.resize(toggle.sizeHint());
    toggle.setChecked(true);
    // The text keeps clear of the thumb by a few pixels.
    QVERIFY(toggle.label()->geometry().right() + 4 < toggle.thumb_centre().x() - toggle.thumb_radius());
}

// From the keyboard: Tab reaches the switch, which then shows a ring in the palette's highlight colour at
// its edge, and Space toggles it.
void TestToggleSwitch::space_toggles_and_focus_shows() {
    // The line edit takes focus first, so that one Tab moves focus on to the switch.
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* toggle = new ToggleSwitch(QStringLiteral("Enable"), &window);
    toggle->move(0, 40);
    toggle->resize(toggle->sizeHint());
    window.resize(200, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    const QImage unfocused = toggle->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), toggle);
    const QImage focused = toggle->grab().toImage();
    const QColor ring = toggle->palette().color(QPalette::Highlight);
    // Counts pixels in rows 0, 1 and the middle row whose summed red, green and blue distance from
    // the highlight is under 60. At a width of 80 it scans 240 pixels, and the focused image needs
    // more than 40 matches.
    auto ring_pixels = [&](const QImage& image) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            for (const int y : {0, 1, image.height() / 2}) {
                const QColor pixel = image.pixelColor(x, y);
                count += qAbs(pixel.red() - ring.red()) + qAbs(pixel.green() - ring.green()) +
                                     qAbs(pixel.blue() - ring.blue()) <
                                 60
                             ? 1
                             : 0;
            }
        }
        return count;
    };
    // With no focus no pixel may match, so the ring comes only from focus; QVERIFY2 prints the
    // count if the check fails.
    QCOMPARE(ring_pixels(unfocused), 0);
    QVERIFY2(ring_pixels(focused) > toggle->width() / 2, qPrintable(QString::number(ring_pixels(focused))));

    QSignalSpy changed(toggle, &QCheckBox::stateChanged);
    QTest::keyClick(toggle, Qt::Key_Space);
    QCOMPARE(changed.size(), 1);
    QVERIFY(toggle->isChecked());
    QCOMPARE(toggle->handle_position(), 1);
}

QTEST_MAIN(TestToggleSwitch)
#include "tst_toggleswitch.moc"
