// Device answers into widgets: the engine's build-up of a group read (attributes into the store, then the
// widgets filled from the answers through their value patterns, ranges, maps, masks and inlined places)
// and WidgetItem::set_value itself, followed by what a page and a write do with the values: edits through
// the callback, changed positions, the write data and the commit.
//
// The input is a widget description, a line "=====", the attribute store, and then one part per executed
// index of the read command (the answers, in order). The description holds lines "key=value":
//   value=PATTERN      the value pattern (no such line: the module's default; "value=" alone: empty)
//   range=a,b,c        map=x,y,z        flags=K1,K2
//   mask=NAME          attrmap=NAME     (widget attributes, naming entries of the store)
//   inlined=OFFSET,LENGTH               (no such line: an indexed item)
//   join=TEXT          attribute=PATTERN (an item attribute named "fuzzed" with that pattern)
//   mayfail            ignoreonfail     (flags of the read command)
// The store part holds lines "name=value". An answer part starting with "!" stands for a failed index (no
// answer) and "?" for an answer that a failing flag let pass without matching; "*N:UNIT*" in an answer
// stands for UNIT repeated N times (so that an answer can be longer than the input).
#include "app/errors.h"
#include "definitions/module.h"
#include "fuzz_support.h"
#include "model/module_data.h"

#include <QRegularExpression>

#include <algorithm>

using namespace mirelo;

namespace {

// Keeps one run small enough for the fuzzer's speed, yet long enough to pass the array limit.
constexpr int MAX_REPEATED_SIZE = 256 * 1024;
constexpr int MAX_ANSWERS = 64;
constexpr int MAX_INLINED_LENGTH = 4096;

[[noreturn]] void fail() {
    __builtin_trap();
}

struct Description {
    WidgetOptions widget;
    std::optional<QString> attribute_pattern;
    std::optional<QString> join;
    QStringList read_flags;
};

int small_number(const QString& text, int bound) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::clamp(n, 0, bound) : 0;
}

Description describe(const QByteArray& part) {
    Description d;
    d.widget.label = QStringLiteral("fuzzed");
    d.widget.widget = QStringLiteral("LINEEDIT");
    for (const QByteArray& raw : part.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        const int equals = line.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? line : line.left(equals);
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        if (key == QLatin1String("value")) {
            d.widget.value_re = value;
        } else if (key == QLatin1String("range")) {
            d.widget.value_range = value.split(QLatin1Char(','));
        } else if (key == QLatin1String("map")) {
            d.widget.value_map = value.split(QLatin1Char(','));
        } else if (key == QLatin1String("flags")) {
            d.widget.flags = value.split(QLatin1Char(','));
        } else if (key == QLatin1String("mask")) {
            d.widget.attr_dict.insert(QStringLiteral("mask"), value);
        } else if (key == QLatin1String("attrmap")) {
            d.widget.attr_dict.insert(QStringLiteral("map"), value);
        } else if (key == QLatin1String("inlined")) {
            const QStringList numbers = value.split(QLatin1Char(','));
            d.widget.read_array_inlined = InlinedArray{small_number(numbers.value(0), MAX_ANSWERS),
                                                       small_number(numbers.value(1), MAX_INLINED_LENGTH)};
        } else if (key == QLatin1String("join")) {
            d.join = value;
        } else if (key == QLatin1String("attribute")) {
            d.attribute_pattern = value;
        } else if (key == QLatin1String("mayfail")) {
            d.read_flags << QStringLiteral("MAYFAIL");
        } else if (key == QLatin1String("ignoreonfail")) {
            d.read_flags << QStringLiteral("IGNOREONFAIL");
        }
    }
    return d;
}

// A definition would refuse a pattern that does not compile, or a map and range of different lengths.
bool loadable(const Description& d) {
    try {
        for (const std::optional<QString>& pattern : {d.widget.value_re, d.attribute_pattern}) {
            if (pattern && !pattern->isEmpty()) {
                compile_definition_pattern(*pattern);
            }
        }
    } catch (const InvalidPatternError&) {
        return false;
    }
    return !(d.widget.value_range && d.widget.value_map &&
             d.widget.value_range->size() != d.widget.value_map->size());
}

void fill_store(ModuleData& module, const QByteArray& part) {
    for (const QByteArray& raw : part.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            module.set_attribute(line.left(equals), line.mid(equals + 1));
        }
    }
}

// One executed index: the pass flag, the answer and whether it matched.
struct Answer {
    bool passed = true;
    std::optional<QString> text;
    bool matched = true;
};

Answer answer_of(QByteArray part) {
    Answer a;
    if (part.startsWith('!')) {
        a.passed = false;
        a.matched = false;
        part = part.mid(1);
    } else if (part.startsWith('?')) {
        a.matched = false;
        part = part.mid(1);
    }
    // "HEAD*N:UNIT*TAIL": UNIT repeated N times between HEAD and TAIL.
    static const QRegularExpression repeat(QStringLiteral("\\*([0-9]{1,9}):"));
    const QRegularExpressionMatch m = repeat.match(QString::fromLatin1(part));
    if (m.hasMatch()) {
        const int end = part.indexOf('*', m.capturedEnd());
        const QByteArray unit = part.mid(m.capturedEnd(), end < 0 ? -1 : end - m.capturedEnd());
        const int times = small_number(m.captured(1), MAX_REPEATED_SIZE);
        const QByteArray repeated =
            unit.isEmpty() ? QByteArray()
                           : unit.repeated(std::min(times, MAX_REPEATED_SIZE / int(unit.size())));
        part = part.left(m.capturedStart()) + repeated + (end < 0 ? QByteArray() : part.mid(end + 1));
    }
    a.text = QString::fromLatin1(part);
    return a;
}

