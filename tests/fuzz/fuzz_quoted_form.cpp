// The quoted form of command and answer texts, which every log line and the failure report use, on any
// bytes taken as Latin-1 (as answers arrive) and as UTF-8 text. The result must be a single line that
// starts and ends with the same quote.
#include "app/text_format.h"
#include "fuzz_support.h"

using namespace mirelo;

namespace {

void check(const QString& q) {
    if (q.size() < 2 || q.front() != q.back() ||
        (q.front() != QLatin1Char('\'') && q.front() != QLatin1Char('"')) || q.contains(QLatin1Char('\n')) ||
        q.contains(QLatin1Char('\r'))) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QByteArray bytes = fuzz::input(data, size);
    check(quoted(bytes));
    const QString text = QString::fromUtf8(bytes);
    check(quoted(text));
    (void)quoted_list(text.split(QLatin1Char(',')));
    return 0;
}
