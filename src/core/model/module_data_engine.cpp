// The command engine of ModuleData: runs command lists over a Device, waits for answers by polling, keeps
// the set-up state, identifies the device variant and reads and writes groups.
#include "model/module_data.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "device/device.h"
#include "device/link_text.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace mirelo {

namespace {

QString text_of(const char* constant) {
    return QString::fromUtf8(constant);
}

// True only when a filter is given and one of its items, split at LIST_SEPARATOR, is the keyword;
// with no filter it is always false.
bool filter_holds(const std::optional<QString>& filter, const char* keyword) {
    return filter && has_keyword(filter->split(text_of(LIST_SEPARATOR)), keyword);
}

// The text "None" stands in for an absent label in log messages.
QString quoted_label(const std::optional<QString>& label) {
    return label ? quoted(*label) : QStringLiteral("None");
}

// A serial link skips commands marked not_on_serial or only_on_tcpip, and a TCP/IP link skips
// those marked not_on_tcpip or only_on_serial. A device that reports neither kind of link skips
// nothing.
bool skipped_on_link(const SimpleCommand& command, const Device& device) {
    if (device.is_serial() && (command.not_on_serial || command.only_on_tcpip)) {
        return true;
    }
    return device.is_tcpip() && (command.not_on_tcpip || command.only_on_serial);
}

// The answer at `k` as a source of values for a widget or attribute with the value pattern `value_re`:
// the answer when its command passed. An answer that MAYFAIL let pass without matching is handed on too,
// but where the value pattern finds nothing in it (an error answer) it gives no value rather than a
// failure of the whole read.
std::optional<QString> value_source(const CommandResult& result, std::size_t k, const QString& value_re) {
    // An index past the end, a failed command or a missing answer gives no value. A command that
    // MAYFAIL or IGNORE_ON_FAIL let pass still counts as passed here.
    if (k >= result.size() || !result.passed[k] || !result.responses[k]) {
        return std::nullopt;
    }
    const QString& answer = *result.responses[k];
    // Only an answer whose command did not really match is tested against the value pattern. An
    // empty value_re hands even such an answer on unchanged.
    if (!result.matched[k] && !value_re.isEmpty() && !compile_pattern(value_re).match(answer).hasMatch()) {
        return std::nullopt;
    }
    return answer;
}

// Keeps `is_running_dev_cmds` true for one run of the variant list, also when an error ends it.
class RunningDeviceCommands {
public:
    // The constructor sets the referenced flag and the destructor clears it. The flag therefore
    // drops back to false when run_cmds throws out of the guarded block, and after a normal
    // return.
    explicit RunningDeviceCommands(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningDeviceCommands() { flag_ = false; }
    RunningDeviceCommands(const RunningDeviceCommands&) = delete;
    RunningDeviceCommands& operator=(const RunningDeviceCommands&) = delete;

private:
    // A reference, so the flag it names must outlive the guard.
    bool& flag_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Commands and answers

QString ModuleData::fill_cmd(const QString& cmd, int index, const std::optional<QString>& data) {
    // A read has no data; its "{data}" gives the empty text rather than failing the whole read.
    const QString data_text = data ? *data : QString(QLatin1String(""));
    // Only the names "index" and "data" get a value. For any other field name the callback returns
    // nothing and format_fields decides what happens.
    return format_fields(cmd, [index, &data_text](const QString& name) -> std::optional<FormatArg> {
        if (name == QLatin1String("index")) {
            return FormatArg(index);
        }
        if (name == QLatin1String("data")) {
            return FormatArg(data_text);
        }
        return std::nullopt;
    });
}

// Fills the template with the first and, when the range has more than one index, the last index,
// with no data. A MireloError from the filling is thrown again as a ModuleConfigError that names
// the template. This catches a bad template when the configuration is checked, not when it is
// first sent.
void ModuleData::check_cmd_template(const SimpleCommand& command) {
    const qint64 count = command.array.count();
    try {
        fill_cmd(command.cmd, command.array.first, std::nullopt);
        if (count > 1) {
            fill_cmd(command.cmd, command.array.at(count - 1), std::nullopt);
        }
    } catch (const MireloError& error) {
        throw ModuleConfigError(
            format(text_of(MODEL_TEMPLATE_CANNOT_BE_FILLED), quoted(command.cmd), error.message()));
    }
}

// Keeps only the brace parts of a template and drops the literal text. For example, with
// "A{index}B}}": i starts at 1, "{index}" is copied whole and i moves to 7, "B" is dropped, and
// the doubled "}}" at 9 is copied and i skips to 10. The result is "{index}}}".
QString ModuleData::template_fields(const QString& cmd) {
    QString fields;
    const int n = cmd.size();
    int i = cmd.indexOf(QLatin1Char('{'));
    const int first_close = cmd.indexOf(QLatin1Char('}'));
    // Scanning starts at whichever brace comes first, so a stray "}" before any "{" is kept.
    if (i < 0 || (first_close >= 0 && first_close < i)) {
        i = first_close;
    }
    // A template without braces has no fields, and the result is empty.
    if (i < 0) {
        return fields;
    }
    // As the filling reads it: outside a field only braces count; a field runs from "{" to the next "}".
    for (; i < n; ++i) {
        const QChar c = cmd.at(i);
        // A "}" is always copied, and so is a "{" followed by another "{". When the next character
        // is the same brace, both are copied and the pair is passed over as one escape.
        if (c == QLatin1Char('}') || (c == QLatin1Char('{') && i + 1 < n && cmd.at(i + 1) == QLatin1Char('{'))) {
            fields += c;
            if (i + 1 < n && cmd.at(i + 1) == c) {
                fields += c;
                ++i;
            }
        } else if (c == QLatin1Char('{')) {
            // A "{" with no later "}" takes the rest of the template as its field.
            const int close = cmd.indexOf(QLatin1Char('}'), i + 1);
            const int end = close < 0 ? n : close + 1;
            fields += QStringView(cmd).mid(i, end - i);
            i = end - 1;
        }
    }
    return fields;
}

// Runs the keep-alive callback, when one is set, so that long waits still let it run.
void ModuleData::poll_keep_alive() const {
    if (keep_alive_) {
        keep_alive_();
    }
}

// Sleeps in slices of at most READ_RESPONSE_WAIT_MS and calls the keep-alive before each slice.
// With 2.5 slices' worth, it sleeps two full slices and then a half one. Zero or a negative time
// neither sleeps nor calls the keep-alive.
void ModuleData::pause(int ms) const {
    while (ms > 0) {
        poll_keep_alive();
        const int slice = std::min(ms, READ_RESPONSE_WAIT_MS);
        QThread::msleep(static_cast<unsigned long>(slice));
        ms -= slice;
    }
}

// Polls the device until the answer gathered so far matches `expected` or the wait runs out. Each
// poll takes one slice of READ_RESPONSE_WAIT_MS, so the loop makes ceil(wait_ms / slice) polls. A
// wait of 0 makes no poll at all and returns an unmatched empty answer. With reuse_response
// nothing is read: the previous answer is tested once.
std::pair<bool, QString> ModuleData::run_cmd(const QString& expected, int wait_ms, Device& device,
                                             bool reuse_response) {
    // When reusing and no previous answer exists, the test runs on the empty text.
    QString answer = reuse_response && previous_response ? *previous_response : QString(QLatin1String(""));
    int remaining = reuse_response ? 1 : wait_ms;
    bool passed = false;
    bool stopped = false;
    const QRegularExpression re = compile_pattern(expected);
    bool first_poll = true;
    while (remaining > 0) {
        poll_keep_alive();
        int added = 0;
        if (!reuse_response) {
            const QByteArray bytes = device.read();
            added = bytes.size();
            answer += QString::fromLatin1(bytes);
        }
        // An empty pattern means no answer is expected, so anything received is warned about and
        // ends the wait unmatched. Silence instead passes at the first poll, because the empty
        // pattern matches the empty text.
        if (expected.isEmpty() && !answer.isEmpty()) {
            logging::warning(text_of(ENGINE_RESPONSE_WHEN_NONE), quoted(answer));
            stopped = true;
            break;
        }
        // Everything received since the command was sent: an answer may come in several pieces. A poll
        // that brought nothing cannot change the outcome, except the first (an empty pattern matches).
        const bool changed = first_poll || added > 0;
        first_poll = false;
        if (changed && re.match(answer).hasMatch()) {
            passed = true;
            logging::debug(text_of(ENGINE_MATCHING_RESPONSE));
            stopped = true;
            break;
        }
        const int sleep_ms = std::min(READ_RESPONSE_WAIT_MS, remaining);
        if (is_running_dev_cmds) {
            logging::trace(text_of(ENGINE_SLEEP_FOUND), sleep_ms, added);
        }
        QThread::msleep(static_cast<unsigned long>(sleep_ms));
        // The whole slice is subtracted even when the last sleep was shorter, so the loop always
        // ends after the computed number of polls.
        remaining -= READ_RESPONSE_WAIT_MS;
    }
    // The "no matching response" message only appears when the wait ran out, not after the
    // empty-pattern warning.
    if (!stopped) {
        logging::debug(text_of(ENGINE_NO_MATCHING_RESPONSE), quoted(answer), quoted(expected));
    }
    // A reused answer leaves previous_response as it was, so several commands with the same text
    // can each test the same answer.
    if (!reuse_response) {
        previous_response = answer;
    }
    return {passed, answer};
}

ModuleData::IndexOutcome ModuleData::execute_index(SimpleCommand& command, int index,
                                                   const std::optional<QString>& data, Device& device,
                                                   bool reuse_duplicate_command, CommandResult& result) {
    // An empty filled text, or a command skipped on this kind of link, is recorded as passed with
    // no answer. Nothing is sent, no pause follows, and the outcome does not count as executed.
    const QString text = fill_cmd(command.cmd, index, data);
    if (text.isEmpty()) {
        result.append(true, std::nullopt, text);
        return {};
    }
    if (skipped_on_link(command, device)) {
        logging::trace(text_of(ENGINE_SKIPPING_COMMAND), quoted(text));
        result.append(true, std::nullopt, text);
        return {};
    }

    // Reuse needs both the flag and the same text as the last command sent in this list. In that
    // case the device is neither flushed nor written to.
    const bool reuse_response = reuse_duplicate_command && previous_cmd && *previous_cmd == text;
    if (!reuse_response) {
        device.flush();
        device.write(text);
        previous_cmd = text;
    }

    IndexOutcome outcome;
    outcome.executed = true;
    bool pass = true;
    std::optional<QString> answer;
    if (command.response) {
        // A command without its own response_wait_ms uses response_wait_ms_default.
        const int wait_ms = command.response_wait_ms.value_or(response_wait_ms_default);
        const auto [matched, received] = run_cmd(*command.response, wait_ms, device, reuse_response);
        pass = matched;
        answer = received;
        // Each empty answer adds to the count of consecutive silent answers. At
        // SILENT_ANSWER_LIMIT the device is told it timed out and a SerialLinkError ends the whole
        // run_cmds. Any non-empty answer resets the count and sets have_response.
        if (received.isEmpty()) {
            ++timeouts;
            if (timeouts >= SILENT_ANSWER_LIMIT) {
                const QString reason = text_of(ENGINE_PORT_TIMED_OUT);
                device.report_timed_out(reason);
                throw SerialLinkError(reason);
            }
        } else {
            timeouts = 0;
            have_response = true;
        }
        // `answered` and the read callbacks get the real match, taken before MAYFAIL or
        // IGNORE_ON_FAIL turn the pass into true. Write callbacks later see only real matches.
        outcome.answered = pass;
        command.run_read_callbacks(pass);
        if (!pass && command.may_fail) {
            logging::debug(text_of(ENGINE_PASS_MAY_FAIL));
            pass = true;
        } else if (!pass && command.ignore_on_fail) {
            logging::debug(text_of(ENGINE_PASS_IGNORE_ON_FAIL));
            pass = true;
        }
    }
    // The command wait follows every command that was actually sent, whether or not it expects an
    // answer.
    pause(command.cmd_wait_ms.value_or(cmd_wait_ms_default));
    // Both values are recorded: the pass as the flags allowed it, and the real match, which
    // value_source reads back.
    result.append(pass, answer, text, outcome.answered);
    return outcome;
}

// Wraps the commands in a list of pointers into `cmds`. The vector must not change size while the
// run is going on. None of these pointers is null.
CommandResults ModuleData::run_cmds(std::vector<SimpleCommand>& cmds, Device& device,
                                    bool reuse_duplicate_command) {
    std::vector<SimpleCommand*> pointers;
    pointers.reserve(cmds.size());
    for (SimpleCommand& command : cmds) {
        pointers.push_back(&command);
    }
    return run_cmds(pointers, device, reuse_duplicate_command);
}

// Fills every text the list would send and throws LinkTextError on the first one that
// link_text_refusal refuses. Null entries are passed over. A write checks only its listed
// positions; a read checks every index of the range.
void ModuleData::check_link_texts(const std::vector<SimpleCommand*>& cmds) {
    const auto check = [](const SimpleCommand& command, int index, const std::optional<QString>& data) {
        const QString text = fill_cmd(command.cmd, index, data);
        if (const std::optional<QString> refusal = link_text_refusal(text)) {
            throw LinkTextError(*refusal);
        }
    };
    for (const SimpleCommand* command : cmds) {
        if (command == nullptr) {
            continue;
        }
        const IndexRange& range = command->array;
        const qint64 count = range.count();
        if (command->data && !command->data->empty()) {
            for (const auto& [position, text] : *command->data) {
                // A position outside the range is run_cmds' to report.
                if (position >= 0 && position < count) {
                    check(*command, range.at(position), text);
                }
            }
        } else {
            for (qint64 position = 0; position < count; ++position) {
                check(*command, range.at(position), std::nullopt);
            }
        }
    }
}

// Returns one CommandResult per entry, in the same order as `cmds`. A null entry becomes a single
// passed record with no text. fill_group_from_results relies on this order to pair results[i] with
// config item i.
CommandResults ModuleData::run_cmds(const std::vector<SimpleCommand*>& cmds, Device& device,
                                    bool reuse_duplicate_command) {
    // A list is sent whole or not at all when one of its texts cannot go over the link.
    check_link_texts(cmds);
    // Cleared so that neither command reuse nor answer reuse reaches across two lists.
    previous_cmd.reset();
    previous_response.reset();
    CommandResults results;
    results.reserve(cmds.size());
    for (SimpleCommand* command : cmds) {
        CommandResult result;
        if (command == nullptr) {
            result.append(true, std::nullopt, std::nullopt);
            results.push_back(std::move(result));
            continue;
        }
        // Indices are taken one by one: a long range is never built as a list before anything is sent.
        const IndexRange& range = command->array;
        const qint64 count = range.count();
        bool any_executed = false;
        bool all_answered = true;
        auto run_index = [&](int index, const std::optional<QString>& data) {
            const IndexOutcome outcome =
                execute_index(*command, index, data, device, reuse_duplicate_command, result);
            if (outcome.executed) {
                any_executed = true;
                all_answered = all_answered && outcome.answered;
            }
        };
        if (command->data && !command->data->empty()) {
            // A write sends only its listed positions, each with its own data text, mapped to
            // indices through range.at(position).
            const WriteData data = *command->data;
            // Checked before anything is sent, so that a write never stops half-way over a bad position.
            for (const auto& pair : data) {
                // The position must lie in 0..count-1. With a range of 4 indices, position 4
                // throws before any index of this command is sent. Earlier commands of the list
                // have already run.
                if (pair.first < 0 || pair.first >= count) {
                    throw ModuleConfigError(format(text_of(ENGINE_POSITION_OUTSIDE_RANGE), pair.first,
                                                   quoted(command->cmd), command->array.to_string()));
                }
            }
            for (const auto& [position, text] : data) {
                run_index(range.at(position), text);
            }
        } else {
            for (qint64 position = 0; position < count; ++position) {
                run_index(range.at(position), std::nullopt);
            }
        }
        // The commits of a write follow the whole command: a widget counts as written only when every
        // index it was sent for was answered as expected.
        if (any_executed) {
            command->run_write_callbacks(all_answered);
        }
        results.push_back(std::move(result));
    }
    // The text of every answer is only built when someone reads it.
    if (logging::is_enabled_for(LOG_TRACE)) {
        logging::trace(text_of(ENGINE_RUN_CMDS_RESULTS), results_to_string(results));
    }
    return results;
}

// ---------------------------------------------------------------------------------------------------------
// Reset and set-up

void ModuleData::start_link_session() {
    // Clears all set-up state, including the TCP/IP pair that forget_setup keeps, as well as the
    // silent-answer count and the reuse memory.
    forget_setup();
    have_setup_for_tcpip_on = false;
    have_setup_for_tcpip_off = false;
    timeouts = 0;
    previous_cmd.reset();
    previous_response.reset();
}

// The set-up flags are forgotten even when the reset failed.
RunResult ModuleData::run_reset_cmds(Device& device) {
    logging::debug(text_of(ENGINE_RUNNING_RESET));
    const RunResult run = run_all(reset_cmds, device);
    forget_setup();
    return run;
}

// A reset leaves the device out of configuration mode, whether it passed or not.
void ModuleData::forget_setup() {
    // The TCP/IP pair is left as it is; only start_link_session clears it.
    have_setup_for_read_on = false;
    have_setup_for_read_off = false;
    have_setup_for_write_on = false;
    have_setup_for_write_off = false;
    written_since_write_setup_ = false;
}

RunResult ModuleData::run_all(std::vector<SimpleCommand>& cmds, Device& device) {
    RunResult run;
    run.results = run_cmds(cmds, device);
    run.passed = all_passed(run.results);
    return run;
}

// Sends nothing when the set-up is already on. After a pass it marks the pair on and not off.
// After a failure both flags stay, so the next call tries again.
RunResult ModuleData::run_setup_pair_on(std::vector<SimpleCommand>& cmds, bool& on, bool& off,
                                        const char* running, const char* skipping, Device& device) {
    if (on) {
        logging::debug(text_of(skipping));
        return {};
    }
    logging::debug(text_of(running));
    RunResult run = run_all(cmds, device);
    if (run.passed) {
        on = true;
        off = false;
    }
    return run;
}

RunResult ModuleData::run_setup_pair_off(std::vector<SimpleCommand>& cmds, bool& on, bool& off,
                                         const char* running, const char* skipping, Device& device) {
    // Runs only after a successful set-up that has not been cleaned up yet. `on` is cleared even
    // when the clean-up fails, so the next set-up call sends again.
    if (off || !on) {
        logging::debug(text_of(skipping));
        return {};
    }
    logging::debug(text_of(running));
    RunResult run = run_all(cmds, device);
    if (run.passed) {
        off = true;
    }
    on = false;
    return run;
}

RunResult ModuleData::run_setup_read_on_cmds(Device& device) {
    return run_setup_pair_on(setup_read_on_cmds, have_setup_for_read_on, have_setup_for_read_off,
                             ENGINE_RUNNING_SETUP_READ, ENGINE_SKIPPING_SETUP_READ, device);
}

RunResult ModuleData::run_setup_read_off_cmds(Device& device) {
    return run_setup_pair_off(setup_read_off_cmds, have_setup_for_read_on, have_setup_for_read_off,
                              ENGINE_RUNNING_CLEANUP_READ, ENGINE_SKIPPING_CLEANUP_READ, device);
}

RunResult ModuleData::run_setup_write_on_cmds(Device& device) {
    // The record of writes starts over only when a fresh set-up is about to be sent. Repeated
    // calls while the set-up is on keep it.
    if (!have_setup_for_write_on) {
        written_since_write_setup_ = false;
    }
    return run_setup_pair_on(setup_write_on_cmds, have_setup_for_write_on, have_setup_for_write_off,
                             ENGINE_RUNNING_SETUP_WRITE, ENGINE_SKIPPING_SETUP_WRITE, device);
}

RunResult ModuleData::run_setup_write_off_cmds(Device& device) {
    return run_setup_pair_off(setup_write_off_cmds, have_setup_for_write_on, have_setup_for_write_off,
                              ENGINE_RUNNING_CLEANUP_WRITE, ENGINE_SKIPPING_CLEANUP_WRITE, device);
}

RunResult ModuleData::finish_write_setup(Device& device) {
    // The real write clean-up runs when something was written. It also runs when the set-up is not
    // on or the clean-up already happened, and then run_setup_pair_off skips it.
    if (written_since_write_setup_ || !have_setup_for_write_on || have_setup_for_write_off) {
        return run_setup_write_off_cmds(device);
    }
    // The write clean-up may store the configuration (the demo families' does). A session that wrote
    // nothing must not store whatever the device holds unsaved: it leaves the set-up as a read does.
    logging::debug(text_of(ENGINE_CLEANUP_NOTHING_WRITTEN));
    RunResult run = run_all(setup_read_off_cmds, device);
    // The read clean-up's outcome stands for the write clean-up. The read flags are left as they
    // were.
    have_setup_for_write_off = run.passed;
    have_setup_for_write_on = false;
    return run;
}

// The TCP/IP pair switches back and forth: each side runs unless it already did, and clears the other.
RunResult ModuleData::run_setup_toggle(std::vector<SimpleCommand>& cmds, bool& done, bool& other,
                                       const char* running, const char* skipping, Device& device) {
    if (done) {
        logging::debug(text_of(skipping));
        return {};
    }
    // The other side is cleared before sending, so after a failed run neither side is marked done.
    other = false;
    logging::debug(text_of(running));
    RunResult run = run_all(cmds, device);
    if (run.passed) {
        done = true;
    }
    return run;
}

RunResult ModuleData::run_setup_tcpip_on_cmds(Device& device) {
    return run_setup_toggle(setup_tcpip_on_cmds, have_setup_for_tcpip_on, have_setup_for_tcpip_off,
                            ENGINE_RUNNING_TCPIP_ON, ENGINE_SKIPPING_TCPIP_ON, device);
}

RunResult ModuleData::run_setup_tcpip_off_cmds(Device& device) {
    return run_setup_toggle(setup_tcpip_off_cmds, have_setup_for_tcpip_off, have_setup_for_tcpip_on,
                            ENGINE_RUNNING_TCPIP_OFF, ENGINE_SKIPPING_TCPIP_OFF, device);
}

// ---------------------------------------------------------------------------------------------------------
// Device variant

VariantResult ModuleData::find_device_variant(Device& device, bool reset) {
    // Cleared so that the second returned value tells whether the device answered anything during
    // this search.
    have_response = false;
    logging::debug(text_of(ENGINE_FINDING_VARIANT));
    if (reset && !run_reset_cmds(device).passed) {
        logging::debug(text_of(ENGINE_RESET_FAILED));
        return {false, have_response};
    }
    if (!run_setup_read_on_cmds(device).passed) {
        logging::debug(text_of(ENGINE_SETUP_READ_ON_FAILED));
        return {false, have_response};
    }
    const bool found = run_device_variant_cmds(device);
    // A failed read clean-up reports no variant even when one was found.
    if (!run_setup_read_off_cmds(device).passed) {
        logging::debug(text_of(ENGINE_SETUP_READ_OFF_FAILED));
        return {false, have_response};
    }
    return {found, have_response};
}

// The variant commands run with reuse, so commands with the same text send once and test their
// patterns against one answer. The first command whose first index passed wins, so list order sets
// priority.
bool ModuleData::run_device_variant_cmds(Device& device) {
    logging::debug(text_of(ENGINE_RUNNING_VARIANT));
    QString sn = text_of(INVALID_SN);
    CommandResults results;
    {
        const RunningDeviceCommands running(is_running_dev_cmds);
        results = run_cmds(device_variant_cmds, device, true);
    }
    for (std::size_t i = 0; i < results.size() && i < device_variant_cmds.size(); ++i) {
        const CommandResult& result = results[i];
        if (result.passed.empty() || !result.passed.front()) {
            continue;
        }
        SimpleCommand& command = device_variant_cmds[i];
        const std::optional<QString>& answer = result.responses.front();
        if (command.variant_sn_re && answer) {
            // A pattern without a captured serial leaves INVALID_SN in place.
            sn = serial_from_answer(*command.variant_sn_re, *answer).value_or(sn);
        }
        // Made also when the serial number stayed unknown, so that a later check always has a command.
        command.variant_sn = sn;
        // Each successful identification appends one more command to device_sn_cmds.
        add_sn_command(command);
        device_variant = command.variant_name;
        device_dfvn = command.variant_dfvn;
        device_sn = sn;
        logging::info(text_of(ENGINE_FOUND_VARIANT), device_variant, device_dfvn, device_sn);
        return true;
    }
    logging::info(text_of(ENGINE_NO_VARIANT));
    return false;
}

// Needs a match in which capture group 1 took part. A missing or unused group 1 gives no serial.
std::optional<QString> ModuleData::serial_from_answer(const QString& pattern, const QString& answer) {
    const QRegularExpressionMatch match = compile_pattern(pattern).match(answer);
    if (!match.hasMatch() || match.capturedStart(1) < 0) {
        return std::nullopt;
    }
    return match.captured(1);
}

// The serial check resends the variant command with its range and waits, and expects the serial
// pattern as its answer. Its flags are not copied from the variant command.
void ModuleData::add_sn_command(const SimpleCommand& variant_cmd) {
    SimpleCommand sn_cmd;
    sn_cmd.cmd = variant_cmd.cmd;
    sn_cmd.array = variant_cmd.array;
    sn_cmd.cmd_wait_ms = variant_cmd.cmd_wait_ms;
    sn_cmd.response_wait_ms = variant_cmd.response_wait_ms;
    sn_cmd.response = variant_cmd.variant_sn_re;
    device_sn_cmds.push_back(std::move(sn_cmd));
}

// ---------------------------------------------------------------------------------------------------------
// Groups

bool ModuleData::refuse_invalid_answer(ConfigItem& item, CommandResult& result) {
    // Only the first widget that finds a fault in its answers is handled; the method returns true
    // at once. Only the first index's pass and match are changed.
    for (const auto& widget : item.widgets) {
        ValueList answers;
        for (std::size_t k = 0; k < result.size(); ++k) {
            answers.push_back(value_source(result, k, widget->value_re));
        }
        const QString fault = widget->answer_fault(answers);
        if (fault.isEmpty()) {
            continue;
        }
        // Names the first sent text, or the read template when the result recorded none.
        logging::warning(text_of(ENGINE_INVALID_ANSWER), quoted(result.cmds.front().value_or(item.read_cmd.cmd)),
                         quoted(widget->label), fault);
        // As if the answer had not matched: the flags that let a failed command pass still do.
        SimpleCommand& command = item.read_cmd;
        command.run_read_callbacks(false);
        result.passed.front() = command.may_fail || command.ignore_on_fail;
        result.matched.front() = false;
        return true;
    }
    return false;
}

void ModuleData::fill_group_from_results(Group& group, CommandResults& results) {
    // Results and config items are paired by position; extras on either side are ignored.
    const std::size_t count = std::min(results.size(), group.config_items.size());
    for (std::size_t i = 0; i < count; ++i) {
        ConfigItem& item = *group.config_items[i];
        CommandResult& result = results[i];
        // An answer that a widget of the item cannot take fills nothing of the item.
        const bool refused = refuse_invalid_answer(item, result);
        // An ignored command still went through the refusal check and its callbacks, but its item
        // keeps no attributes or widgets.
        if (item.read_cmd.ignore_cmd) {
            item.attributes.clear();
            item.widgets.clear();
            continue;
        }
        for (AttributeItem& attribute : item.attributes) {
            // Attributes take only the first index's answer. Widgets get one value per index, any
            // of which may be absent.
            const std::optional<QString> first_answer =
                refused ? std::nullopt : value_source(result, 0, attribute.value_re);
            if (!first_answer) {
                continue;
            }
            attribute.set_value(*first_answer);
            // A non-empty value_original on the attribute is also stored on the module data under
            // the attribute's name.
            if (attribute.value_original && !attribute.value_original->isEmpty()) {
                logging::debug(text_of(ENGINE_CREATING_ATTRIBUTE), attribute.name, *attribute.value_original);
                set_attribute(attribute.name, *attribute.value_original);
            }
        }
        for (const auto& widget : item.widgets) {
            ValueList answers;
            for (std::size_t k = 0; k < result.size(); ++k) {
                answers.push_back(refused ? std::nullopt : value_source(result, k, widget->value_re));
            }
            widget->set_value(answers, *this);
        }
    }
}

GroupReadResult ModuleData::run_group_read_cmds(Group& group, Device& device,
                                                const std::optional<QString>& item_filter) {
    logging::debug(text_of(ENGINE_READING_GROUP), group.name);
    if (!run_setup_read_on_cmds(device).passed) {
        logging::debug(text_of(ENGINE_SETUP_READ_ON_FAILED));
        return {true, false, {}};
    }
    if (group.setup_tcpip && !run_setup_tcpip_on_cmds(device).passed) {
        return {true, false, {}};
    }
    // Filtered items may come back as null entries, which run_cmds keeps in place so results still
    // line up with config items.
    const std::vector<SimpleCommand*> cmds = group.get_read_cmds(item_filter);
    GroupReadResult read;
    read.results = run_cmds(cmds, device);
    fill_group_from_results(group, read.results);
    read.passed = all_passed(read.results);
    // The TCP/IP clean-up's outcome is not checked. The read set-up is left on here.
    if (group.setup_tcpip) {
        run_setup_tcpip_off_cmds(device);
    }
    return read;
}

GroupWriteResult ModuleData::run_group_write_cmds(Group& group, Device& device, bool write_all,
                                                  const std::optional<QString>& item_filter) {
    logging::debug(text_of(ENGINE_WRITING_GROUP), group.name);
    if (!run_setup_write_on_cmds(device).passed) {
        return {true, false, {}, false};
    }
    if (group.setup_tcpip && !run_setup_tcpip_on_cmds(device).passed) {
        return {true, false, {}, false};
    }
    const std::vector<SimpleCommand*> cmds = group.get_write_cmds(write_all, item_filter);
    GroupWriteResult write;
    logging::trace(text_of(ENGINE_WRITE_COMMANDS));
    const bool tracing = logging::is_enabled_for(LOG_TRACE);
    for (const SimpleCommand* command : cmds) {
        if (tracing) {
            logging::trace(QStringLiteral("  ") + (command ? command->to_string() : QStringLiteral("None")));
        }
        // Null entries, which stand for items with nothing to write, do not count as commands.
        write.any_cmds = write.any_cmds || command != nullptr;
    }
    if (!write.any_cmds) {
        logging::trace(text_of(ENGINE_NO_COMMANDS));
    }
    // Counted before sending: a write that fails half-way has still changed the device.
    written_since_write_setup_ = written_since_write_setup_ || write.any_cmds;
    write.results = run_cmds(cmds, device);
    write.passed = all_passed(write.results);
    if (group.setup_tcpip) {
        run_setup_tcpip_off_cmds(device);
    }
    return write;
}

// ---------------------------------------------------------------------------------------------------------
// Visibility

bool ModuleData::should_read(const Group& group, const Device* device, bool /*at_home*/,
                             const std::optional<QString>& group_filter) {
    // Without a device the link checks are skipped. When the filter names
    // FILTER_ISCALIBRATIONGROUP, only calibration groups pass. at_home plays no part here.
    if (device != nullptr) {
        if (device->is_serial() && (group.not_on_serial || group.only_on_tcpip)) {
            logging::trace(text_of(ENGINE_SKIP_READ_SERIAL), quoted_label(group.label));
            return false;
        }
        if (device->is_tcpip() && (group.not_on_tcpip || group.only_on_serial)) {
            logging::trace(text_of(ENGINE_SKIP_READ_TCPIP), quoted_label(group.label));
            return false;
        }
    }
    return !(filter_holds(group_filter, FILTER_ISCALIBRATIONGROUP) && !group.is_calibration_group);
}

bool ModuleData::should_write(const Group& group, const Device* device, bool at_home,
                              const std::optional<QString>& group_filter) {
    // Called with its default arguments, so the group filter is applied only below.
    if (!should_read(group, device)) {
        return false;
    }
    // With any group filter given, only the calibration check applies and only_at_home is not
    // checked.
    if (group_filter) {
        return !(filter_holds(group_filter, FILTER_ISCALIBRATIONGROUP) && !group.is_calibration_group);
    }
    if (!at_home && group.only_at_home) {
        logging::trace(text_of(ENGINE_SKIP_WRITE_GROUP), quoted_label(group.label));
        return false;
    }
    return true;
}

// A group that would not be read is never shown. A group marked only_at_home is hidden away from
// home.
bool ModuleData::should_show_group(const Group& group, const Device* device, bool at_home) {
    if (!should_read(group, device)) {
        logging::trace(text_of(ENGINE_SKIP_SHOW_UNREAD), quoted_label(group.label));
        return false;
    }
    if (!at_home && group.only_at_home) {
        logging::trace(text_of(ENGINE_SKIP_SHOW_AT_HOME), quoted_label(group.label));
        return false;
    }
    return true;
}

bool ModuleData::should_show_menu(const Menu& menu, bool at_home) {
    // Menus are hidden only for only_at_home away from home; no link check applies to them.
    if (!at_home && menu.only_at_home) {
        logging::trace(text_of(ENGINE_SKIP_SHOW_MENU), quoted_label(menu.label));
        return false;
    }
    return true;
}

} // namespace mirelo
