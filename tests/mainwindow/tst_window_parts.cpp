// The main window's furniture: the status bar items, the help browser and About text, and the log window
// fed from reader threads.
#include "help/helpform.h"
#include "help/helpmenu.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "statusbar.h"
#include "support/test_support.h"
#include "utils/log_window.h"
#include "device/link_log.h"

#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThread>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace mirelo;
using namespace mirelo::test;

namespace {

std::unique_ptr<Settings> scratch_settings() {
    static int counter = 0;
    const QString path = scratch_dir() + QStringLiteral("/parts-%1.ini").arg(++counter);
    // The file is removed first, so values left in it by an earlier run of the suite cannot leak
    // into the defaults these tests expect; each call numbers its own file (parts-1.ini,
    // parts-2.ini, ...), so two tests never share one.
    QFile::remove(path);
    return std::make_unique<Settings>(nullptr, application_init_settings(), false, SettingsStore::file(path));
}

// Gives the five item texts in a fixed order, so one QStringList comparison checks every item at
// once.
QStringList item_texts(const StatusBar& bar) {
    return {bar.deviceName->text(), bar.deviceInterface->text(), bar.deviceHost->text(), bar.devicePort->text(),
            bar.deviceBaud->text()};
}

// Feeds a link log from its own thread, as a serial reader thread does.
class Feeder : public QThread {
public:
    // The log is not owned: it must outlive the thread, which is why the test waits on every
    // feeder before its window goes out of scope.
    Feeder(LinkLog* log, QString prefix, int count) : log_(log), prefix_(std::move(prefix)), count_(count) {}

protected:
    void run() override {
        for (int i = 0; i < count_; ++i) {
            // The doubled backslash puts a literal backslash and r into the line, so prefix "b"
            // and i = 17 give RX 'b 17\r', which is three characters of tail that the order check
            // strips later.
            log_->append(QStringLiteral("RX '%1 %2\\r'").arg(prefix_).arg(i));
        }
    }

private:
    LinkLog* log_;
    QString prefix_;
    int count_;
};

} // namespace

class TestWindowParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void status_bar_shows_the_next_sessions_settings();
    void status_items_shorten_in_a_narrow_window();
    void message_shown_before_the_window_leaves_the_items_clear_data();
    void message_shown_before_the_window_leaves_the_items_clear();
    void help_browser_follows_links_back_and_home();
    void about_text_names_version_purpose_and_build();
    void log_window_keeps_each_threads_order();
    void log_window_caps_its_lines_and_clears();
    void log_window_shows_a_fixed_width_font();
};

void TestWindowParts::status_bar_shows_the_next_sessions_settings() {
    auto settings = scratch_settings();
    StatusBar bar(*settings);
    // A fresh settings file gives these defaults straight from the application's initial settings.
    QCOMPARE(item_texts(bar), (QStringList{"name: None", "interface: Serial", "host: 192.168.0.7:8234",
                                           "port: None", "baud: 9600,8,N,1"}));
    QVERIFY(!bar.isSizeGripEnabled());
    QCOMPARE(bar.deviceBaud->frameStyle(), int(QFrame::StyledPanel | QFrame::Sunken));

    settings->set_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
    settings->set_setting(QString::fromLatin1(DEVICE_BAUD_KEY), QStringLiteral("115200,8,E,1"));
    settings->set_setting(QString::fromLatin1(DEVICE_NAME_KEY), QStringLiteral("Quarlen 4471 Transmitter"));
    // Changing the settings alone leaves the labels as they were; only update_statusbar reads them
    // again.
    QCOMPARE(bar.deviceBaud->text(), QStringLiteral("baud: 9600,8,N,1")); // until told to refresh
    bar.update_statusbar();
    QCOMPARE(item_texts(bar), (QStringList{"name: Quarlen 4471 Transmitter", "interface: Ethernet",
                                           "host: 192.168.0.7:8234", "port: None", "baud: 115200,8,E,1"}));

    bar.showMessage(QStringLiteral("Reading tab Identity"));
    QCOMPARE(bar.currentMessage(), QStringLiteral("Reading tab Identity"));
    bar.clearMessage();
    QCOMPARE(bar.currentMessage(), QString());
}

