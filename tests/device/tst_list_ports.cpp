// Serial port enumeration: the portable parts (skip rules, hardware ids, location texts, records) and the
// ordinary list this platform gives.
#include "device/list_ports_windows.h"

#include <QSerialPortInfo>
#include <QtTest>

using namespace mirelo;

// Registers both optional types with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before a data column can hold them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestListPorts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void skipped_names_data();
    void skipped_names();
    void locations_data();
    void locations();
    void records_data();
    void records();
    void description_and_manufacturer();
    void ordinary_list_off_windows();
};

namespace {
// One shared absent value, passed where make_port_record takes no location path, description or
// manufacturer.
const std::optional<QString> NONE;
// A path whose expected location is "1-2.3": USBROOT(0) becomes bus 1, the first USB piece follows
// the dash and each later USB piece is joined with a dot.
const QString PATH = QStringLiteral("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)");

QString text_or_none(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("<none>");
}

// Writes the id in lower-case hex with no leading zeros, so vendor 0x0403 becomes "403" and
// product 0x0043 becomes "43" in the table, while the summary text shows "0403:0043".
QString id_or_none(const std::optional<quint16>& id) {
    return id ? QString::number(*id, 16) : QStringLiteral("<none>");
}
} // namespace

// The rows show LPT and NULL_ skipped only at the start of a name: "COMLPT" and "NULL1" both stay
// in the list, and an empty name is skipped.
void TestListPorts::skipped_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("printer port") << "LPT1" << true;
    QTest::newRow("null-modem end") << "NULL_0" << true;
    QTest::newRow("serial port") << "COM7" << false;
    QTest::newRow("virtual pair end") << "CNCA0" << false;
    QTest::newRow("LPT elsewhere in the name") << "COMLPT" << false;
    QTest::newRow("NULL without underscore") << "NULL1" << false;
}

void TestListPorts::skipped_names() {
    QFETCH(QString, name);
    QFETCH(bool, skipped);
    // The flag from is_skipped_port_name must equal the row's expectation for each name.
    QCOMPARE(is_skipped_port_name(name), skipped);
}

// usb_location turns the root index into a one-based bus number, takes the USB pieces after it as
// the hub chain, and appends ":x.N" when an interface number is given.
void TestListPorts::locations_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<int>>("interface_number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("composite device") << PATH << std::optional<int>(1) << "1-2.3:x.1";
    QTest::newRow("no interface") << PATH << std::optional<int>() << "1-2.3";
    // With a single USB piece there is no dot: USBROOT(0)#USB(5) gives "1-5".
    QTest::newRow("port on the root hub")
        << "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(5)" << std::optional<int>() << "1-5";
    // USBROOT(1) gives bus 2, and three USB pieces give "1.4.2", with interface 0 still written as
    // ":x.0".
    QTest::newRow("second root, deeper hubs")
        << "PCIROOT(0)#PCI(1D00)#USBROOT(1)#USB(1)#USB(4)#USB(2)" << std::optional<int>(0) << "2-1.4.2:x.0";
    // A path without USBROOT or USB pieces gives an empty text, not an absent one.
    QTest::newRow("no usb pieces") << "PCIROOT(0)#PCI(1C00)" << std::optional<int>() << "";
    // The interface suffix is written even when the path yields no bus or hubs.
    QTest::newRow("interface only") << "ACPI(_SB_)" << std::optional<int>(2) << ":x.2";
}

void TestListPorts::locations() {
    QFETCH(QString, path);
    QFETCH(std::optional<int>, interface_number);
    QFETCH(QString, expected);
    QCOMPARE(usb_location(path, interface_number), expected);
}

