// The setup dialog: what each row shows and stores, the enable rule, the port scans at each showing, and
// the stored values of other forms than the rows expect. Edits are real clicks and key presses.
#include "setup_rig.h"

#include "settings/settings_keys.h"
#include "setup/setup.h"
#include "setup/setup_devicebaud.h"
#include "setup/setup_devicehost.h"
#include "setup/setup_deviceinterface.h"
#include "setup/setup_devicelocal.h"
#include "setup/setup_devicemode.h"
#include "setup/setup_devicename.h"
#include "setup/setup_devicereset.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

// Registers SettingValue with the meta-type system so it can serve as a QTest data column and be
// read back with QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(mirelo::SettingValue)

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Returns the first button of the group whose text matches exactly, or nullptr when none does, so
// a misspelt choice text in a test gives a null target to the click that follows.
QAbstractButton* button_with_text(QButtonGroup* group, const QString& text) {
    for (QAbstractButton* button : group->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Collects the button texts in the order buttons() returns them, so tests can compare the shown
// port list, order included, with the fake port list.
QStringList button_texts(QButtonGroup* group) {
    QStringList texts;
    for (QAbstractButton* button : group->buttons()) {
        texts << button->text();
    }
    return texts;
}

// Types into the edit and ends the edit with Return, as a user finishing a field does.
void type_and_finish(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The widgets a row's layout holds, at any depth, in layout order.
QList<QWidget*> widgets_of(QLayout* layout) {
    QList<QWidget*> widgets;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget()) {
            widgets << item->widget();
        } else if (item->layout()) {
            widgets << widgets_of(item->layout());
        }
    }
    return widgets;
}

// The ten rows in reading order; the tab-order test relies on these indexes, with 0 the name row,
// 4 the interface, 5 to 7 the host, local and mode rows, 8 the port row and 9 the baud row.
QList<SetupRowLayout*> rows_of(const Setup& setup) {
    return {setup.name_row(),
            setup.reset_before_read_row(),
            setup.reset_after_write_row(),
            setup.check_sn_row(),
            setup.interface_row(),
            setup.host_row(),
            setup.local_row(),
            setup.mode_row(),
            setup.port_row(),
            setup.baud_row()};
}

// A value without a text form, such as an absent one, reads as "<no text>", so a comparison fails
// with a readable value instead of an empty optional.
QString stored_text(const Settings& settings, const char* key_name) {
    return settings.get_setting(key(key_name)).text().value_or(QStringLiteral("<no text>"));
}

} // namespace

// Each private slot is one test; a slot ending in _data fills the table of rows that the slot of
// the same name without the suffix runs once per row.
class TestSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void first_start_stores_first_name_and_first_port();
    void stored_choices_are_shown_and_kept();
    void enable_rule_follows_the_interface();
    void radio_rows_store_enum_members_data();
    void radio_rows_store_enum_members();
    void baud_fields_are_stored_as_typed_data();
    void baud_fields_are_stored_as_typed();
    void host_edits_accept_only_their_forms();
    void host_row_stores_only_with_both_texts();
    void stored_value_of_another_form_shows_what_splits_data();
    void stored_value_of_another_form_shows_what_splits();
    void lost_port_is_reported_and_the_first_remaining_stored();
    void port_list_in_other_order_reports_nothing();
    void virtual_port_choice_changes_the_list_at_the_next_showing();
    void no_ports_and_failing_enumeration_are_told_on_the_label();
    void closing_only_hides();
    void every_input_is_named_after_its_row();
    void tab_order_follows_the_rows_also_after_a_rescan();
};

