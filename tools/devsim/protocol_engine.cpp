/*
 * Turns the received byte stream into commands and answers each one from a DeviceState.
 * CommandFramer cuts the stream at carriage returns. answer checks the family's prefix, handles
 * the pager family's bare commands (empty, I, Z, &W, &F), then matches the +NAME[op]argument form;
 * it tries control_command first and falls back to parameter_command, which reads or writes the
 * working ParameterStore. Commands that change the stored configuration call on_stored through
 * stored_changed. Every answer ends in CR: OK, ERROR:n, or +NAME=value.
 */
#include "protocol_engine.h"

#include <QRegularExpression>

namespace mirelo::devsim {

namespace {

const QByteArray OK = QByteArrayLiteral("OK\r");

QByteArray error(int code) {
    // For example, error(5) gives the bytes ERROR:5 followed by CR.
    return QByteArrayLiteral("ERROR:") + QByteArray::number(code) + '\r';
}

enum ErrorCode {
    UNKNOWN_COMMAND = 1,
    BAD_VALUE = 2,
    NOT_IN_CONFIG_MODE = 3,
    NETWORK_LOCKED = 4,
    BAD_INDEX = 5,
    READ_ONLY = 6,
    NOT_ON_VARIANT = 7,
};

QByteArray reply(const QString& name, const QString& value) {
    // For example, reply("CFGMODE", "1") gives +CFGMODE=1 followed by CR; characters outside
    // Latin-1 do not survive toLatin1.
    return (QLatin1Char('+') + name + QLatin1Char('=') + value + QLatin1Char('\r')).toLatin1();
}

// A decimal index within first..last, or -1.
int parse_index(const QString& text, int first, int last) {
    // Only one to four plain digits are accepted, so signs, spaces and longer numbers give -1.
    // Leading zeros are fine: "007" within 1..60 gives 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    if (!digits.match(text).hasMatch()) {
        return -1;
    }
    const int index = text.toInt();
    return index >= first && index <= last ? index : -1;
}

} // namespace

QList<QByteArray> CommandFramer::feed(const QByteArray& bytes) {
    QList<QByteArray> commands;
    // A CR ends a command and an LF is ignored wherever it appears, so "ATI\r\n" and "\nATI\r"
    // both yield "ATI". Consecutive CRs yield nothing extra. Bytes after the last CR stay in
    // pending_ for the next call.
    for (const char c : bytes) {
        if (c == '\n') {
            continue;
        }
        if (c == '\r') {
            if (!pending_.isEmpty()) {
                commands.append(pending_);
            }
            pending_.clear();
            continue;
        }
        pending_.append(c);
    }
    return commands;
}

ProtocolEngine::ProtocolEngine(DeviceState& state) : state_(state) {}

void ProtocolEngine::stored_changed() {
    if (on_stored) {
        on_stored();
    }
}

QByteArray ProtocolEngine::identification() const {
    const DeviceVariant& v = state_.variant();
    return reply(QStringLiteral("ID"),
                 v.model + QLatin1Char(',') + v.dfvn + QLatin1Char(',') + state_.serial());
}

