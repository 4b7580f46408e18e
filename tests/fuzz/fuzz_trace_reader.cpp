// The traffic trace as the simulator's replay reads it: any bytes, taken as a whole trace and line by
// line. A line that reads as a trace line must be written back by the writer into a line that reads the
// same; no answer piece may lie before its command.
#include "device/traffic_trace.h"
#include "fuzz_support.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QByteArray bytes = fuzz::input(data, size);
    const TraceReading reading = read_trace(bytes);
    for (const TraceExchange& exchange : reading.exchanges) {
        for (const TraceAnswerChunk& chunk : exchange.answer) {
            if (chunk.after_ms < 0) {
                __builtin_trap();
            }
        }
    }
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const std::optional<TraceEntry> entry = parse_trace_line(line);
        if (!entry) {
            continue;
        }
        const std::optional<TraceEntry> again = parse_trace_line(trace_line(*entry));
        if (!again || again->event != entry->event || again->text != entry->text ||
            again->time != entry->time) {
            __builtin_trap();
        }
    }
    return 0;
}
