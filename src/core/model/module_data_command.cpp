/*
 * Parses the text forms of command options into checked values and holds the state of one command
 * during a run. Whole numbers come from decimal text or from integer QVariants. IndexRange counts
 * and lists the indices of an array option in 64-bit arithmetic. SimpleCommand builds its range,
 * waits and flags in its constructor, and later carries write data and write callbacks that
 * run_write_callbacks consumes once. A bad option throws ValueError or ModuleConfigError out of
 * the constructor, so no command with a bad option is built.
 */
#include "model/module_data_command.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "model/module_messages.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace mirelo {

qint64 IndexRange::count() const {
    // In 64 bits: the span and the step of 32-bit bounds always fit.
    const qint64 span = step > 0 ? qint64(stop) - first : qint64(first) - stop;
    const qint64 stride = step > 0 ? qint64(step) : -qint64(step);
    // The zero step is tested before the division, where stride would be zero. A span of zero or
    // less means stop lies at or behind first in the step's direction.
    if (step == 0 || span <= 0) {
        return 0;
    }
    // Ceiling division: first 0, stop 10, step 3 gives span 10 and (10 + 2) / 3 = 4 indices (0, 3,
    // 6, 9); first 10, stop 4, step -2 gives span 6 and 3 indices (10, 8, 6).
    return (span + stride - 1) / stride;
}

int IndexRange::at(qint64 position) const {
    Q_ASSERT(position >= 0 && position < count());
    // Within the range every index lies between first and stop, so it fits.
    return int(first + position * qint64(step));
}

QString IndexRange::fault() const {
    // Checked first, so a zero step is named even though count() would return 0 for it.
    if (step == 0) {
        return QStringLiteral("a step of zero");
    }
    if (stop == std::numeric_limits<int>::min()) {
        return QStringLiteral("a stop without a last index");
    }
    if (count() > MAX_ARRAY_INDICES) {
        return format(QStringLiteral("more than {} indices"), MAX_ARRAY_INDICES);
    }
    return {};
}

std::vector<int> IndexRange::indices() const {
    std::vector<int> out;
    const qint64 n = count();
    // The reservation is capped at MAX_ARRAY_INDICES, so an oversized range does not reserve more
    // up front; the loop still pushes all count() indices.
    out.reserve(std::size_t(std::min<qint64>(n, MAX_ARRAY_INDICES)));
    for (qint64 position = 0; position < n; ++position) {
        out.push_back(at(position));
    }
    return out;
}

QString IndexRange::to_string() const {
    return format(QStringLiteral("({}, {}, {})"), first, stop, step);
}

int whole_number(const QString& text) {
    // Decimal digits after an optional sign, ASCII blanks around them allowed. Read by hand: definitions
    // hold tens of thousands of such numbers (array bounds, waits, orders).
    const auto blank = [](QChar c) {
        // Only these six ASCII characters count as blanks, so any other Unicode space inside or
        // around the text gets it refused.
        const ushort u = c.unicode();
        return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
    };
    const auto refuse = [&text]() {
        return ValueError(format(QString::fromUtf8(MODEL_NOT_A_WHOLE_NUMBER), quoted(text)));
    };
    int begin = 0;
    int end = text.size();
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    // The sign is read after trimming, so a blank between sign and digits, as in "- 5", reaches
    // the digit loop and is refused there.
    const bool negative = begin < end && text.at(begin) == QLatin1Char('-');
    if (begin < end && (negative || text.at(begin) == QLatin1Char('+'))) {
        ++begin;
    }
    // Empty text, only blanks, or a lone sign leave no digits to read.
    if (begin == end) {
        throw refuse();
    }
    qint64 magnitude = 0;
    for (int i = begin; i < end; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9') {
            throw refuse();
        }
        magnitude = magnitude * 10 + (u - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" survives the loop; stopping here also
        // keeps magnitude far from qint64 overflow on long digit strings.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1) {
            throw refuse();
        }
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // Only a positive value can exceed int here: "2147483648" passes the loop check but is refused
    // now, while its negative fits.
    if (value > std::numeric_limits<int>::max()) {
        throw refuse();
    }
    return int(value);
}

int whole_number(const QVariant& value) {
    // Only integer types and strings are accepted; doubles, bools and every other type fall to the
    // default and are refused.
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        const int number = value.toInt(&ok);
        // toInt alone may truncate; comparing with toLongLong refuses numbers outside int, such as
        // 3000000000 held as a LongLong.
        if (ok && value.toLongLong() == number) {
            return number;
        }
        throw ValueError(format(QString::fromUtf8(MODEL_NOT_A_WHOLE_NUMBER), value.toString()));
    }
    case QMetaType::QString:
        return whole_number(value.toString());
    default:
        throw ValueError(QString::fromUtf8(MODEL_EXPECTING_INT_OR_STR));
    }
}

std::optional<int> optional_whole_number(const QVariant& value) {
    // Only an invalid QVariant means absent; a valid value that is not a whole number still
    // throws.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return whole_number(value);
}

QRegularExpression compile_pattern(const QString& pattern) {
    QRegularExpression re(pattern);
    if (!re.isValid()) {
        throw InvalidPatternError(format(QString::fromUtf8(DEF_INVALID_REGEX), pattern));
    }
    return re;
}

QString method_command_name(const QString& cmd) {
    int end = cmd.size();
    // Strips every trailing \r and \n, so "x.y\r\n" becomes "x.y"; line ends elsewhere in the text
    // stay.
    while (end > 0 && (cmd.at(end - 1) == QLatin1Char('\r') || cmd.at(end - 1) == QLatin1Char('\n'))) {
        --end;
    }
    return cmd.left(end);
}

