/*
 * Builds a PortRecord for each serial port the system reports and hands it to a visitor;
 * comports2() gathers them into a vector. On Windows it walks the SetupAPI device sets of the
 * "Ports" class GUIDs and reads each device's port name, id, location paths, friendly name and
 * manufacturer. make_port_record turns USB and FTDIBUS ids into vendor, product, serial and
 * interface fields plus a one-line summary. Elsewhere the records come from QSerialPortInfo, and
 * system failures are thrown as PortEnumerationError.
 */
#include "device/list_ports_windows.h"

#include "app/text_format.h"

#include <QRegularExpression>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <setupapi.h>
#else
#include <QSerialPortInfo>
#endif

namespace mirelo {

namespace {

// Four upper-case hex digits, zero-padded: 0x1a2b gives "1A2B", 0x42 gives "0042".
QString hex4(quint16 value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<quint16> hex_id(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF) {
        return std::nullopt;
    }
    return quint16(value);
}

} // namespace

// Vendor 0x1A2B, product 0x3C4D and serial "XY12" give "USB VID:PID=1A2B:3C4D SER=XY12"; a product
// id without a vendor id is left out, and a record with none of these fields is just "USB".
QString PortRecord::usb_summary() const {
    QString summary = QStringLiteral("USB");
    if (vendor_id) {
        summary += QStringLiteral(" VID:PID=") + hex4(*vendor_id);
        if (product_id) {
            summary += QLatin1Char(':') + hex4(*product_id);
        }
    }
    if (serial_number) {
        summary += QStringLiteral(" SER=") + *serial_number;
    }
    if (location) {
        summary += QStringLiteral(" LOCATION=") + *location;
    }
    return summary;
}

bool is_skipped_port_name(const QString& port_name) {
    return port_name.isEmpty() || port_name.startsWith(QLatin1String("LPT")) ||
           port_name.startsWith(QLatin1String("NULL_"));
}

bool parse_usb_hardware_id(const QString& hardware_id, PortRecord& record) {
    // The match may start anywhere in the id. Groups 3, 5 and 7 are optional, so their length
    // tells whether they took part: "USB\VID_1A2B&PID_3C4D&MI_02\AB12" gives vendor 0x1A2B,
    // product 0x3C4D, interface 2 and serial AB12. Without a match the record is left unchanged.
    static const QRegularExpression pattern(
        QStringLiteral("VID_([0-9a-f]{4})(&PID_([0-9a-f]{4}))?(&MI_(\\d{2}))?(\\\\(\\w+))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(hardware_id);
    if (!match.hasMatch()) {
        return false;
    }
    record.vendor_id = hex_id(match.captured(1));
    if (match.capturedLength(3) > 0) {
        record.product_id = hex_id(match.captured(3));
    }
    if (match.capturedLength(5) > 0) {
        record.interface_number = match.captured(5).toInt();
    }
    if (match.capturedLength(7) > 0) {
        record.serial_number = match.captured(7);
    }
    return true;
}

bool parse_ftdi_hardware_id(const QString& hardware_id, PortRecord& record) {
    // FTDIBUS ids join their fields with '+': "FTDIBUS\VID_1A2B+PID_3C4D+AB12CD\0000" gives vendor
    // 0x1A2B, product 0x3C4D and serial AB12CD, because \w+ stops at the backslash. Both ids are
    // required here.
    static const QRegularExpression pattern(
        QStringLiteral("VID_([0-9a-f]{4})\\+PID_([0-9a-f]{4})(\\+(\\w+))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(hardware_id);
    if (!match.hasMatch()) {
        return false;
    }
    record.vendor_id = hex_id(match.captured(1));
    record.product_id = hex_id(match.captured(2));
    if (match.capturedLength(4) > 0) {
        record.serial_number = match.captured(4);
    }
    return true;
}

QString usb_location(const QString& location_path, std::optional<int> interface_number) {
    static const QRegularExpression pattern(QStringLiteral("USBROOT\\((\\w+)\\)|#USB\\((\\w+)\\)"));
    // The pieces, separators included: the first port after the root is joined with "-", later ones with ".".
    QStringList pieces;
    QRegularExpressionMatchIterator it = pattern.globalMatch(location_path);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1) > 0) {
            bool ok = false;
            const qlonglong root = match.captured(1).toLongLong(&ok, 10);
            // Root numbers count from 0 in the path and from 1 in the location; a root that is not a number
            // is shown as written.
            pieces.append(ok ? QString::number(root + 1) : match.captured(1));
        } else {
            // Traced for "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)": USBROOT(0) gives "1",
            // USB(2) finds one piece and adds "-2", and USB(3) finds three and adds ".3", giving
            // "1-2.3", or "1-2.3:x.2" with interface 2. Without a root, the first port still gets
            // "-".
            pieces.append(pieces.size() > 1 ? QStringLiteral(".") : QStringLiteral("-"));
            pieces.append(match.captured(2));
        }
    }
    QString location = pieces.join(QString());
    if (interface_number) {
        location += QStringLiteral(":x.") + QString::number(*interface_number);
    }
    return location;
}

PortRecord make_port_record(const QString& port_name, const QString& hardware_id,
                            const std::optional<QString>& location_path,
                            const std::optional<QString>& friendly_name,
                            const std::optional<QString>& manufacturer) {
    PortRecord record;
    record.port_name = port_name;
    // Only the prefix picks the branch. A USB id that the pattern does not match still gets the
    // summary "USB" in place of the raw id, and a location is set only when the path yields a
    // non-empty one.
    if (hardware_id.startsWith(QLatin1String("USB"))) {
        parse_usb_hardware_id(hardware_id, record);
        if (location_path) {
            const QString location = usb_location(*location_path, record.interface_number);
            if (!location.isEmpty()) {
                record.location = location;
            }
        }
        record.hardware_id = record.usb_summary();
    } else if (hardware_id.startsWith(QLatin1String("FTDIBUS"))) {
        parse_ftdi_hardware_id(hardware_id, record);
        record.hardware_id = record.usb_summary();
    } else {
        record.hardware_id = hardware_id;
    }
    if (friendly_name) {
        record.description = *friendly_name;
    }
    if (manufacturer) {
        record.manufacturer = *manufacturer;
    }
    return record;
}

#ifdef Q_OS_WIN

namespace {

// Every text read from the system goes through a buffer of this many wide characters; one is kept free so
// that what the system writes is always terminated.
constexpr DWORD BUFFER_CHARS = 250;
constexpr DWORD MAX_CLASS_GUIDS = 16;

// The system allocates the message buffer, hence the pointer-to-pointer cast, and it must be
// released with LocalFree. Trimming drops surrounding whitespace such as a trailing line break.
// The result is empty when the code has no message.
QString system_error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString message;
    if (length > 0 && text != nullptr) {
        message = QString::fromWCharArray(text, int(length)).trimmed();
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    return message;
}

[[noreturn]] void raise_system_error(const char* call) {
    // Read first, before any other call can overwrite the error code; the message reads "<call>
    // failed: [WinError <code>] <system text>".
    const DWORD code = GetLastError();
    throw PortEnumerationError(
        format("{} failed: [WinError {}] {}", call, qlonglong(code), system_error_text(code)));
}

// The text of a buffer up to its first terminating zero (the first string of a multi-string).
QString text_of(const wchar_t* buffer) {
    DWORD length = 0;
    // Bounded by BUFFER_CHARS, so even an unterminated buffer is never read past its end; for a
    // multi-string such as the location paths, this yields the first entry.
    while (length < BUFFER_CHARS && buffer[length] != L'\0') {
        ++length;
    }
    return QString::fromWCharArray(buffer, int(length));
}

// Owns a device information set and destroys it on scope exit, including when a visitor or
// raise_system_error throws while the set is being walked.
class DeviceSet {
public:
    explicit DeviceSet(HDEVINFO handle) : handle_(handle) {}
    ~DeviceSet() { SetupDiDestroyDeviceInfoList(handle_); }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    HDEVINFO get() const { return handle_; }

private:
    HDEVINFO handle_;
};

QString read_port_name(HDEVINFO set, SP_DEVINFO_DATA* info) {
    // Both null and INVALID_HANDLE_VALUE are rejected; the empty name that results makes the
    // caller skip the device.
    const HKEY key = SetupDiOpenDevRegKey(set, info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == nullptr || reinterpret_cast<HANDLE>(key) == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t buffer[BUFFER_CHARS] = {};
    // The size is in bytes and one character short of the buffer, so the zero in the last slot
    // always terminates the value; values of non-string types are ignored.
    DWORD size = (BUFFER_CHARS - 1) * sizeof(wchar_t);
    DWORD type = 0;
    const LONG status =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    return text_of(buffer);
}

// A registry property of the device as text; absent when it cannot be read (GetLastError tells why).
std::optional<QString> read_property(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property) {
    wchar_t buffer[BUFFER_CHARS] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, info, property, nullptr, reinterpret_cast<PBYTE>(buffer),
                                           (BUFFER_CHARS - 1) * sizeof(wchar_t), nullptr)) {
        return std::nullopt;
    }
    return text_of(buffer);
}

QString read_hardware_id(HDEVINFO set, SP_DEVINFO_DATA* info) {
    wchar_t buffer[BUFFER_CHARS] = {};
    // The instance id is tried first, then the hardware id property. A property failure other than
    // a too-small buffer is thrown; an id that does not fit yields empty text, which
    // make_port_record keeps as a raw id.
    if (SetupDiGetDeviceInstanceIdW(set, info, buffer, BUFFER_CHARS - 1, nullptr)) {
        return text_of(buffer);
    }
    if (const std::optional<QString> id = read_property(set, info, SPDRP_HARDWAREID)) {
        return *id;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        raise_system_error("SetupDiGetDeviceRegistryPropertyW");
    }
    return {};
}

} // namespace

void iterate_comports(const std::function<void(const PortRecord&)>& visit) {
    GUID guids[MAX_CLASS_GUIDS] = {};
    DWORD guid_count = 0;
    if (!SetupDiClassGuidsFromNameW(L"Ports", guids, MAX_CLASS_GUIDS, &guid_count)) {
        raise_system_error("SetupDiClassGuidsFromNameW");
    }
    // guid_count can report more GUIDs than the array holds; clamping keeps the loop within the
    // filled entries.
    if (guid_count > MAX_CLASS_GUIDS) {
        guid_count = MAX_CLASS_GUIDS;
    }
    for (DWORD g = 0; g < guid_count; ++g) {
        // With DIGCF_ALLCLASSES the set holds the present devices of every class, so that serial ports
        // registered outside the "Ports" class are found too.
        const HDEVINFO handle =
            SetupDiGetClassDevsW(&guids[g], nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            raise_system_error("SetupDiGetClassDevsW");
        }
        const DeviceSet set(handle);
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof(info);
        for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &info); ++index) {
            const QString port_name = read_port_name(set.get(), &info);
            if (is_skipped_port_name(port_name)) {
                continue;
            }
            const QString hardware_id = read_hardware_id(set.get(), &info);
            std::optional<QString> location_path;
            if (hardware_id.startsWith(QLatin1String("USB"))) {
                location_path = read_property(set.get(), &info, SPDRP_LOCATION_PATHS);
            }
            visit(make_port_record(port_name, hardware_id, location_path,
                                   read_property(set.get(), &info, SPDRP_FRIENDLYNAME),
                                   read_property(set.get(), &info, SPDRP_MFG)));
        }
    }
}

#else

// Fills only the port name, the description, the manufacturer and, when given, the serial number
// and ids; no location or interface number is read. Without a vendor id, the hardware id is the
// port's system location.
void iterate_comports(const std::function<void(const PortRecord&)>& visit) {
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        PortRecord record;
        record.port_name = port.portName();
        record.description = port.description();
        record.manufacturer = port.manufacturer();
        if (!port.serialNumber().isEmpty()) {
            record.serial_number = port.serialNumber();
        }
        if (port.hasVendorIdentifier()) {
            record.vendor_id = port.vendorIdentifier();
        }
        if (port.hasProductIdentifier()) {
            record.product_id = port.productIdentifier();
        }
        record.hardware_id = record.vendor_id ? record.usb_summary() : port.systemLocation();
        visit(record);
    }
}

#endif

// Records appear in enumeration order; if enumeration throws, the records gathered so far are lost
// along with the vector.
std::vector<PortRecord> comports2() {
    std::vector<PortRecord> records;
    iterate_comports([&records](const PortRecord& record) { records.push_back(record); });
    return records;
}

} // namespace mirelo