QByteArray ProtocolEngine::answer(const QByteArray& command) {
    const QString text = QString::fromLatin1(command);
    const QString prefix = state_.profile().prefix();
    // A command without the family's prefix gets ERROR:1 before anything else is looked at.
    if (!text.startsWith(prefix)) {
        return error(UNKNOWN_COMMAND);
    }
    const QString rest = text.mid(prefix.size());
    const bool pager = state_.profile().family() == Family::PagerEncoder;
    // These bare forms exist only for the pager family. &W needs config mode but &F does not, and
    // Z restarts without checking config mode.
    if (pager) {
        if (rest.isEmpty()) {
            return OK;
        }
        if (rest == QLatin1String("I")) {
            return identification();
        }
        if (rest == QLatin1String("Z")) {
            state_.restart();
            return OK;
        }
        if (rest == QLatin1String("&W")) {
            if (!state_.config_mode) {
                return error(NOT_IN_CONFIG_MODE);
            }
            state_.store();
            stored_changed();
            return OK;
        }
        if (rest == QLatin1String("&F")) {
            state_.reset_user_parameters();
            stored_changed();
            return OK;
        }
    }
    // The name is an uppercase letter followed by uppercase letters or digits, and the match is
    // greedy. "+CHEN?3" gives name CHEN, op '?' and argument 3, while "+TEST1" gives name TEST1
    // with no op, not TEST with argument 1. DotMatchesEverything lets the argument contain any
    // byte.
    static const QRegularExpression form(QStringLiteral("^\\+([A-Z][A-Z0-9]*)([?=]?)(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(rest);
    if (!m.hasMatch()) {
        return error(UNKNOWN_COMMAND);
    }
    const QString name = m.captured(1);
    const QString op_text = m.captured(2);
    const QChar op = op_text.isEmpty() ? QChar() : op_text.at(0);
    bool handled = false;
    // handled tells apart "not a control command" from a control command whose answer happens to
    // be empty; only in the first case does parameter_command run.
    const QByteArray control = control_command(name, op, m.captured(3), handled);
    if (handled) {
        return control;
    }
    return parameter_command(name, op, m.captured(3));
}

QByteArray ProtocolEngine::control_command(const QString& name, QChar op, const QString& argument,
                                           bool& handled) {
    // handled starts out true so that every early return below counts as handled; it is cleared
    // only when no branch matched.
    handled = true;
    const bool pager = state_.profile().family() == Family::PagerEncoder;
    const bool set = op == QLatin1Char('=');
    // A query must have an empty argument, so "+CFGMODE?x" is not a query; with op '?' it is not a
    // set either, so it falls to ERROR:1.
    const bool query = op == QLatin1Char('?') && argument.isEmpty();
    if (name == QLatin1String("CFGMODE")) {
        if (query) {
            return reply(name, state_.config_mode ? QStringLiteral("1") : QStringLiteral("0"));
        }
        if (set && (argument == QLatin1String("0") || argument == QLatin1String("1"))) {
            state_.config_mode = argument == QLatin1String("1");
            // Leaving config mode also relocks the network parameters, so they must be unlocked
            // again after the next +CFGMODE=1.
            if (!state_.config_mode) {
                state_.network_unlocked = false;
            }
            return OK;
        }
        return set ? error(BAD_VALUE) : error(UNKNOWN_COMMAND);
    }
    if (name == QLatin1String("NETCFG")) {
        if (!set) {
            return error(UNKNOWN_COMMAND);
        }
        // NETCFG=0 works outside config mode, and a bad value is reported before the missing
        // config mode. For example, NETCFG=2 outside config mode gives ERROR:2, not ERROR:3.
        if (argument == QLatin1String("0")) {
            state_.network_unlocked = false;
            return OK;
        }
        if (argument != QLatin1String("1")) {
            return error(BAD_VALUE);
        }
        if (!state_.config_mode) {
            return error(NOT_IN_CONFIG_MODE);
        }
        state_.network_unlocked = true;
        return OK;
    }
    if (name == QLatin1String("TXKEY")) {
        if (!set) {
            return error(UNKNOWN_COMMAND);
        }
        // TXKEY only validates its argument (1 to 60) and changes nothing; parse_index never
        // returns 0 here because first is 1.
        return parse_index(argument, 1, 60) > 0 ? OK : error(BAD_VALUE);
    }
    if (pager && name == QLatin1String("TEST")) {
        if (!set) {
            return error(UNKNOWN_COMMAND);
        }
        if (argument != QLatin1String("1") && argument != QLatin1String("2")) {
            return error(BAD_VALUE);
        }
        // TEST=2 is refused on any variant except TX2, while TEST=1 works on every pager variant.
        if (argument == QLatin1String("2") && state_.variant().key != QLatin1String("TX2")) {
            return error(NOT_ON_VARIANT);
        }
        // An empty or non-numeric PGCOUNT reads as 0, so the first test sets it to "1". It is
        // written through set_counter, and TEST is not checked against config mode.
        const QString count =
            QString::number(state_.working().value(QStringLiteral("PGCOUNT")).toLongLong() + 1);
        state_.set_counter(QStringLiteral("PGCOUNT"), count);
        return OK;
    }
    // Bare means no op and no argument: "+CLRCNT" matches, but "+CLRCNT=" and "+CLRCNT?" do not
    // and go on to parameter_command.
    const bool bare = op.isNull() && argument.isEmpty();
    if (pager && name == QLatin1String("CLRCNT") && bare) {
        state_.set_counter(QStringLiteral("PGCOUNT"), QStringLiteral("0"));
        return OK;
    }
    if (pager && name == QLatin1String("SELFTEST") && bare) {
        return reply(name, QStringLiteral("PASS"));
    }
    if (!pager) {
        if (name == QLatin1String("ID") && query) {
            return identification();
        }
        if (name == QLatin1String("RST") && bare) {
            state_.restart();
            return OK;
        }
        if (name == QLatin1String("SAVE") && bare) {
            if (!state_.config_mode) {
                return error(NOT_IN_CONFIG_MODE);
            }
            state_.store();
            stored_changed();
            return OK;
        }
        if (name == QLatin1String("CFG") && set) {
            if (argument != QLatin1String("1")) {
                return error(BAD_VALUE);
            }
            state_.reset_user_parameters();
            stored_changed();
            return OK;
        }
    }
    // No control command matched, so answer hands the same name, op and argument to
    // parameter_command.
    handled = false;
    return {};
}

QByteArray ProtocolEngine::parameter_command(const QString& name, QChar op, const QString& argument) {
    const ParameterSpec* spec = state_.profile().parameter(name);
    // The checks run in a fixed order that decides which error is reported: unknown name or no op
    // (1), variant (7), config mode (3), network lock (4); then index (5), read-only (6) and value
    // (2). Because read-only is checked only for writes, a read-only parameter can still be
    // queried.
    if (spec == nullptr || op.isNull()) {
        return error(UNKNOWN_COMMAND);
    }
    if (!spec->available_on(state_.variant().key)) {
        return error(NOT_ON_VARIANT);
    }
    if (!state_.config_mode) {
        return error(NOT_IN_CONFIG_MODE);
    }
    if (spec->network && !state_.network_unlocked) {
        return error(NETWORK_LOCKED);
    }
    const bool indexed = spec->kind == ParameterKind::Indexed;
    ParameterStore& working = state_.working();
    if (op == QLatin1Char('?')) {
        if (!indexed) {
            // A non-indexed parameter queried with an argument gets ERROR:5.
            return argument.isEmpty() ? reply(name, working.value(name)) : error(BAD_INDEX);
        }
        const int index = parse_index(argument, spec->first, spec->last);
        if (index < 0) {
            return error(BAD_INDEX);
        }
        // The position in the list is the index minus spec->first. With first = 1, "+CHEN?3" reads
        // element 2 and replies "+CHEN=3," followed by that value.
        return reply(name,
                     QString::number(index) + QLatin1Char(',') + working.value(name, index - spec->first));
    }
    int position = 0;
    QString value = argument;
    if (indexed) {
        const int comma = argument.indexOf(QLatin1Char(','));
        // An indexed write is "index,value": "3,1" gives index 3 and value 1. A missing comma or a
        // bad index gives ERROR:5, and the value may itself contain commas.
        const int index = comma < 0 ? -1 : parse_index(argument.left(comma), spec->first, spec->last);
        if (index < 0) {
            return error(BAD_INDEX);
        }
        position = index - spec->first;
        value = argument.mid(comma + 1);
    }
    if (spec->read_only) {
        return error(READ_ONLY);
    }
    // A spec without an accepts function refuses every write with ERROR:2.
    if (!spec->accepts || !spec->accepts(value, working)) {
        return error(BAD_VALUE);
    }
    // The stores_instead substitute is applied after validation, so the injected value need not
    // pass accepts and the answer is still OK. sync_derived then runs on the value actually
    // stored.
    working.set(name, position, stores_instead.value(name, value));
    state_.sync_derived(working);
    return OK;
}

} // namespace mirelo::devsim