// With fresh settings, constructing the Setup alone scans the ports and stores the first device
// name and the first port; showing is not needed, and the dialog stays hidden.
void TestSetup::first_start_stores_first_name_and_first_port() {
    auto settings = scratch_settings();
    // The three fields are the standard ports, the extra virtual ones and the failure reason;
    // empty means no virtual ports and no failure.
    FakePorts ports{{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());

    QCOMPARE(stored_text(*settings, DEVICE_NAME_KEY), DEVICES.first());
    QCOMPARE(stored_text(*settings, DEVICE_PORT_KEY), QStringLiteral("ttyS0"));
    QCOMPARE(setup.port_row()->buttons()->checkedButton()->text(), QStringLiteral("ttyS0"));
    QCOMPARE(setup.name_row()->combo()->currentText(), DEVICES.first());
    QVERIFY(!setup.dialog()->isVisible());
}

// Values set before construction are shown as stored; the host, baud and reset values checked
// below are not set here and come from the initial settings table that scratch_settings uses.
void TestSetup::stored_choices_are_shown_and_kept() {
    auto settings = scratch_settings();
    settings->set_setting(key(DEVICE_NAME_KEY), DEVICES.last());
    settings->set_setting(key(DEVICE_PORT_KEY), QStringLiteral("ttyUSB0"));
    FakePorts ports{{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());

    QCOMPARE(setup.name_row()->combo()->currentText(), DEVICES.last());
    QCOMPARE(setup.port_row()->buttons()->checkedButton()->text(), QStringLiteral("ttyUSB0"));
    QCOMPARE(stored_text(*settings, DEVICE_NAME_KEY), DEVICES.last());
    // The stored host value is split at its colon into the host edit and the port edit.
    QCOMPARE(setup.host_row()->host_edit()->text(), QStringLiteral("192.168.0.7"));
    QCOMPARE(setup.host_row()->port_edit()->text(), QStringLiteral("8234"));
    QCOMPARE(setup.baud_row()->rate_edit()->text(), QStringLiteral("9600"));
    QCOMPARE(setup.baud_row()->parity_edit()->text(), QStringLiteral("N"));
    // Absent: neither choice of the serial-number check is checked.
    QVERIFY(setup.check_sn_row()->buttons()->checkedButton() == nullptr);
    QCOMPARE(setup.reset_after_write_row()->buttons()->checkedButton()->text(), QStringLiteral("Yes"));

    // Choosing another name in the combo box stores it and tells so.
    QSignalSpy updated(&setup, &Setup::settings_updated);
    QSignalSpy named(&setup, &Setup::deviceName_updated);
    // A programmatic index change is enough to store and announce, so the row reacts to the combo
    // box's index change and not only to a user's choice.
    setup.name_row()->combo()->setCurrentIndex(0);
    QCOMPARE(stored_text(*settings, DEVICE_NAME_KEY), DEVICES.first());
    // Exactly one settings_updated for one change, carrying the key; deviceName_updated carries
    // the new name itself.
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), key(DEVICE_NAME_KEY));
    QCOMPARE(named.at(0).at(0).toString(), DEVICES.first());
}