void TestWindowParts::status_items_shorten_in_a_narrow_window() {
    auto settings = scratch_settings();
    settings->set_setting(QString::fromLatin1(DEVICE_NAME_KEY), QStringLiteral("Quarlen 4471 Transmitter"));
    StatusBar bar(*settings);
    auto* name = qobject_cast<StatusItem*>(bar.deviceName);
    QVERIFY(name);
    // The bar starts wide, so the long name has room to be shown whole before the narrow case is
    // tried.
    bar.resize(2000, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // QTRY polls because the layout settles only after the bar is shown and events run.
    QTRY_VERIFY(name->width() >= name->sizeHint().width());
    QVERIFY(!name->is_elided());

    // Five items with their whole texts need far more than 400 pixels; shortened, they fit.
    QVERIFY(bar.minimumSizeHint().width() <= 400);
    // At 400 pixels the name no longer fits, so it must be shortened rather than pushing the baud
    // item past the bar's right edge.
    bar.resize(400, bar.height());
    QTRY_VERIFY(name->is_elided());
    QVERIFY(bar.deviceBaud->geometry().right() <= bar.width());
    // Shortening changes only what is drawn; text() still holds the whole string, and the tooltip
    // must show that string.
    QCOMPARE(name->text(), QStringLiteral("name: Quarlen 4471 Transmitter"));
    name->grab();
    // The tooltip is asked for at a point inside the label, as a hovering mouse would ask for it.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), name->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(name, &help);
    QTRY_COMPARE(QToolTip::text(), name->text());
}

void TestWindowParts::message_shown_before_the_window_leaves_the_items_clear_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide window") << 1600;
    // As the smallest main window is at double scale: the items shortened to a few characters.
    QTest::newRow("narrow window") << 600;
}

void TestWindowParts::message_shown_before_the_window_leaves_the_items_clear() {
    // The start's "Ready" is set while the window is being built: the items are up with it.
    QFETCH(int, width);
    auto settings = scratch_settings();
    settings->set_setting(QString::fromLatin1(DEVICE_NAME_KEY), QStringLiteral("Quarlen 4471 Transmitter"));
    QMainWindow window;
    auto* bar = new StatusBar(*settings);
    window.setStatusBar(bar);
    window.resize(width, 300);
    const QString ready = QStringLiteral("Ready");
    // The 20-second timeout keeps the message up for the whole test, so it cannot clear itself
    // before the checks run.
    bar->showMessage(ready, 20000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->currentMessage(), ready);
    // QStatusBar draws a message from 6 pixels in.
    const int message_end = 6 + bar->fontMetrics().horizontalAdvance(ready);
    const QList<QLabel*> items = {bar->deviceName, bar->deviceInterface, bar->deviceHost, bar->devicePort,
                                  bar->deviceBaud};
    // This waits until the layout has placed the last item inside the bar; any earlier, the
    // geometries below are not final.
    QTRY_VERIFY(bar->deviceBaud->geometry().right() <= bar->width());
    // Only visible items are checked, because the bar may hide items when there is no room, and a
    // hidden item cannot overlap the message.
    for (QLabel* item : items) {
        if (item->isVisible()) {
            QVERIFY2(item->geometry().left() > message_end,
                     qPrintable(item->text() + QStringLiteral(" at %1").arg(item->geometry().left())));
        }
    }
    // Once the message goes, the items have the room again.
    const int name_width = bar->deviceName->width();
    // Clearing the message must let the items take back the room the message held.
    bar->clearMessage();
    QTRY_VERIFY(bar->deviceName->isVisible());
    // Only a shortened name can grow; a name already shown whole keeps its width, so no growth is
    // awaited then.
    if (qobject_cast<StatusItem*>(bar->deviceName)->is_elided()) {
        QTRY_VERIFY(bar->deviceName->width() > name_width);
    }
}

