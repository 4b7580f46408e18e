// The serial ports of the machine as records for the device setup dialog: on Windows the wider list of every
// present device of any class that has a serial port name (virtual ports outside the "Ports" class too),
// elsewhere the platform's ordinary list. Reading hardware ids and location paths is portable and tested
// here.
#pragma once

#include "app/errors.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mirelo {

// A system call of the enumeration failed; the message holds the call and the system's reason.
MIRELO_DECLARE_ERROR(PortEnumerationError, MireloError);

struct PortRecord {
    QString port_name;   // the name to open, such as COM7
    QString description; // the friendly name; empty when the device has none
    QString hardware_id; // the USB summary for USB and FTDI devices, else the system's id text
    std::optional<quint16> vendor_id;
    std::optional<quint16> product_id;
    std::optional<QString> serial_number;
    std::optional<QString> location; // USB location such as 1-2.3:x.1
    QString manufacturer;            // empty when the device names none
    std::optional<int> interface_number;

    // One line with vendor and product id, serial number and location, e.g.
    // "USB VID:PID=0403:6001 SER=A12 LOCATION=1-2.3:x.1"; absent parts are left out.
    QString usb_summary() const;
};

// Ports that are never offered: no name, printer ports, null-modem emulator ends.
bool is_skipped_port_name(const QString& port_name);

// Vendor id, product id, interface number and serial number out of a USB hardware id such as
// "USB\VID_0403&PID_6001&MI_01\A12"; false (and nothing set) when it holds no vendor id.
bool parse_usb_hardware_id(const QString& hardware_id, PortRecord& record);
// Vendor id, product id and serial number out of an FTDI bus id such as "FTDIBUS\VID_0403+PID_6001+A12".
bool parse_ftdi_hardware_id(const QString& hardware_id, PortRecord& record);

// The USB location text of a location path: PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3) with interface 1
// gives "1-2.3:x.1". Empty when the path names no USB hub or port and there is no interface.
QString usb_location(const QString& location_path, std::optional<int> interface_number);

// A record from the texts read from the system for one device. `location_path` is used for USB devices.
PortRecord make_port_record(const QString& port_name, const QString& hardware_id,
                            const std::optional<QString>& location_path,
                            const std::optional<QString>& friendly_name,
                            const std::optional<QString>& manufacturer);

// Hands every port record to `visit`, in enumeration order. On Windows system failures throw
// PortEnumerationError; elsewhere the records are those of the ordinary list.
void iterate_comports(const std::function<void(const PortRecord&)>& visit);
// All records of iterate_comports, in order.
std::vector<PortRecord> comports2();

} // namespace mirelo