// Under the serial interface the serial rows are usable and the Ethernet rows are not; clicking
// the other interface swaps them, and ports added by a later scan follow the current rule.
void TestSetup::enable_rule_follows_the_interface() {
    auto settings = scratch_settings();
    FakePorts ports{{QStringLiteral("ttyS0")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    // Showing is what runs the port scan and applies the enable rule to the widgets.
    setup.show();

    // Each lambda samples one input of every row it covers; serial_enabled covers the port
    // buttons, the virtual-port box and the baud rate.
    auto serial_enabled = [&] {
        return setup.port_row()->buttons()->buttons().first()->isEnabled() &&
               setup.port_row()->virtual_ports_box()->isEnabled() && setup.baud_row()->rate_edit()->isEnabled();
    };
    auto ethernet_enabled = [&] {
        return setup.host_row()->host_edit()->isEnabled() && setup.local_row()->port_edit()->isEnabled() &&
               setup.mode_row()->buttons()->buttons().first()->isEnabled();
    };
    QVERIFY(serial_enabled());
    QVERIFY(!setup.host_row()->host_edit()->isEnabled());
    QVERIFY(!setup.local_row()->host_edit()->isEnabled());
    QVERIFY(!setup.mode_row()->buttons()->buttons().last()->isEnabled());

    QSignalSpy interface(&setup, &Setup::deviceInterface_updated);
    // The interface signal carries the enum member name, while the setting holds the enum value
    // itself.
    QTest::mouseClick(button_with_text(setup.interface_row()->buttons(), QStringLiteral("Ethernet")),
                      Qt::LeftButton);
    QCOMPARE(interface.size(), 1);
    QCOMPARE(interface.at(0).at(0).toString(), QStringLiteral("ETHERNET"));
    QVERIFY(ethernet_enabled());
    QVERIFY(!setup.port_row()->buttons()->buttons().first()->isEnabled());
    QVERIFY(!setup.port_row()->virtual_ports_box()->isEnabled());
    QVERIFY(!setup.baud_row()->stop_edit()->isEnabled());
    QCOMPARE(settings->get_setting(key(DEVICE_INTERFACE_KEY)), SettingValue(DeviceInterface::ETHERNET));
    // The rows that are always there stay usable.
    QVERIFY(setup.name_row()->combo()->isEnabled());
    QVERIFY(setup.check_sn_row()->buttons()->buttons().first()->isEnabled());

    // A port appearing while the serial rows are disabled comes disabled too.
    ports.standard << QStringLiteral("ttyUSB0");
    setup.show();
    QCOMPARE(setup.port_row()->buttons()->buttons().size(), 2);
    // The new button is created while the interface is Ethernet, so it must get the disabled state
    // at creation rather than only when the interface changes.
    QVERIFY(!setup.port_row()->buttons()->buttons().last()->isEnabled());

    QTest::mouseClick(button_with_text(setup.interface_row()->buttons(), QStringLiteral("Serial")),
                      Qt::LeftButton);
    QVERIFY(serial_enabled());
    QVERIFY(setup.port_row()->buttons()->buttons().last()->isEnabled());
    // The lambda joins its checks with &&, so this passes as soon as any one sampled Ethernet
    // input is disabled.
    QVERIFY(!ethernet_enabled());
}

// Columns: which of the four radio rows in the test's array, the button text to click, the setting
// key, the value expected to be stored, and the enum member name the row's own updated signal
// carries.
void TestSetup::radio_rows_store_enum_members_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key_name");
    QTest::addColumn<SettingValue>("stored");
    QTest::addColumn<QString>("payload");
    QTest::newRow("reset before read") << 0 << "Yes" << key(DEVICE_RESET_BEFORE_READ_KEY)
                                       << SettingValue(DeviceReset::YES) << "YES";
    QTest::newRow("reset after write") << 1 << "No" << key(DEVICE_RESET_AFTER_WRITE_KEY)
                                       << SettingValue(DeviceReset::NO) << "NO";
    QTest::newRow("check serial number") << 2 << "Yes" << key(DEVICE_CHECK_SN_BEFORE_WRITE_KEY)
                                         << SettingValue(DeviceYesNo::YES) << "YES";
    // The mode row is usable only under Ethernet, which the test body sets before construction.
    QTest::newRow("remote mode") << 3 << "UDP Client" << key(DEVICE_MODE_KEY)
                                 << SettingValue(DeviceIpMode::UDPCLIENT) << "UDPCLIENT";
}

void TestSetup::radio_rows_store_enum_members() {
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(QString, key_name);
    QFETCH(SettingValue, stored);
    QFETCH(QString, payload);
    auto settings = scratch_settings();
    // Ethernet makes the mode row usable; a click on a disabled button has no effect, so the mode
    // case would store nothing under the serial interface.
    settings->set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
    FakePorts ports;
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    // The array order is the order the data table's row column counts in.
    RadioRowLayout* rows[] = {setup.reset_before_read_row(), setup.reset_after_write_row(), setup.check_sn_row(),
                              setup.mode_row()};
    // Spies on the row's own updated signal, separate from the Setup's settings_updated, to see
    // the payload the row hands on.
    QSignalSpy row_signal(rows[row], &SetupRowLayout::updated);
    QSignalSpy updated(&setup, &Setup::settings_updated);

    QTest::mouseClick(button_with_text(rows[row]->buttons(), button), Qt::LeftButton);
    QCOMPARE(settings->get_setting(key_name), stored);
    QCOMPARE(row_signal.size(), 1);
    QCOMPARE(row_signal.at(0).at(0).toString(), payload);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), key_name);

    // The same choice again is no change: nothing stored, nothing announced.
    QTest::mouseClick(button_with_text(rows[row]->buttons(), button), Qt::LeftButton);
    QCOMPARE(updated.size(), 1);
}