// The vendor and product columns are compared through id_or_none and the serial and location
// columns through text_or_none. The summary column is the text make_port_record stores in
// hardware_id.
void TestListPorts::records_data() {
    QTest::addColumn<QString>("hardware_id");
    QTest::addColumn<std::optional<QString>>("location_path");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("summary");
    // The part after the second backslash is the serial number. The summary prints the ids as four
    // upper-case hex digits and adds SER and LOCATION only when those are present.
    QTest::newRow("usb adapter with serial number")
        << "USB\\VID_0403&PID_6001\\A12BC" << std::optional<QString>(PATH) << "403"
        << "6001"
        << "A12BC"
        << "1-2.3"
        << "USB VID:PID=0403:6001 SER=A12BC LOCATION=1-2.3";
    // MI_01 sets interface 1, so the location gains ":x.1". The serial is the instance text only
    // up to its first '&', so "6&2A3B&0&0001" yields "6".
    QTest::newRow("composite device interface 01")
        << "USB\\VID_2341&PID_0043&MI_01\\6&2A3B&0&0001" << std::optional<QString>(PATH) << "2341"
        << "43"
        << "6"
        << "1-2.3:x.1"
        << "USB VID:PID=2341:0043 SER=6 LOCATION=1-2.3:x.1";
    // Lower-case vid_/pid_ and mixed-case hex digits are accepted. Without a third part or a
    // location path, the summary has neither SER nor LOCATION.
    QTest::newRow("hex digits in any case") << "USB\\vid_abcd&pid_Ef01" << NONE << "abcd"
                                            << "ef01"
                                            << "<none>"
                                            << "<none>"
                                            << "USB VID:PID=ABCD:EF01";
    // Without VID and PID this row expects no serial, even though a third part "4&1" is present;
    // only the location is added to the summary.
    QTest::newRow("usb without ids") << "USB\\ROOT_HUB30\\4&1" << std::optional<QString>(PATH) << "<none>"
                                     << "<none>"
                                     << "<none>"
                                     << "1-2.3"
                                     << "USB LOCATION=1-2.3";
    // With only a vendor, the summary prints "VID:PID=1A86" with no colon or product after it.
    QTest::newRow("vendor without product") << "USB\\VID_1A86\\X" << NONE << "1a86"
                                            << "<none>"
                                            << "X"
                                            << "<none>"
                                            << "USB VID:PID=1A86 SER=X";
    // Here the pieces are separated by '+' and the third one is the serial. The summary still
    // starts with "USB", and no location is derived even though a location path is given.
    QTest::newRow("ftdi bus") << "FTDIBUS\\VID_0403+PID_6015+DN05ABCDA\\0000" << std::optional<QString>(PATH)
                              << "403"
                              << "6015"
                              << "DN05ABCDA"
                              << "<none>"
                              << "USB VID:PID=0403:6015 SER=DN05ABCDA";
    QTest::newRow("ftdi without serial") << "FTDIBUS\\VID_0403+PID_6001" << NONE << "403"
                                         << "6001"
                                         << "<none>"
                                         << "<none>"
                                         << "USB VID:PID=0403:6001";
    // A hardware id that is not of the USB forms above is kept verbatim as the summary, with no
    // ids, serial or location, even when a path is given.
    QTest::newRow("built-in port") << "ACPI\\PNP0501\\1" << std::optional<QString>(PATH) << "<none>"
                                   << "<none>"
                                   << "<none>"
                                   << "<none>"
                                   << "ACPI\\PNP0501\\1";
    QTest::newRow("virtual port") << "ROOT\\PORTS\\0000" << NONE << "<none>"
                                  << "<none>"
                                  << "<none>"
                                  << "<none>"
                                  << "ROOT\\PORTS\\0000";
}

void TestListPorts::records() {
    QFETCH(QString, hardware_id);
    QFETCH(std::optional<QString>, location_path);
    QFETCH(QString, vendor);
    QFETCH(QString, product);
    QFETCH(QString, serial);
    QFETCH(QString, location);
    QFETCH(QString, summary);
    // Every record is made under the same name with no description and no manufacturer, so only
    // the hardware id and the location path vary between rows.
    const PortRecord record = make_port_record("COM7", hardware_id, location_path, NONE, NONE);
    QCOMPARE(record.port_name, QString("COM7"));
    QCOMPARE(id_or_none(record.vendor_id), vendor);
    QCOMPARE(id_or_none(record.product_id), product);
    QCOMPARE(text_or_none(record.serial_number), serial);
    QCOMPARE(text_or_none(record.location), location);
    // hardware_id holds the built summary, not the raw id passed in.
    QCOMPARE(record.hardware_id, summary);
}

// Description and manufacturer pass through unchanged when present and become empty QStrings when
// absent.
void TestListPorts::description_and_manufacturer() {
    const PortRecord named =
        make_port_record("COM3", "ACPI\\PNP0501\\1", NONE, QString("Communications Port (COM3)"),
                         QString("(Standard port types)"));
    QCOMPARE(named.description, QString("Communications Port (COM3)"));
    QCOMPARE(named.manufacturer, QString("(Standard port types)"));
    const PortRecord unnamed = make_port_record("COM4", "ROOT\\PORTS\\0001", NONE, NONE, NONE);
    QCOMPARE(unnamed.description, QString());
    QCOMPARE(unnamed.manufacturer, QString());
    // The interface number of one device does not reach the next.
    const PortRecord composite =
        make_port_record("COM5", "USB\\VID_2341&PID_0043&MI_02\\X", PATH, NONE, NONE);
    // Same path with no MI_ piece, so the location must be plain "1-2.3" without a ":x." suffix.
    const PortRecord single = make_port_record("COM6", "USB\\VID_2341&PID_0043\\Y", PATH, NONE, NONE);
    QCOMPARE(composite.interface_number, std::optional<int>(2));
    QCOMPARE(single.interface_number, std::optional<int>());
    QCOMPARE(text_or_none(single.location), QString("1-2.3"));
}

// Off Windows, comports2 must list exactly the names QSerialPortInfo gives, in the same order,
// because QStringList comparison is ordered.
void TestListPorts::ordinary_list_off_windows() {
#ifdef Q_OS_WIN
    QSKIP("the wider list is used on Windows");
#else
    QStringList expected;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        expected.append(port.portName());
    }
    QStringList names;
    for (const PortRecord& record : comports2()) {
        // No record may come back without a port name.
        QVERIFY(!record.port_name.isEmpty());
        names.append(record.port_name);
    }
    QCOMPARE(names, expected);
#endif
}

// Runs the tests under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestListPorts)
#include "tst_list_ports.moc"