bool has_keyword(const QStringList& flags, const char* keyword) {
    return flags.contains(QString::fromUtf8(keyword), Qt::CaseSensitive);
}

bool has_keyword(const std::optional<QStringList>& flags, const char* keyword) {
    return flags && has_keyword(*flags, keyword);
}

SimpleCommand::SimpleCommand(const CommandOptions& o)
    : SimpleCommand(o.cmd, o.flags, o.array, o.response, o.cmd_wait_ms, o.response_wait_ms) {}

SimpleCommand::SimpleCommand(const QString& cmd, const QStringList& flags,
                             const std::optional<QStringList>& array, const std::optional<QString>& response,
                             const QVariant& cmd_wait_ms, const QVariant& response_wait_ms)
    : cmd(cmd), array(parse_array_indexed(array)), response(response),
      cmd_wait_ms(optional_whole_number(cmd_wait_ms)),
      response_wait_ms(optional_whole_number(response_wait_ms)) {
    // Runs after the member initializers, which have already thrown for a bad array or wait, so
    // flags are set only on an otherwise valid command.
    set_flags(flags);
}

IndexRange SimpleCommand::parse_array_indexed(const std::optional<QStringList>& array) {
    QStringList numbers;
    // Without an array option the default texts are parsed like given numbers; otherwise the first
    // element is the keyword and is dropped.
    if (!array || array->isEmpty()) {
        for (const char* text : ARRAY_INDEXED_DEFAULT) {
            numbers << QString::fromUtf8(text);
        }
    } else {
        numbers = array->mid(1);
    }
    // Two or three numbers are required: for {keyword, "0", "7", "2"} first is 0, last 7 and step
    // 2, so stop becomes 8 and the range holds 0, 2, 4, 6.
    if (numbers.size() < 2 || numbers.size() > 3) {
        throw ValueError(format(QString::fromUtf8(MODEL_ARRAY_NEEDS_FIRST_AND_LAST),
                                quoted_list(array.value_or(QStringList()))));
    }
    IndexRange range;
    range.first = whole_number(numbers[0]);
    const int last = whole_number(numbers[1]);
    range.step = numbers.size() == 3 ? whole_number(numbers[2]) : 1;
    // A step of zero would never reach the end of the range.
    if (range.step == 0) {
        throw ValueError(format(QString::fromUtf8(MODEL_ARRAY_STEP_ZERO), quoted_list(*array)));
    }
    // The stop follows the last index; the largest whole number has no follower.
    if (last == std::numeric_limits<int>::max()) {
        throw ModuleConfigError(format(QString::fromUtf8(MODEL_ARRAY_BEYOND_LAST_INDEX), quoted_list(*array),
                                       std::numeric_limits<int>::max() - 1));
    }
    range.stop = last + 1;
    // fault() still catches a range with more than MAX_ARRAY_INDICES indices.
    const QString fault = range.fault();
    if (!fault.isEmpty()) {
        throw ModuleConfigError(format(QString::fromUtf8(MODEL_ARRAY_FAULT), quoted_list(*array), fault));
    }
    return range;
}

void SimpleCommand::set_flags(const QStringList& flags) {
    // Every flag is assigned, so a later call replaces earlier flags instead of adding to them.
    may_fail = has_keyword(flags, CI_FLAG_MAYFAIL);
    ignore_on_fail = has_keyword(flags, CI_FLAG_IGNOREONFAIL);
    readonly = has_keyword(flags, CI_FLAG_READONLY);
    not_on_serial = has_keyword(flags, CI_FLAG_NOTONSERIAL);
    only_on_serial = has_keyword(flags, CI_FLAG_ONLYONSERIAL);
    not_on_tcpip = has_keyword(flags, CI_FLAG_NOTONTCPIP);
    only_on_tcpip = has_keyword(flags, CI_FLAG_ONLYONTCPIP);
    is_serial_command = has_keyword(flags, MI_FLAG_ISSERIALCOMMAND);
    is_method_command = has_keyword(flags, MI_FLAG_ISMETHODCOMMAND);
    is_calibration_item = has_keyword(flags, CI_FLAG_ISCALIBRATIONITEM);
}

void SimpleCommand::set_data(std::optional<WriteData> new_data) {
    data = std::move(new_data);
    logging::trace(QStringLiteral("setting data for command {} to {}"), quoted(cmd), data_to_string(data));
}

void SimpleCommand::set_write_callbacks(std::vector<std::function<void()>> callbacks) {
    write_callbacks = std::move(callbacks);
}

void SimpleCommand::run_write_callbacks(bool passed) {
    // Taken out first: a callback may hand the command new work, which must not be lost or run now.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(write_callbacks);
    // On failure the taken callbacks are discarded without running.
    if (passed) {
        for (const auto& callback : callbacks) {
            callback();
        }
    }
}

void SimpleCommand::run_read_callbacks(bool passed) {
    // ignore_cmd is set only here and never cleared; a passed read leaves it as it was.
    if (!passed && ignore_on_fail) {
        ignore_cmd = true;
    }
}

QString SimpleCommand::data_to_string(const std::optional<WriteData>& data) {
    if (!data) {
        return QStringLiteral("None");
    }
    QStringList pairs;
    for (const auto& [position, text] : *data) {
        pairs << format(QStringLiteral("({}, {})"), position, quoted(text));
    }
    return QLatin1Char('[') + pairs.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString SimpleCommand::to_string() const {
    return format(QStringLiteral("SimpleCommand(cmd:{} response:{} array:{} data:{})"), quoted(cmd),
                  response ? quoted(*response) : QStringLiteral("None"), array.to_string(),
                  data_to_string(data));
}

} // namespace mirelo