// The three value lists of a filled widget always line up, and an inlined widget never holds more than
// the array limit.
void check_filled(const WidgetItem& widget) {
    if (widget.value_original->size() != widget.value_current->size() ||
        widget.mapped_value.size() != widget.value_original->size() ||
        *widget.value_original != *widget.value_current) {
        fail();
    }
    if (widget.read_array_inlined && widget.value_original->size() > std::size_t(MAX_ARRAY_INDICES)) {
        fail();
    }
}

// What a page and a write do next: every position edited, the write data computed and committed.
void edit_and_write(ConfigItem& item) {
    for (const auto& widget : item.widgets) {
        for (std::size_t p = 0; p < widget->value_current->size() && p < 8; ++p) {
            const std::optional<QString> value =
                widget->map && !widget->map->isEmpty() ? widget->map->front() : QStringLiteral("x");
            (*widget->value_current)[p] = value;
            if (widget->callback) {
                widget->callback(value, int(p));
            }
        }
        (void)widget->get_changed_indices(false);
    }
    if (SimpleCommand* write = item.get_write_cmd(false)) {
        if (!write->data || write->data->empty()) {
            fail();
        }
        for (const auto& pair : *write->data) {
            if (pair.first < 0 || pair.first >= write->array.count()) {
                fail();
            }
        }
        write->run_write_callbacks(true);
    }
    for (const auto& widget : item.widgets) {
        widget->commit_changes();
        if (*widget->value_original != *widget->value_current) {
            fail();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QList<QByteArray> parts = fuzz::parts(fuzz::input(data, size));
    const Description d = describe(parts.front());
    if (!loadable(d)) {
        return 0;
    }
    std::vector<Answer> answers;
    for (int i = 2; i < parts.size() && int(answers.size()) < MAX_ANSWERS; ++i) {
        answers.push_back(answer_of(parts[i]));
    }
    if (answers.empty()) {
        answers.push_back(Answer{});
    }

    ModuleData module(QStringLiteral("fuzz"), QStringLiteral("fuzz"));
    if (parts.size() > 1) {
        fill_store(module, parts[1]);
    }
    Group& group = module.add_group(QStringLiteral("g"), QStringLiteral("G"), QStringLiteral("g"));
    CommandOptions read;
    read.cmd = QStringLiteral("R{index}\r");
    read.response = QStringLiteral("\r");
    read.flags = d.read_flags;
    CommandOptions write;
    write.cmd = QStringLiteral("W{index}={data}\r");
    write.response = QStringLiteral("OK");
    if (d.widget.read_array_inlined) {
        const InlinedArray& place = *d.widget.read_array_inlined;
        read.array = QStringList{QStringLiteral("INLINED"), QString::number(place.offset),
                                 QString::number(place.length)};
    } else {
        const QStringList indexed{QStringLiteral("INDEXED"), QStringLiteral("0"),
                                  QString::number(int(answers.size()) - 1)};
        read.array = indexed;
        write.array = indexed;
    }
    ConfigItem& item = group.add_config_item(read, write, d.join);
    WidgetItem& widget = item.add_widget(d.widget);
    if (d.attribute_pattern) {
        item.add_attribute(QStringLiteral("fuzzed"), d.attribute_pattern);
    }

    // The answers as the engine hands them on: one result for the item.
    CommandResults results(1);
    for (std::size_t k = 0; k < answers.size(); ++k) {
        results.front().append(answers[k].passed, answers[k].text, QStringLiteral("R%1\r").arg(k),
                               answers[k].matched);
    }
    // The same answers straight into a widget of the same description.
    ValueList direct;
    for (const Answer& a : answers) {
        direct.push_back(a.passed ? a.text : std::nullopt);
    }
    WidgetItem alone(d.widget);
    try {
        alone.set_value(direct, module);
        check_filled(alone);
    } catch (const ValueError&) {
    } catch (const KeyError&) {
    }

    try {
        module.fill_group_from_results(group, results);
    } catch (const ValueError&) {
        return 0;
    } catch (const KeyError&) {
        return 0;
    }
    if (item.read_cmd.ignore_cmd) {
        if (!item.widgets.empty()) {
            fail();
        }
        return 0;
    }
    check_filled(widget);
    // An answer refused for the array limit builds nothing: every position is without a value.
    const bool refused = results.front().passed.front() != answers.front().passed ||
                         results.front().matched.front() != answers.front().matched;
    if (refused && std::any_of(widget.value_original->begin(), widget.value_original->end(),
                               [](const std::optional<QString>& v) { return v.has_value(); })) {
        fail();
    }
    edit_and_write(item);
    return 0;
}