// Field indexes run rate 0, data bits 1, parity 2, stop bits 3; then_finished is the field whose
// Return follows, and stored is the four texts joined with commas as the row saves them.
void TestSetup::baud_fields_are_stored_as_typed_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("then_finished");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    // A field its validator does not accept yet is not stored when left, but is taken as typed when
    // another field of the row finishes.
    QTest::newRow("short rate, parity finishes") << 0 << "960" << 2 << "960" << "960,8,N,1";
    // Lower-case parity is shown as typed but stored upper-cased, "e" becoming E.
    QTest::newRow("lower-case parity") << 2 << "e" << 2 << "e" << "9600,8,E,1";
    QTest::newRow("empty stop bits, rate finishes") << 3 << "" << 0 << "" << "9600,8,N,";
    QTest::newRow("rate of six digits") << 0 << "115200" << 0 << "115200" << "115200,8,N,1";
    // The rate edit takes at most six characters, so the seventh digit typed is dropped and 115200
    // is stored.
    QTest::newRow("rate of seven digits keeps six") << 0 << "1152000" << 0 << "115200" << "115200,8,N,1";
    // A refused keystroke leaves the field empty after the clear, and the empty field is stored as
    // an empty part between commas.
    QTest::newRow("data bits 9 rejected") << 1 << "9" << 0 << "" << "9600,,N,1";
    QTest::newRow("parity X rejected") << 2 << "X" << 1 << "" << "9600,8,,1";
}

// Types one field, checks what it shows, then finishes a field of the row and checks the combined
// stored text and the last baud signal.
void TestSetup::baud_fields_are_stored_as_typed() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(int, then_finished);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    auto settings = scratch_settings();
    FakePorts ports;
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    DeviceBaudLayout* baud = setup.baud_row();
    QLineEdit* edits[] = {baud->rate_edit(), baud->bits_edit(), baud->parity_edit(), baud->stop_edit()};
    QSignalSpy row_signal(&setup, &Setup::deviceBaud_updated);

    type_and_finish(edits[field], typed);
    QCOMPARE(edits[field]->text(), shown);
    // Only when the typed text is not yet acceptable is the first Return a no-op, so the default
    // value must still be stored.
    if (!edits[field]->hasAcceptableInput()) {
        QCOMPARE(stored_text(*settings, DEVICE_BAUD_KEY), QStringLiteral("9600,8,N,1"));
    }
    // When then_finished equals field, this is a second Return on the same edit.
    QTest::keyClick(edits[then_finished], Qt::Key_Return);
    QCOMPARE(stored_text(*settings, DEVICE_BAUD_KEY), stored);
    // last() is used because an acceptable first Return has already sent one baud signal before
    // this one.
    QCOMPARE(row_signal.last().at(0).toString(), stored);
}

