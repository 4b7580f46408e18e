// Feeds arbitrary received blocks to the gateway packet parsers, as the Discover window and the headless
// front end do: a block cut into discover responses, a block taken as a read reply, and text taken as a
// MAC address. Any input must give a result without reading outside the block.
#include "fuzz_support.h"
#include "korringui/packet_data.h"

#include <cstddef>
#include <cstdint>

using namespace mirelo::korringui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A block that is no whole number of responses is logged; the log is not what is measured here.
    mirelo::fuzz::quiet_log();
    const QByteArray block(reinterpret_cast<const char*>(data), int(size));
    for (const DiscoverResponse& response : discover_responses_in(block)) {
        // A listed response always has all three texts.
        if (!response.mac() || !response.name() || response.mac()->size() != 17) {
            __builtin_trap();
        }
    }
    const ReadResponse reply(block);
    if (reply.is_valid() != reply.mode().has_value()) {
        __builtin_trap();
    }
    if (const auto mac = parse_mac(QString::fromLatin1(block)); mac && mac->size() != 6) {
        __builtin_trap();
    }
    return 0;
}
