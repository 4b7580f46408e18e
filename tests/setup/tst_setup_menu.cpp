// The Device menu: its eight entries with their texts, icons, tips and keys in menu order, then Quit, the
// request signal of each entry, and the port-change report when the setup dialog is opened.
#include "setup_rig.h"

#include "setup/menu.h"
#include "setup/setup.h"

#include <QAction>
#include <QDialog>
#include <QSignalSpy>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::test;

// Widget test of SetupMenu, each case built on fresh scratch settings and a FakePorts enumeration.
class TestSetupMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entries_in_menu_order();
    void each_entry_requests_its_operation_data();
    void each_entry_requests_its_operation();
    void opening_the_setup_reports_port_changes();
};

void TestSetupMenu::entries_in_menu_order() {
    auto settings = scratch_settings();
    FakePorts ports;
    SetupMenu menu(*settings, DEVICES, nullptr, ports.enumeration());
    QCOMPARE(menu.title(), QStringLiteral("&Device"));
    QStringList seen;
    for (QAction* action : menu.actions()) {
        // Separators are recorded as "-" so the list comparison below also pins where the groups
        // split.
        if (action->isSeparator()) {
            seen << QStringLiteral("-");
            continue;
        }
        seen << action->text();
        // Every entry has a key of its own, which the menu shows.
        QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->text()));
        QVERIFY(!action->toolTip().isEmpty());
        QVERIFY(action->isEnabled());
        // Quit keeps the key, tip and enabled checks above but is exempt from the icon and status
        // tip rules below.
        if (action == menu.get_quit()) {
            continue;
        }
        QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
        // Drawn for the menu's and the tool bar's sizes, not only scaled.
        QVERIFY(action->icon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(action->icon().availableSizes().contains(QSize(24, 24)));
        QVERIFY(!action->toolTip().isEmpty());
        QCOMPARE(action->statusTip(), action->toolTip());
        QVERIFY(!action->isCheckable());
    }
    // Thirteen items: eight request entries, Set up device, Quit and four separators, in this
    // exact order.
    QCOMPARE(seen, (QStringList{"&Read device", "&Write changes to device", "&Write all to device", "-",
                                "&Find devices", "&Set up device", "-", "&Read from file", "&Write to file",
                                "-", "&Read from old file format", "-", "&Quit"}));
    QCOMPARE(menu.get_device_setup()->toolTip(),
             QStringLiteral("Edit device settings (click to refresh serial ports)"));
    QCOMPARE(menu.get_file_read_old()->toolTip(), QStringLiteral("Read data from file version 1.0.1 or earlier"));
    QCOMPARE(menu.get_device_find()->toolTip(), QStringLiteral("Find Ethernet enabled devices"));
}

// Each row pairs an entry's text with the position of its signal spy in the spies array of the
// test below.
void TestSetupMenu::each_entry_requests_its_operation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("signal_index");
    QTest::newRow("read") << "&Read device" << 0;
    QTest::newRow("write changes") << "&Write changes to device" << 1;
    QTest::newRow("write all") << "&Write all to device" << 2;
    QTest::newRow("find") << "&Find devices" << 3;
    QTest::newRow("file read") << "&Read from file" << 4;
    QTest::newRow("file write") << "&Write to file" << 5;
    QTest::newRow("file read old") << "&Read from old file format" << 6;
    QTest::newRow("quit") << "&Quit" << 7;
}

void TestSetupMenu::each_entry_requests_its_operation() {
    QFETCH(QString, text);
    QFETCH(int, signal_index);
    auto settings = scratch_settings();
    FakePorts ports;
    SetupMenu menu(*settings, DEVICES, nullptr, ports.enumeration());
    QSignalSpy read(&menu, &SetupMenu::device_read_requested);
    QSignalSpy write_changes(&menu, &SetupMenu::device_write_changes_requested);
    QSignalSpy write_all(&menu, &SetupMenu::device_write_all_requested);
    QSignalSpy find(&menu, &SetupMenu::device_find_requested);
    QSignalSpy file_read(&menu, &SetupMenu::file_read_requested);
    QSignalSpy file_write(&menu, &SetupMenu::file_write_requested);
    QSignalSpy file_read_old(&menu, &SetupMenu::file_read_old_requested);
    QSignalSpy quit(&menu, &SetupMenu::quit_requested);
    // Array order must match the signal_index values in the data rows, e.g. "find" is 3 and so is
    // &find here.
    QSignalSpy* spies[] = {&read,      &write_changes, &write_all,     &find,
                           &file_read, &file_write,    &file_read_old, &quit};

    // The user opens the menu and picks the entry with its mnemonic-free click.
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QAction* action = nullptr;
    // Entry texts are distinct (checked by the order test), so at most one candidate matches.
    for (QAction* candidate : menu.actions()) {
        if (candidate->text() == text) {
            action = candidate;
        }
    }
    QVERIFY(action);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());

    // Exactly one signal fires, the one chosen by the row, and the others stay silent.
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(spies[i]->size(), i == signal_index ? 1 : 0);
    }
    // A signal carrying an argument must deliver an empty string for it when fired from the menu.
    if (spies[signal_index]->at(0).size() > 0) {
        QCOMPARE(spies[signal_index]->at(0).at(0).toString(), QString());
    }
    // None of the request entries opens the setup dialog; only Set up device does.
    QVERIFY(!menu.get_setup().dialog()->isVisible());
}

void TestSetupMenu::opening_the_setup_reports_port_changes() {
    auto settings = scratch_settings();
    // Starts with two ports known when the menu is built, so the first opening finds nothing new.
    FakePorts ports{{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}, {}, {}};
    SetupMenu menu(*settings, DEVICES, nullptr, ports.enumeration());
    QSignalSpy changed(&menu, &SetupMenu::device_ports_have_changed);

    menu.get_device_setup()->trigger();
    QVERIFY(menu.get_setup().dialog()->isVisible());
    QCOMPARE(changed.size(), 0);

    // Same two ports in another order: order alone is not a change, so still no signal.
    ports.standard = QStringList{QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};
    menu.get_device_setup()->trigger();
    QCOMPARE(changed.size(), 0);

    // Opened again while open: the ports are scanned again and the dialog stays open.
    ports.standard = QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyACM0")};
    // Counting enumerations proves each trigger rescans rather than reusing the earlier list.
    const int scans = ports.enumerations;
    menu.get_device_setup()->trigger();
    QCOMPARE(ports.enumerations, scans + 1);
    QVERIFY(menu.get_setup().dialog()->isVisible());
    QCOMPARE(changed.size(), 1);
    // The signal carries the removed ports first and the added ports second: ttyUSB0 went, ttyACM0
    // came.
    QCOMPARE(changed.at(0).at(0).toStringList(), QStringList{QStringLiteral("ttyUSB0")});
    QCOMPARE(changed.at(0).at(1).toStringList(), QStringList{QStringLiteral("ttyACM0")});
}

QTEST_MAIN(TestSetupMenu)
#include "tst_setup_menu.moc"