// The host edit refuses upper-case letters keystroke by keystroke; the port edit takes up to five
// digits and refuses a sixth digit and any letter.
void TestSetup::host_edits_accept_only_their_forms() {
    auto settings = scratch_settings();
    settings->set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
    FakePorts ports;
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    QLineEdit* host = setup.host_row()->host_edit();
    QLineEdit* port = setup.host_row()->port_edit();

    host->clear();
    QTest::keyClicks(host, QStringLiteral("Gateway-A.example"));
    QCOMPARE(host->text(), QStringLiteral("ateway-.example"));
    port->clear();
    QTest::keyClicks(port, QStringLiteral("99999"));
    QCOMPARE(port->text(), QStringLiteral("99999"));
    QTest::keyClicks(port, QStringLiteral("9x"));
    QCOMPARE(port->text(), QStringLiteral("99999"));

    QSignalSpy host_signal(&setup, &Setup::deviceHost_updated);
    // Return on the port edit stores the host and port texts joined with a colon, even though only
    // the port edit was finished.
    QTest::keyClick(port, Qt::Key_Return);
    QCOMPARE(stored_text(*settings, DEVICE_HOST_KEY), QStringLiteral("ateway-.example:99999"));
    QCOMPARE(host_signal.size(), 1);
    // The local row stores under its own key.
    type_and_finish(setup.local_row()->host_edit(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored_text(*settings, DEVICE_LOCAL_KEY), QStringLiteral("127.0.0.1:8235"));
}

// Finishing either edit of the host row stores only when the host text is acceptable and the port
// text is not empty; the stored value is then both texts joined with a colon.
void TestSetup::host_row_stores_only_with_both_texts() {
    auto settings = scratch_settings();
    settings->set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
    FakePorts ports;
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    QSignalSpy updated(&setup, &Setup::settings_updated);

    // A host of three characters is not acceptable yet: finishing it stores nothing.
    type_and_finish(setup.host_row()->host_edit(), QStringLiteral("abc"));
    QCOMPARE(updated.size(), 0);
    // An emptied port: the host finishing stores nothing either.
    setup.host_row()->port_edit()->clear();
    type_and_finish(setup.host_row()->host_edit(), QStringLiteral("abcd"));
    QCOMPARE(updated.size(), 0);
    QCOMPARE(stored_text(*settings, DEVICE_HOST_KEY), QStringLiteral("192.168.0.7:8234"));
    // Once the port is filled, its finish stores the host typed earlier, whose own finish stored
    // nothing, joined with "0".
    type_and_finish(setup.host_row()->port_edit(), QStringLiteral("0"));
    QCOMPARE(stored_text(*settings, DEVICE_HOST_KEY), QStringLiteral("abcd:0"));
}

// The rows split stored text at colons and commas and fill their edits with the parts: missing
// parts leave edits empty, extra parts are ignored.
void TestSetup::stored_value_of_another_form_shows_what_splits_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QStringList>("host_shown");
    QTest::addColumn<QStringList>("baud_shown");
    QTest::newRow("no port, three baud fields")
        << "gateway" << "9600,8,N" << QStringList{"gateway", ""} << QStringList{"9600", "8", "N", ""};
    // "a.b:1:2" shows a.b and 1; the fifth baud part, 7, is dropped.
    QTest::newRow("extra fields") << "a.b:1:2" << "9600,8,N,1,7" << QStringList{"a.b", "1"}
                                  << QStringList{"9600", "8", "N", "1"};
    QTest::newRow("empty texts") << "" << "" << QStringList{"", ""} << QStringList{"", "", "", ""};
}

void TestSetup::stored_value_of_another_form_shows_what_splits() {
    QFETCH(QString, host);
    QFETCH(QString, baud);
    QFETCH(QStringList, host_shown);
    QFETCH(QStringList, baud_shown);
    auto settings = scratch_settings();
    // These raw strings bypass the rows, so they need not have the form the rows write.
    settings->set_setting(key(DEVICE_HOST_KEY), host);
    settings->set_setting(key(DEVICE_BAUD_KEY), baud);
    FakePorts ports;
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();

    QCOMPARE((QStringList{setup.host_row()->host_edit()->text(), setup.host_row()->port_edit()->text()}),
             host_shown);
    DeviceBaudLayout* b = setup.baud_row();
    QCOMPARE((QStringList{b->rate_edit()->text(), b->bits_edit()->text(), b->parity_edit()->text(),
                          b->stop_edit()->text()}),
             baud_shown);
    // Nothing is stored until the user edits.
    QCOMPARE(stored_text(*settings, DEVICE_HOST_KEY), host);
    QCOMPARE(stored_text(*settings, DEVICE_BAUD_KEY), baud);
}