void TestWindowParts::help_browser_follows_links_back_and_home() {
    auto* form = new HelpForm(QStringLiteral("index.html"));
    // The form has no parent and the test never deletes it; the guarded pointer turns null only if
    // closing it deletes it, which is checked at the end.
    QPointer<HelpForm> alive(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), QStringLiteral("Quarlen Configuration Tool: Help"));
    // 440 x 600 where the screen has room; the offscreen screen (800 x 600) keeps 540 pixels of its height
    // for a window, the rest for the frame and title bar.
    QCOMPARE(form->size(), QSize(440, 540));
    QCOMPARE(form->page_label()->text(), QStringLiteral("Quarlen Configuration Tool"));
    QVERIFY(form->browser()->toPlainText().contains(QStringLiteral("What the colours mean")));

    // Back on the first page does nothing, and looks so.
    QVERIFY(!form->back_action()->isEnabled());
    // Triggering a disabled QAction does nothing, so the page must stay on index.html.
    form->back_action()->trigger();
    QCOMPARE(form->browser()->source().fileName(), QStringLiteral("index.html"));

    // The user tabs to the first link and follows it with Enter.
    form->browser()->setFocus();
    // In a read-only QTextBrowser, Tab moves the focus to the first link and Return follows it.
    QTest::keyClick(form->browser(), Qt::Key_Tab);
    QTest::keyClick(form->browser(), Qt::Key_Return);
    QTRY_COMPARE(form->browser()->source().fileName(), QStringLiteral("devicemenu.html"));
    QCOMPARE(form->page_label()->text(), QStringLiteral("The Device menu"));
    QVERIFY(form->back_action()->isEnabled());
    // The menu's icons are found among the resources.
    const QVariant icon = form->browser()->document()->resource(QTextDocument::ImageResource,
                                                                QUrl(QStringLiteral("qrc:/device_read.png")));
    QVERIFY(icon.isValid());

    // Setting the source directly still records each page in the browser's history, which the Back
    // check after Home relies on.
    form->browser()->setSource(QUrl(QStringLiteral("licensemenu.html")));
    QCOMPARE(form->page_label()->text(), QStringLiteral("Licences and credits"));
    form->browser()->setSource(QUrl(QStringLiteral("lgplv3.html")));
    QVERIFY(form->browser()->toPlainText().contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
    QVERIFY(form->browser()->toPlainText().contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));

    QTest::keyClick(form, Qt::Key_Home);
    QTRY_COMPARE(form->browser()->source().fileName(), QStringLiteral("index.html"));
    QCOMPARE(form->page_label()->text(), QStringLiteral("Quarlen Configuration Tool"));
    // Back after Home returns to the page that was shown before Home, not to an earlier page.
    form->back_action()->trigger();
    QCOMPARE(form->browser()->source().fileName(), QStringLiteral("lgplv3.html"));

    // Closing deletes the window.
    form->close();
    QTRY_VERIFY(alive.isNull());
}

void TestWindowParts::about_text_names_version_purpose_and_build() {
    const QString about = HelpMenu::about_text();
    QVERIFY(about.startsWith(QStringLiteral("<b>Quarlen Configuration Tool</b> version 1.0.7")));
    QVERIFY(about.contains(QStringLiteral(
        "This tool is intended to read, edit and program<br>the configuration of selected devices.")));
    QVERIFY(about.contains(QStringLiteral("<hr>hash ")));
    QVERIFY(about.contains(QStringLiteral("<a href=")));
    HelpMenu menu;
    QCOMPARE(menu.title(), QStringLiteral("&Help"));
    // Exactly two actions: About first, then Help, the only one that carries an icon.
    QCOMPARE(menu.actions().size(), 2);
    QCOMPARE(menu.actions().at(0)->text(), QStringLiteral("&About mirelo"));
    QCOMPARE(menu.actions().at(1)->text(), QStringLiteral("&Help"));
    QVERIFY(!menu.actions().at(1)->icon().isNull());
}

