// The texts of the discovery package: its own names, the Discover window's titles, labels and tool tips,
// and the warnings a failed link set-up shows, written exactly as the user sees them.
#pragma once

namespace mirelo::korringui {

inline constexpr const char APPLICATION_NAME[] = "Korrin Test Tool";
inline constexpr const char APPLICATION_NAME_SHORT[] = "korringui";
inline constexpr const char ORGANISATION_NAME[] = "Quarlen Ltd";
inline constexpr const char VERSION[] = "1.0.2";
// The window's own title, with application name and version; the main window replaces it.
inline constexpr const char WINDOW_TITLE[] = "{} ({})";
// The title the main window gives a Discover window, with its own application name.
inline constexpr const char DISCOVER_WINDOW_TITLE[] = "{0}: Discover";

inline constexpr const char LOCAL_HOST_TITLE[] = "Local IP Address";
inline constexpr const char REMOTE_HOST_TITLE[] = "Discovery Port";
inline constexpr const char CONNECT_BUTTONS_TITLE[] = "Connect to Remote Device";
inline constexpr const char DEVICE_DATA_TITLE[] = "Device Data";
inline constexpr const char DISCOVER_BUTTON[] = "Discover";
inline constexpr const char RESTART_BUTTON[] = "Restart";
inline constexpr const char TABLE_HEADER_IP[] = "Device IP";
inline constexpr const char TABLE_HEADER_NAME[] = "Device Name";
inline constexpr const char TABLE_HEADER_MAC[] = "MAC Address";
inline constexpr const char NO_IP_ADDRESS_FOUND[] = "no IP address found";
// What a screen reader says of the table, which has no label of its own.
inline constexpr const char TABLE_ACCESSIBLE_NAME[] = "Gateways found";
inline constexpr const char TABLE_ACCESSIBLE_DESCRIPTION[] =
    "Device IP, Device Name and MAC Address of each gateway that answered. Select one with the arrow keys, "
    "or press Enter to ask it again, to show its settings under Device Data.";

inline constexpr const char IP_TIP[] =
    "IP address of local machine.\nMust be on the same interface as the device to discover.";
inline constexpr const char PORT_TIP[] =
    "Port used in device discovery.\nOnly change if supplier provided a different value.";

// The rows of the Device Data panel: label (also the field's first text) and help text.
struct DeviceDataRow {
    const char* label;
    const char* help;
};
inline constexpr DeviceDataRow ROW_IP_TYPE{
    "IP Type", "Device either has a static IP address or uses DHCP to get an IP address"};
inline constexpr DeviceDataRow ROW_IP_MODE{
    "IP Mode", "Device can be a server or a client and use UDP or TCP to communicate"};
inline constexpr DeviceDataRow ROW_MAC{"MAC Address", "MAC address of device"};
inline constexpr DeviceDataRow ROW_CURRENT_IP{"IP Address", "Current IP address of device"};
inline constexpr DeviceDataRow ROW_LOCAL_PORT{"Local Port",
                                              "Port to connect to, only needed if device is a server"};
inline constexpr DeviceDataRow ROW_REMOTE_SERVER{
    "Remote Server", "IP address or name of remote server, only needed if device is a client"};
inline constexpr DeviceDataRow ROW_REMOTE_PORT{
    "Remote Port", "Port to connect to remote server, only needed if device is a client"};
inline constexpr DeviceDataRow ROW_SUBNET_MASK{"Subnet Mask",
                                               "Subnet mask, only needed if device doesn't use DHCP"};
inline constexpr DeviceDataRow ROW_GATEWAY_IP{"Gateway IP",
                                              "IP address of router, only needed if device doesn't use DHCP"};
inline constexpr DeviceDataRow ROW_DNS_IP{"DNS IP",
                                          "IP address of DNS, only needed if device doesn't use DHCP"};

// A failed link: the error text, then the help for its kind.
inline constexpr const char LINK_ERROR[] = "Error: {}\n";
inline constexpr const char HELP_TIMEOUT[] =
    "\nIs device IP address correct?\nIs device connected and turned on?";
inline constexpr const char HELP_REFUSED[] =
    "\nIs port number correct?\nIs protocol and mode correct: TCP/UDP and server/client?";
inline constexpr const char HELP_OTHER[] =
    "\nIP address must be for this machine.\nIt must be on the same interface as the device(s) to discover.";

// The status text when a selected gateway sent no valid reply in time, with its MAC and the seconds. A
// gateway that does not take the login sent does not answer at all, which is the likely cause.
inline constexpr const char READ_NO_ANSWER[] = "No valid answer from gateway {} within {} s: check the login";

// Log line for a datagram on the discovery link that holds no whole number of discover responses.
inline constexpr const char LOG_DROPPED_DATAGRAM[] =
    "Discovery: dropped a datagram of {} bytes, which is not a whole number of {}-byte replies";

// The gateway login dialog.
inline constexpr const char LOGIN_BUTTON[] = "Gateway &login...";
inline constexpr const char LOGIN_TITLE[] = "Gateway Login";
inline constexpr const char LOGIN_USERNAME[] = "&User name:";
inline constexpr const char LOGIN_PASSWORD[] = "&Password:";
inline constexpr const char LOGIN_HINT[] =
    "Sent with every request for a gateway's settings; at most 6 bytes each.";

} // namespace mirelo::korringui