// A scan compares the new port list with the previous one; if the stored port is gone, the first
// remaining port is checked and stored.
void TestSetup::lost_port_is_reported_and_the_first_remaining_stored() {
    auto settings = scratch_settings();
    FakePorts ports{{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    // get_port_changes gives the ports lost and the ports that appeared since the previous scan;
    // construction already scanned the same list, so both are empty.
    QCOMPARE(setup.get_port_changes(), std::make_pair(QStringList(), QStringList()));

    QSignalSpy port_signal(&setup, &Setup::devicePort_updated);
    QTest::mouseClick(button_with_text(setup.port_row()->buttons(), QStringLiteral("ttyUSB0")), Qt::LeftButton);
    QCOMPARE(stored_text(*settings, DEVICE_PORT_KEY), QStringLiteral("ttyUSB0"));
    QCOMPARE(port_signal.at(0).at(0).toString(), QStringLiteral("ttyUSB0"));

    // The chosen adapter is unplugged and another one plugged in before the next showing.
    ports.standard = QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB1"), QStringLiteral("ttyACM0")};
    setup.show();
    // The pair holds the lost ports first and the new ones second.
    QCOMPARE(setup.get_port_changes(),
             std::make_pair(QStringList{QStringLiteral("ttyUSB0")}, QStringList{QStringLiteral("ttyACM0")}));
    // The rebuilt buttons follow the new enumeration order.
    QCOMPARE(button_texts(setup.port_row()->buttons()), ports.standard);
    QCOMPARE(setup.port_row()->buttons()->checkedButton()->text(), QStringLiteral("ttyS0"));
    QCOMPARE(stored_text(*settings, DEVICE_PORT_KEY), QStringLiteral("ttyS0"));

    // Shown again with nothing changed: nothing to report.
    setup.show();
    QCOMPARE(setup.get_port_changes(), std::make_pair(QStringList(), QStringList()));
}

// Only set membership counts as a change: a reordered list reports nothing, shows the buttons in
// the new order and keeps the stored port checked.
void TestSetup::port_list_in_other_order_reports_nothing() {
    auto settings = scratch_settings();
    FakePorts ports{{QStringLiteral("ttyS0"), QStringLiteral("ttyS1")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    ports.standard = QStringList{QStringLiteral("ttyS1"), QStringLiteral("ttyS0")};
    setup.show();
    QCOMPARE(setup.get_port_changes(), std::make_pair(QStringList(), QStringList()));
    QCOMPARE(button_texts(setup.port_row()->buttons()), ports.standard);
    QCOMPARE(setup.port_row()->buttons()->checkedButton()->text(), QStringLiteral("ttyS0"));
    QCOMPARE(stored_text(*settings, DEVICE_PORT_KEY), QStringLiteral("ttyS0"));
}

// Ticking the virtual-port box stores YES and announces that key only; the port list and port
// setting stay untouched until the next showing, whose scan asks for the extended list.
void TestSetup::virtual_port_choice_changes_the_list_at_the_next_showing() {
    auto settings = scratch_settings();
    FakePorts ports{{QStringLiteral("ttyS0")}, {QStringLiteral("ttyV0")}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    QSignalSpy updated(&setup, &Setup::settings_updated);
    QSignalSpy port_signal(&setup, &Setup::devicePort_updated);

    QTest::mouseClick(setup.port_row()->virtual_ports_box(), Qt::LeftButton);
    QCOMPARE(settings->get_setting(key(DEVICE_SHOW_VIRTUAL_PORTS_KEY)), SettingValue(DeviceYesNo::YES));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), key(DEVICE_SHOW_VIRTUAL_PORTS_KEY));
    QCOMPARE(port_signal.size(), 0);
    QCOMPARE(button_texts(setup.port_row()->buttons()), QStringList{QStringLiteral("ttyS0")});

    setup.show();
    QCOMPARE(button_texts(setup.port_row()->buttons()), (QStringList{"ttyS0", "ttyV0"}));
    // The virtual port newly listed is reported like any port that appears.
    QCOMPARE(setup.get_port_changes(), std::make_pair(QStringList(), QStringList{QStringLiteral("ttyV0")}));
}

// With an empty list the label says so in bold and no port is stored; a failing scan gets its own
// label, a log line and no reported changes.
void TestSetup::no_ports_and_failing_enumeration_are_told_on_the_label() {
    auto settings = scratch_settings();
    FakePorts ports;
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    QCOMPARE(setup.port_row()->label()->text(), QStringLiteral("<b>Did not find any serial ports</b>"));
    QCOMPARE(settings->get_setting(key(DEVICE_PORT_KEY)), SettingValue(NoValue{}));

    // With a failure set, both the standard and the extended listing throw, so any scan fails.
    ports.failure = QStringLiteral("SetupDiGetClassDevsW failed: access denied");
    // Collects log output from here on, so the logged reason can be checked.
    LogCapture log;
    setup.show();
    QCOMPARE(setup.port_row()->label()->text(), QStringLiteral("<b>Could not list serial ports</b>"));
    QVERIFY(log.contains(QStringLiteral("could not list serial ports: SetupDiGetClassDevsW failed: access denied")));
    QCOMPARE(setup.get_port_changes(), std::make_pair(QStringList(), QStringList()));

    // The enumeration works again and finds a port: it is listed, stored, and the label is the plain one.
    ports.failure.clear();
    ports.standard = QStringList{QStringLiteral("ttyUSB0")};
    setup.show();
    QCOMPARE(setup.port_row()->label()->text(), QStringLiteral("Serial port:"));
    QCOMPARE(stored_text(*settings, DEVICE_PORT_KEY), QStringLiteral("ttyUSB0"));
    QCOMPARE(setup.get_port_changes(), std::make_pair(QStringList(), QStringList{QStringLiteral("ttyUSB0")}));
}

// Closing or pressing Escape only hides the dialog: the same object shows again, keeping the
// choice made before closing and rescanning the ports.
void TestSetup::closing_only_hides() {
    auto settings = scratch_settings();
    FakePorts ports{{QStringLiteral("ttyS0")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    QCOMPARE(setup.dialog()->windowTitle(), QStringLiteral("Quarlen Configuration Tool: Settings"));
    // The title bar has no context-help button.
    QVERIFY(!(setup.dialog()->windowFlags() & Qt::WindowContextHelpButtonHint));
    setup.show();
    QVERIFY(setup.dialog()->isVisible());
    QTest::mouseClick(button_with_text(setup.reset_before_read_row()->buttons(), QStringLiteral("Yes")),
                      Qt::LeftButton);
    setup.dialog()->close();
    QVERIFY(!setup.dialog()->isVisible());
    setup.show();
    QVERIFY(setup.dialog()->isVisible());
    QCOMPARE(setup.reset_before_read_row()->buttons()->checkedButton()->text(), QStringLiteral("Yes"));
    QCOMPARE(setup.port_row()->buttons()->buttons().size(), 1);
    // Escape on a QDialog rejects it, which hides it.
    QTest::keyClick(setup.dialog(), Qt::Key_Escape);
    QVERIFY(!setup.dialog()->isVisible());
}

// For every input a user can reach by Tab, the accessible name, with any labelling widgets' names
// added, must contain the row's label text; radio buttons must also name their choice, and a row's
// tip must be the description.
void TestSetup::every_input_is_named_after_its_row() {
    auto settings = scratch_settings();
    FakePorts ports{{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    // Counts the inputs checked, so a row whose inputs are skipped by the focus test makes the
    // total below fail.
    int inputs = 0;
    for (SetupRowLayout* row : rows_of(setup)) {
        QString label = row->label()->text();
        // The colon is dropped so that "Serial port:" can be found as "Serial port" inside a name.
        label.remove(QLatin1Char(':'));
        for (QWidget* widget : widgets_of(row)) {
            // The label and widgets that Tab never reaches are not inputs and are skipped.
            if (widget == row->label() || !(widget->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            ++inputs;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(face);
            // On Linux a combo box's name is its current text, and its label is told by the labelled-by
            // relation; the others carry the label in their name.
            QString name = face->text(QAccessible::Name);
            // Each widget that labels this one adds its name to the text searched.
            for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
                Q_UNUSED(relation)
                name += QLatin1Char(' ') + other->text(QAccessible::Name);
            }
            QVERIFY2(name.contains(label, Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("%1 does not name %2").arg(name, label)));
            // A radio button also says which choice it is; a row's tip is its inputs' description.
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                QVERIFY2(name.contains(button->text()), qPrintable(name));
            }
            if (!row->label()->toolTip().isEmpty()) {
                QCOMPARE(face->text(QAccessible::Description), row->label()->toolTip());
            }
        }
    }
    // Name, three Yes/No rows, two interfaces, two host rows of two, four modes, two ports, the check box
    // and four baud fields.
    QCOMPARE(inputs, 1 + 6 + 2 + 4 + 4 + 2 + 1 + 4);
}

// Pressing Tab from the name row must visit the rows in reading order and come back to the start,
// also after the port buttons were rebuilt by a second scan.
void TestSetup::tab_order_follows_the_rows_also_after_a_rescan() {
    auto settings = scratch_settings();
    // Serial makes the serial rows usable, so the Tab chain reaches them, while the host, local
    // and mode rows are disabled.
    settings->set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::SERIAL);
    FakePorts ports{{QStringLiteral("ttyS0")}, {}, {}};
    Setup setup(*settings, DEVICES, nullptr, ports.enumeration());
    setup.show();
    // An adapter is plugged in: the port buttons are made anew at the next showing.
    ports.standard << QStringLiteral("ttyUSB0");
    setup.show();
    QCOMPARE(setup.port_row()->buttons()->buttons().size(), 2);
    // Focus and key events need the dialog to be the active window; waiting makes sure it is
    // before the first Tab.
    QApplication::setActiveWindow(setup.dialog());
    QVERIFY(QTest::qWaitForWindowActive(setup.dialog()));

    const QList<SetupRowLayout*> rows = rows_of(setup);
    const auto row_of = [&rows](QWidget* widget) {
        for (int i = 0; i < rows.size(); ++i) {
            if (widgets_of(rows[i]).contains(widget)) {
                return i;
            }
        }
        return -1;
    };
    // The start is the name row's last widget, its combo box, since the label is not focusable.
    QWidget* first = widgets_of(setup.name_row()).last();
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QList<int> visited{0};
    QList<QWidget*> order{first};
    // At most 40 presses bound a chain that never returns to the start; the check after the loop
    // then fails.
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == first) {
            break;
        }
        order << now;
        // A focus stop outside every row gets -1, which breaks the sorted check as it comes after
        // row 0.
        visited << row_of(now);
    }
    QCOMPARE(QApplication::focusWidget(), first);
    // Rows in reading order, never back to an earlier one; the rows of the serial link are all reached.
    QString seen;
    for (int row : visited) {
        seen += QString::number(row) + QLatin1Char(' ');
    }
    QVERIFY2(std::is_sorted(visited.begin(), visited.end()), qPrintable(seen));
    // Rows 5 to 7 are disabled under Serial, so only the name, the three yes/no rows, the
    // interface, the port and the baud rows are required.
    for (int row : {0, 1, 2, 3, 4, 8, 9}) {
        QVERIFY2(visited.contains(row), qPrintable(seen));
    }
    // Within the port row: the ports before the check box.
    QVERIFY(order.indexOf(setup.port_row()->virtual_ports_box()) >
            order.indexOf(setup.port_row()->buttons()->checkedButton()));
}

// Defines main, which creates the application object and runs every private slot in declaration
// order.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
