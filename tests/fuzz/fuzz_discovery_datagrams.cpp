// The discovery framing over several datagrams, as the Discover window and the headless front end take
// what comes back to a discover request: each datagram on its own, a datagram of whole responses cut into
// them, any other datagram dropped whole. The input is a row of datagrams, each a 2-byte big-endian length
// followed by that many bytes (cut short at the end of the input). Whatever the datagrams hold, a listed
// response is complete, no datagram's result depends on its neighbours, and no datagram that is not a
// whole number of responses lists anything.
#include "fuzz_support.h"
#include "korringui/packet_data.h"

#include <QByteArrayList>

#include <algorithm>

using namespace mirelo;
using namespace mirelo::korringui;

namespace {

QByteArrayList datagrams_of(const QByteArray& bytes) {
    QByteArrayList datagrams;
    int at = 0;
    while (bytes.size() - at >= 2) {
        const int length = (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
        at += 2;
        datagrams << bytes.mid(at, length);
        at += std::min(length, bytes.size() - at);
    }
    return datagrams;
}

QString row_of(const DiscoverResponse& response) {
    if (!response.ip() || !response.mac() || !response.name() || response.mac()->size() != 17) {
        __builtin_trap();
    }
    return *response.ip() + QLatin1Char(' ') + *response.name() + QLatin1Char(' ') + *response.mac();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QByteArrayList datagrams = datagrams_of(fuzz::input(data, size));
    QStringList one_by_one;
    for (const QByteArray& datagram : datagrams) {
        const std::vector<DiscoverResponse> found = discover_responses_in(datagram);
        const bool whole = holds_whole_discover_responses(datagram);
        if ((!whole && !found.empty()) || int(found.size()) > datagram.size() / DISCOVER_RESPONSE_LENGTH) {
            __builtin_trap();
        }
        for (const DiscoverResponse& response : found) {
            one_by_one << row_of(response);
        }
        // A datagram that is not a discover answer is what a read request's reply may be.
        const ReadResponse reply(datagram);
        if (reply.is_valid() != reply.mode().has_value() ||
            (reply.is_valid() && datagram.size() != READ_CONFIGURATION_RESPONSE_LENGTH)) {
            __builtin_trap();
        }
    }
    QStringList together;
    for (const DiscoverResponse& response : discover_responses_in(datagrams)) {
        together << row_of(response);
    }
    if (together != one_by_one) {
        __builtin_trap();
    }
    return 0;
}
