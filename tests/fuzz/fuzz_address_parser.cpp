// The address texts of the settings ("host:port") and the address helpers of the connection layer on any
// text: parsed or refused, the family told or ValueError, the full numeric form or ValueError.
#include "app/errors.h"
#include "fuzz_support.h"
#include "ipconnect/ip_address.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QString text = QString::fromUtf8(fuzz::input(data, size));
    if (const std::optional<HostPort> hp = parse_address_text(text); hp && hp->host.isEmpty()) {
        __builtin_trap();
    }
    try {
        detect_family(text);
    } catch (const ValueError&) {
    }
    try {
        const QString full = expand_addr(text);
        if (full.isEmpty()) {
            __builtin_trap();
        }
    } catch (const ValueError&) {
    }
    return 0;
}