void TestWindowParts::log_window_keeps_each_threads_order() {
    LogWindow window;
    window.show();
    // 800 x 400 where the screen has room; the offscreen screen (800 x 600) keeps 740 pixels of its width
    // for a window, the rest for the frame.
    QCOMPARE(window.size(), QSize(740, 400));
    QVERIFY(window.text_area()->isReadOnly());
    // Three threads of 3000 lines plus 100 from the GUI thread make 9100 lines, well under the
    // 20000-line cap, so no line is dropped and every count below is exact.
    constexpr int per_thread = 3000;
    std::vector<std::unique_ptr<Feeder>> feeders;
    for (const char* prefix : {"a", "b", "c"}) {
        feeders.push_back(std::make_unique<Feeder>(window.link_log(), QString::fromLatin1(prefix), per_thread));
    }
    // Every feeder is built before any starts, so the three threads run at the same time as each
    // other and as the GUI loop below.
    for (auto& feeder : feeders) {
        feeder->start();
    }
    // The GUI thread writes too, as a link does when it sends.
    for (int i = 0; i < 100; ++i) {
        window.link_log()->append(QStringLiteral("TX 'gui %1\\r'").arg(i));
    }
    for (auto& feeder : feeders) {
        // Each wait is bounded at 30 seconds, so a stuck thread fails the test instead of hanging
        // it.
        QVERIFY(feeder->wait(30000));
    }
    // QTRY keeps the event loop turning until every line has reached the text area.
    QTRY_COMPARE(window.text_area()->blockCount(), 3 * per_thread + 100);

    // next maps a prefix to the index expected next; a missing prefix starts at 0 through the
    // map's default value. Lines from different threads may interleave freely, but each prefix
    // must count up 0, 1, 2 with no gaps.
    std::map<QString, int> next;
    for (QTextBlock block = window.text_area()->document()->begin(); block.isValid(); block = block.next()) {
        // mid(4) drops RX ' and chopped(3) drops \r' (backslash, r, quote), so RX 'b 17\r' gives
        // "b 17", which splits into b and 17.
        const QStringList parts = block.text().mid(4).chopped(3).split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(1).toInt(), next[parts.at(0)]);
        ++next[parts.at(0)];
    }
    QCOMPARE(next[QStringLiteral("gui")], 100);
    QCOMPARE(next[QStringLiteral("a")], per_thread);
}

void TestWindowParts::log_window_caps_its_lines_and_clears() {
    LogWindow window;
    window.show();
    const int lines = 20000 + 500;
    for (int i = 0; i < lines; ++i) {
        window.appendPlainText(QStringLiteral("TX 'line %1'").arg(i));
    }
    // Polling for the last line ensures every append has landed before the count and the first
    // line are checked.
    QTRY_COMPARE(window.text_area()->document()->lastBlock().text(), QStringLiteral("TX 'line %1'").arg(lines - 1));
    QCOMPARE(window.text_area()->blockCount(), 20000);
    QCOMPARE(window.text_area()->document()->firstBlock().text(), QStringLiteral("TX 'line 500'"));

    QTest::mouseClick(window.clear_button(), Qt::LeftButton);
    QCOMPARE(window.text_area()->toPlainText(), QString());
    // Clearing leaves the button usable, and a line appended afterwards becomes the whole text.
    QVERIFY(window.clear_button()->isEnabled());
    window.appendPlainText(QStringLiteral("RX 'after'"));
    QTRY_COMPARE(window.text_area()->toPlainText(), QStringLiteral("RX 'after'"));
}

void TestWindowParts::log_window_shows_a_fixed_width_font() {
    // The style sheet names a font that a Linux system rarely has; what is shown has fixed width all the same.
    LogWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The style sheet asks for the font by name and size; the checks below go by what the font
    // actually measures, not by its name.
    QCOMPARE(window.text_area()->styleSheet(),
             QStringLiteral("QPlainTextEdit { font-family: Lucida Console; font-size: 10pt; }"));
    const QFont font = window.text_area()->font();
    const QFontMetrics metrics(font);
    // In a proportional font, four i's are far narrower than four W's; equal widths show that a
    // fixed-width face was used. The family that was used is printed if they differ.
    QVERIFY2(metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("WWWW")),
             qPrintable(QFontInfo(font).family()));
    // Whatever family was substituted, the 10-point size from the style sheet must survive.
    QCOMPARE(QFontInfo(font).pointSize(), 10);
}

QTEST_MAIN(TestWindowParts)
#include "tst_window_parts.moc"
