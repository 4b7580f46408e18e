/*
 * Models the configured items of a module: it turns device answers into editable values and turns
 * edits back into write data. A WidgetItem keeps three value lists: value_original and
 * value_current hold display values, and mapped_value holds device values. set_value fills these
 * lists from read answers, translating through range and map. ConfigItem pairs a read command with
 * an optional write command; get_write_cmd compares its widgets' current and original values,
 * joins changed positions into write data, and attaches callbacks that copy current into original
 * when they are run. Group and Menu own their items, pass their default value pattern to each new
 * item, and hand out command pointers in item order.
 */
#include "model/module_items.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "device/link_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace mirelo {

namespace {

// Built on first call and reused for every split of a list text in this file.
const QString& comma() {
    static const QString text = QString::fromUtf8(LIST_SEPARATOR);
    return text;
}

QString present_text(const QString& text) {
    // A present value is a text even when Qt built it null; None is kept for absent entries.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Used in trace lines only: None for an absent list, otherwise the texts quoted, with null entries
// shown as empty.
QString optional_list_to_string(const std::optional<QStringList>& list) {
    if (!list) {
        return QStringLiteral("None");
    }
    QStringList texts;
    for (const QString& t : *list) {
        texts << present_text(t);
    }
    return quoted_list(texts);
}

// Renders positions {0, 2} as "[0, 2]".
QString positions_to_string(const std::vector<int>& positions) {
    QStringList parts;
    for (int p : positions) {
        parts << QString::number(p);
    }
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Marked noreturn, so first_group goes on past the call only when the pattern matched.
[[noreturn]] void value_not_found(const QString& pattern, const QString& response) {
    throw ValueError(format(QString::fromUtf8(MODEL_VALUE_NOT_FOUND), quoted(pattern), quoted(response)));
}

// The first group of the first match: absent when the pattern matched without it; throws when the
// pattern is not found at all.
std::optional<QString> first_group(const QRegularExpression& re, const QString& response) {
    const QRegularExpressionMatch match = re.match(response);
    if (!match.hasMatch()) {
        value_not_found(re.pattern(), response);
    }
    // No group in the pattern, or a group that took no part in the match, gives an absent value
    // rather than an empty one. For example, "OK(?:=(\\d+))?" on "OK" matches but leaves group 1
    // unset.
    if (re.captureCount() < 1 || match.capturedStart(1) < 0) {
        return std::nullopt;
    }
    return present_text(match.captured(1));
}

// A missing attribute throws KeyError naming it; a present empty value is returned as is.
QString store_entry(const AttributeStore& store, const QString& name) {
    const std::optional<QString> value = store.get_attribute(name);
    if (!value) {
        throw KeyError(format(QString::fromUtf8(MODEL_MISSING_ATTRIBUTE), quoted(name)));
    }
    return *value;
}

// Accepts only optional blanks, an optional plus and decimal digits: "  +12 " gives 12, while
// "0x0C" leaves ok false and throws. Text that overflows quint64, or a value above the qint64
// maximum, also throws, so the later qlonglong cast stays non-negative.
quint64 parse_mask(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^\\s*\\+?[0-9]+\\s*$"));
    bool ok = false;
    const quint64 mask = decimal.match(text).hasMatch() ? text.trimmed().toULongLong(&ok, 10) : 0;
    if (!ok || mask > quint64(std::numeric_limits<qint64>::max())) {
        throw ValueError(format(QString::fromUtf8(MODEL_MASK_NOT_DECIMAL), quoted(text)));
    }
    return mask;
}

// Position of the highest set bit, counted from one: 12 (binary 1100) gives 4, and 0 gives 0.
int bit_length(quint64 value) {
    int bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Keeps element i when bit i of mask is set. With list [a, b, c, d] and mask 5 (binary 101), the
// result is [a, c]. The i < 64 test keeps the shift within the width of quint64.
QStringList masked(const QStringList& list, quint64 mask, int digits) {
    QStringList kept;
    for (int i = 0; i < list.size() && i < digits; ++i) {
        if (i < 64 && ((mask >> i) & 1U) != 0) {
            kept << list[i];
        }
    }
    return kept;
}

} // namespace

// Absent entries become a null QString, while present ones are never null, so absent and
// present-empty entries stay distinct in the list handed to quoted_list.
QString value_list_to_string(const ValueList& values) {
    QStringList texts;
    for (const auto& v : values) {
        texts << (v ? present_text(*v) : QString());
    }
    return quoted_list(texts);
}

// Returns the first refusal message, or nullopt when the edit is accepted. Link text rules are
// checked before separators. An empty separator is skipped because every value contains the empty
// text.
std::optional<QString> edit_refusal(const QString& value, const QStringList& separators) {
    if (std::optional<QString> refusal = link_text_refusal(value)) {
        return refusal;
    }
    for (const QString& separator : separators) {
        if (!separator.isEmpty() && value.contains(separator)) {
            return format(QString::fromUtf8(MODEL_EDIT_HOLDS_SEPARATOR), quoted(value), quoted(separator));
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// WidgetItem

WidgetItem::WidgetItem(const WidgetOptions& o, const QString& value_re_default)
    : label(o.label), help(o.help), value_re(o.value_re ? *o.value_re : value_re_default), widget(o.widget),
      range(o.value_range), map(o.value_map ? o.value_map : o.value_range), attr_dict(o.attr_dict),
      readonly(o.readonly), flags(o.flags),
      order(o.order.isValid() ? whole_number(o.order) : WIDGET_ORDER_DEFAULT),
      read_array_inlined(o.read_array_inlined) {
    // Must follow the member initialisers, since bind_callback reads readonly.
    bind_callback();
}

// The lambda captures this, so the callback stays valid only while the widget keeps its address;
// WidgetOwner holds widgets through unique_ptr.
void WidgetItem::bind_callback() {
    if (readonly) {
        callback = nullptr;
    } else {
        callback = [this](const std::optional<QString>& value, int position) {
            value_edited(value, position);
        };
    }
}

// Reads the display value at position from value_current, not from the value argument, which is
// only logged. It stores the matching device value in mapped_value. Example: range [0, 1, 2] and
// map [Off, On, Auto] with current "On" give place 1 and device value "1". A value not found in
// map is stored unchanged.
void WidgetItem::value_edited(const std::optional<QString>& value, int position) {
    logging::trace(QStringLiteral("widget {} callback(value={}, index={})"), label, value, position);
    if (position < 0 || std::size_t(position) >= value_current->size()) {
        throw ValueError(format(QStringLiteral("position {} is outside the values of widget {}"), position,
                                quoted(label)));
    }
    // mapped_value may be shorter than value_current, so it is padded with absent entries up to
    // position.
    if (mapped_value.size() <= std::size_t(position)) {
        mapped_value.resize(std::size_t(position) + 1);
    }
    const std::optional<QString>& current = (*value_current)[std::size_t(position)];
    std::optional<QString> device_value = current;
    // The constructor sets map to range when no value_map is given, so without a map the lookup
    // returns the same text.
    if (current && range && map) {
        const int place = map->indexOf(*current);
        if (place >= 0 && place < range->size()) {
            device_value = range->at(place);
        }
    }
    mapped_value[std::size_t(position)] = device_value;
}

// A single widget has no element separators, so only the link text rules apply.
std::optional<QString> WidgetItem::refused_edit(const QString& value) {
    return edit_refusal(value, {});
}

bool WidgetItem::picks_from_list() const {
    return widget == QLatin1String(WIDGET_TYPE_CHECKBOX) || widget == QLatin1String(WIDGET_TYPE_SELECT) ||
           widget == QLatin1String(WIDGET_TYPE_COMBOBOX);
}

// The mask is applied before the map attribute, so a map taken from the store replaces the masked
// map whole while range stays masked. The two lists can then differ in length, which
// set_indexed_value allows for. Example: mask 6 keeps elements 1 and 2 of both lists.
void WidgetItem::set_value_attr_dict(const AttributeStore& store) {
    const QString mask_key = QString::fromUtf8(WIDGET_ATTR_MASK);
    const QString map_key = QString::fromUtf8(WIDGET_ATTR_MAP);
    if (attr_dict.contains(mask_key)) {
        const quint64 mask = parse_mask(store_entry(store, attr_dict.value(mask_key)));
        logging::trace(QStringLiteral("widget {} has attribute:mask:{:#08x}"), label, qlonglong(mask));
        // Elements past the highest set bit fall away by their zero bits anyway; digits only caps
        // the loop, at no fewer than 32 elements.
        const int digits = std::max(32, bit_length(mask));
        if (map) {
            map = masked(*map, mask, digits);
        }
        if (range) {
            range = masked(*range, mask, digits);
        }
    }
    if (attr_dict.contains(map_key)) {
        map = store_entry(store, attr_dict.value(map_key)).split(comma());
    }
}

// Attributes go first so that range and map are final before answers are translated. The fill
// appends to the value lists rather than replacing them. Copying original into current afterwards
// makes the widget read as unchanged.
void WidgetItem::set_value(const ValueList& response_list, const AttributeStore& attr_store) {
    set_value_attr_dict(attr_store);
    if (read_array_inlined) {
        set_inlined_value(response_list);
    } else {
        set_indexed_value(response_list);
    }
    *value_current = *value_original;
}

// Absent when there is no first answer or no pattern. When the pattern is not found in the answer,
// first_group throws.
std::optional<QString> WidgetItem::inlined_list_text(const ValueList& response_list) const {
    if (response_list.empty() || !response_list.front() || value_re.isEmpty()) {
        return std::nullopt;
    }
    return first_group(compile_pattern(value_re), *response_list.front());
}

namespace {

// How many elements a list text splits into at its commas, without splitting it.
qint64 element_count(const QString& list_text) {
    // Counts commas plus one, so empty text counts as one element and "a,b,c" as three.
    return qint64(list_text.count(QLatin1Char(','))) + 1;
}

// The elements [offset, offset + length) of a comma list (fewer where the list is shorter); the rest of
// the list is never split, however long it is.
QStringList list_slice(const QString& list_text, int offset, int length) {
    // Trace with "a,b,c,d", offset 1, length 2: element 0 is skipped, then "b" and "c" are kept,
    // and the loop stops at element 3. With "a", offset 0, length 3, only "a" is returned because
    // no comma follows it.
    QStringList out;
    int start = 0;
    // The bound is computed in qint64 so that offset + length cannot overflow int.
    for (qint64 element = 0; element < qint64(offset) + length; ++element) {
        const int comma_at = list_text.indexOf(QLatin1Char(','), start);
        if (element >= offset) {
            out << list_text.mid(start, comma_at < 0 ? -1 : comma_at - start);
        }
        if (comma_at < 0) {
            break;
        }
        start = comma_at + 1;
    }
    return out;
}

} // namespace

// Empty text means no fault. Only inlined arrays are checked, and only when a pattern is set,
// since inlined_list_text is absent otherwise.
QString WidgetItem::answer_fault(const ValueList& response_list) const {
    if (!read_array_inlined) {
        return {};
    }
    const std::optional<QString> text = inlined_list_text(response_list);
    if (text && element_count(*text) > MAX_ARRAY_INDICES) {
        return format(QString::fromUtf8(MODEL_ANSWER_OVER_LIMIT), element_count(*text), MAX_ARRAY_INDICES);
    }
    return {};
}

// With a pattern, the whole captured group is split and offset/length are not applied. Without a
// pattern, offset/length slice the raw first answer. Inlined values pass through without range or
// map translation, so display and device values are the same.
void WidgetItem::set_inlined_value(const ValueList& response_list) {
    const std::optional<QString> first = response_list.empty() ? std::nullopt : response_list.front();
    std::optional<QStringList> elements;
    if (first) {
        if (!value_re.isEmpty()) {
            const std::optional<QString> text = inlined_list_text(response_list);
            // A list beyond the limit builds nothing: the widget is left as after a failed read.
            if (text && element_count(*text) <= MAX_ARRAY_INDICES) {
                elements = text->split(comma());
            }
        } else {
            elements = list_slice(*first, read_array_inlined->offset, read_array_inlined->length);
        }
    }
    ValueList values;
    if (elements) {
        for (const QString& e : *elements) {
            values.emplace_back(present_text(e));
        }
    } else {
        logging::trace(QStringLiteral("WidgetItem.set_value using defaults {} {}"),
                       optional_list_to_string(range), optional_list_to_string(map));
        // No usable answer gives length absent entries. max(0, …) keeps a negative length from
        // reaching resize.
        values.resize(std::size_t(std::max(0, read_array_inlined->length)));
    }
    mapped_value.insert(mapped_value.end(), values.begin(), values.end());
    value_original->insert(value_original->end(), values.begin(), values.end());
}

// Without a pattern, each answer, absent or not, is both the device and the display value. With a
// pattern, the captured value is looked up in range and its place picks the display name. Example:
// range [0, 1] and map [Off, On] turn "1" into "On"; "7" is not in range, so both values stay
// absent.
void WidgetItem::set_indexed_value(const ValueList& response_list) {
    if (value_re.isEmpty()) {
        for (const auto& answer : response_list) {
            mapped_value.push_back(answer);
            value_original->push_back(answer);
        }
        return;
    }
    // Compiled once and reused for every answer.
    const QRegularExpression re = compile_pattern(value_re);
    for (const auto& answer : response_list) {
        std::optional<QString> device_value;
        std::optional<QString> display_value;
        if (answer) {
            device_value = first_group(re, *answer);
        }
        if (device_value) {
            if (range) {
                const int place = range->indexOf(*device_value);
                // A map attribute may leave fewer display names than device values.
                const QStringList& names = map ? *map : *range;
                if (place >= 0 && place < names.size()) {
                    display_value = names[place];
                } else {
                    device_value.reset();
                }
            } else {
                display_value = device_value;
            }
        }
        if (!display_value) {
            logging::trace(QStringLiteral("WidgetItem.set_value using defaults {} {}"),
                           optional_list_to_string(range), optional_list_to_string(map));
        }
        mapped_value.push_back(device_value);
        value_original->push_back(display_value);
    }
}

// A forced result lists every position of value_current. Otherwise only the common length of the
// two lists is compared: original [a, b] and current [a, c] give [1].
std::vector<int> WidgetItem::get_changed_indices(bool force_changed) const {
    // An inlined array is always written whole.
    const bool forced = force_changed || (read_array_inlined && *value_current != *value_original);
    std::vector<int> positions;
    if (forced) {
        logging::trace(QStringLiteral("widget {} is force changed"), label);
        for (std::size_t i = 0; i < value_current->size(); ++i) {
            positions.push_back(int(i));
        }
        return positions;
    }
    const std::size_t n = std::min(value_current->size(), value_original->size());
    for (std::size_t i = 0; i < n; ++i) {
        if ((*value_current)[i] != (*value_original)[i]) {
            positions.push_back(int(i));
        }
    }
    if (positions.empty()) {
        logging::trace(QStringLiteral("widget {} has not changed"), label);
    } else {
        logging::trace(QStringLiteral("widget {} has changed for indices {}"), label,
                       positions_to_string(positions));
    }
    return positions;
}

// Grows original when needed, then copies every current value; used once an inlined array has been
// written whole.
void WidgetItem::commit_changes() {
    if (value_original->size() < value_current->size()) {
        value_original->resize(value_current->size());
    }
    for (std::size_t i = 0; i < value_current->size(); ++i) {
        (*value_original)[i] = (*value_current)[i];
    }
}

// Copies only the listed positions; positions outside value_current are ignored.
void WidgetItem::commit_positions(const std::vector<int>& positions) {
    for (int p : positions) {
        if (p >= 0 && std::size_t(p) < value_current->size()) {
            if (value_original->size() <= std::size_t(p)) {
                value_original->resize(std::size_t(p) + 1);
            }
            (*value_original)[std::size_t(p)] = (*value_current)[std::size_t(p)];
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// AttributeItem

AttributeItem::AttributeItem(const QString& name, const std::optional<QString>& value_re)
    : name(name), value_re(value_re ? *value_re : QString::fromUtf8(ATTRIBUTE_VALUE_RE_DEFAULT)) {}

// Without a pattern, the whole answer is taken. A pattern that matches without a captured group
// leaves the earlier value in place. A pattern not found throws ValueError.
void AttributeItem::set_value(const QString& response) {
    if (value_re.isEmpty()) {
        value_original = present_text(response);
    } else {
        const std::optional<QString> value = first_group(compile_pattern(value_re), response);
        if (value) {
            value_original = value;
        }
    }
    logging::trace(QStringLiteral("Setting AttributeItem:{} to value:{}"), name, value_original);
}

// ---------------------------------------------------------------------------------------------------------
// WidgetOwner, ConfigItem, ToolItem

WidgetItem& WidgetOwner::add_widget(const WidgetOptions& options) {
    // The owner's default pattern is read at this moment, so it must be set before widgets are
    // added.
    const QString value_re_default =
        widget_value_re_default ? *widget_value_re_default : QString::fromUtf8(READ_CMD_VALUE_RE_DEFAULT);
    widgets.push_back(std::make_unique<WidgetItem>(options, value_re_default));
    return *widgets.back();
}

// set_arrays runs first so that the read command gets only an indexed array; an inlined spec stays
// on this item. set_flags must run before the write command is built, because readonly decides
// whether one exists.
ConfigItem::ConfigItem(const CommandOptions& read, const std::optional<CommandOptions>& write,
                       const std::optional<QString>& join) {
    set_arrays(read.array, write ? write->array : std::nullopt);
    CommandOptions read_options = read;
    read_options.array = read_array_indexed;
    read_cmd = SimpleCommand(read_options);
    set_flags(read.flags, write ? std::optional<QString>(write->cmd) : std::nullopt);
    if (!readonly) {
        // write is present here, because set_flags makes the item readonly when write or its text
        // is absent.
        CommandOptions write_options = *write;
        write_options.array = write_array_indexed;
        _write_cmd = SimpleCommand(write_options);
    }
    if (join) {
        value_join = *join;
        logging::trace(QStringLiteral("set join string to '{}' for command {}"), value_join,
                       quoted(read_cmd.cmd));
    }
    is_changed = false;
}

// Expects exactly three texts: a kind, an offset and a length. For example, [ARRAY_INLINED, "2",
// "4"] gives offset 2 and length 4. A wrong count throws ValueError, and bad numbers throw
// ModuleConfigError.
InlinedArray ConfigItem::parse_array_inlined(const QStringList& array) {
    if (array.size() != 3) {
        throw ValueError(
            format(QString::fromUtf8(MODEL_INLINED_NEEDS_OFFSET_AND_LENGTH), quoted_list(array)));
    }
    const InlinedArray inlined{whole_number(array[1]), whole_number(array[2])};
    const QString fault = inlined.fault();
    if (!fault.isEmpty()) {
        throw ModuleConfigError(format(QString::fromUtf8(MODEL_ARRAY_FAULT), quoted_list(array), fault));
    }
    return inlined;
}

// Empty text means the offset and length are usable.
QString InlinedArray::fault() const {
    if (offset < 0 || length < 0) {
        return QStringLiteral("a negative offset or length");
    }
    if (length > MAX_ARRAY_INDICES) {
        return format(QStringLiteral("more than {} indices"), MAX_ARRAY_INDICES);
    }
    return {};
}

// All three specs are cleared first, so an unknown kind leaves the item without arrays. A write
// array is taken only when it is indexed.
void ConfigItem::set_arrays(const std::optional<QStringList>& read_array,
                            const std::optional<QStringList>& write_array) {
    const QString indexed = QString::fromUtf8(ARRAY_INDEXED);
    const QString inlined = QString::fromUtf8(ARRAY_INLINED);
    read_array_indexed.reset();
    read_array_inlined.reset();
    write_array_indexed.reset();
    if (read_array && !read_array->isEmpty()) {
        if (read_array->front() == indexed) {
            read_array_indexed = read_array;
        } else if (read_array->front() == inlined) {
            read_array_inlined = parse_array_inlined(*read_array);
        }
    }
    if (write_array && !write_array->isEmpty() && write_array->front() == indexed) {
        write_array_indexed = write_array;
    }
}

// readonly when the flag is set or when the write text is absent or empty.
void ConfigItem::set_flags(const QStringList& flags, const std::optional<QString>& write_cmd) {
    readonly = has_keyword(flags, CI_FLAG_READONLY) || !write_cmd || write_cmd->isEmpty();
}

AttributeItem& ConfigItem::add_attribute(const QString& name, const std::optional<QString>& value_re) {
    attributes.emplace_back(name, value_re);
    return attributes.back();
}

// Lists the texts that an edited value must not contain. The comma splits inlined arrays, and
// value_join joins several values. Example: two widgets joined by ";" give [";"].
QStringList ConfigItem::element_separators() const {
    QStringList separators;
    if (read_array_inlined) {
        separators << comma();
    }
    if ((read_array_inlined || widgets.size() > 1) && !value_join.isEmpty() &&
        !separators.contains(value_join)) {
        separators << value_join;
    }
    return separators;
}

std::optional<QString> ConfigItem::refused_edit(const QString& value) const {
    return edit_refusal(value, element_separators());
}

// Gathers the union of changed positions over all widgets. is_changed can stay true without a
// write command, but get_write_cmd checks for that command first.
void ConfigItem::update_value(bool write_all) {
    is_changed = false;
    std::set<int> changed;
    std::vector<WidgetItem*> changed_widgets;
    for (const auto& w : widgets) {
        const std::vector<int> positions = w->get_changed_indices(write_all);
        if (!positions.empty()) {
            changed.insert(positions.begin(), positions.end());
            changed_widgets.push_back(w.get());
            is_changed = true;
        }
    }
    if (!is_changed || !_write_cmd) {
        return;
    }

    WriteData pairs;
    std::vector<int> written;
    // An inlined array takes its values from the first widget only and is written as one pair at
    // position 0.
    if (read_array_inlined) {
        QStringList texts;
        bool complete = true;
        for (const auto& v : widgets.front()->mapped_value) {
            complete = complete && v.has_value();
            texts << (v ? *v : QString());
        }
        if (complete) {
            pairs.emplace_back(0, texts.join(value_join));
        }
    } else {
        // For each changed position below the shortest mapped_value, one value per widget is
        // joined. Example: widgets [x, y] and [1, 2], join ",", change at 1 give the pair (1,
        // "y,2"). A position where any widget lacks a value is not written.
        std::size_t shortest = widgets.front()->mapped_value.size();
        for (const auto& w : widgets) {
            shortest = std::min(shortest, w->mapped_value.size());
        }
        for (std::size_t pos = 0; pos < shortest; ++pos) {
            if (changed.count(int(pos)) == 0) {
                continue;
            }
            QStringList texts;
            bool complete = true;
            for (const auto& w : widgets) {
                const std::optional<QString>& v = w->mapped_value[pos];
                complete = complete && v.has_value();
                texts << (v ? *v : QString());
            }
            if (complete) {
                pairs.emplace_back(int(pos), texts.join(value_join));
                written.push_back(int(pos));
            } else {
                logging::trace(QStringLiteral("position {} of command {} has no value to write"), int(pos),
                               quoted(_write_cmd->cmd));
            }
        }
    }
    // Nothing writable counts as unchanged, so get_write_cmd returns null and no commit callbacks
    // are attached.
    if (pairs.empty()) {
        is_changed = false;
        return;
    }

    // Originals are not updated here; each changed widget commits only when the command runs its
    // callbacks. Unchanged widgets get no commit, and written is copied into each lambda.
    std::vector<std::function<void()>> commits;
    for (WidgetItem* w : changed_widgets) {
        if (read_array_inlined) {
            commits.emplace_back([w] { w->commit_changes(); });
        } else {
            commits.emplace_back([w, written] { w->commit_positions(written); });
        }
    }
    _write_cmd->set_data(std::move(pairs));
    _write_cmd->set_write_callbacks(std::move(commits));
}

// Rebuilds the write data on every call; returns null when readonly, when there is no write
// command or when nothing is to be written.
SimpleCommand* ConfigItem::get_write_cmd(bool write_all) {
    if (readonly || !_write_cmd) {
        return nullptr;
    }
    update_value(write_all);
    return is_changed ? &*_write_cmd : nullptr;
}

// A tool item never builds write data.
ToolItem::ToolItem(const CommandOptions& options) : cmd(options) {
    readonly = true;
}

// ---------------------------------------------------------------------------------------------------------
// Group, Menu

Group::Group(const QString& name, const std::optional<QString>& label, const QString& section,
             const QStringList& flags, const std::optional<QString>& parent)
    : name(name), label(label), section(section), flags(flags), parent(parent) {
    // Each flag is tested separately, so contradictory flags can be set together.
    not_on_serial = has_keyword(flags, CG_FLAG_NOTONSERIAL);
    only_on_serial = has_keyword(flags, CG_FLAG_ONLYONSERIAL);
    not_on_tcpip = has_keyword(flags, CG_FLAG_NOTONTCPIP);
    only_on_tcpip = has_keyword(flags, CG_FLAG_ONLYONTCPIP);
    setup_tcpip = has_keyword(flags, CG_FLAG_SETUPTCPIP);
    only_at_home = has_keyword(flags, CG_FLAG_ONLYATHOME);
    is_calibration_group = has_keyword(flags, CG_FLAG_ISCALIBRATIONGROUP);
}

// The group's default pattern is copied before any widget is added, because add_widget reads it.
ConfigItem& Group::add_config_item(const CommandOptions& read, const std::optional<CommandOptions>& write,
                                   const std::optional<QString>& value_join) {
    auto item = std::make_unique<ConfigItem>(read, write, value_join);
    item->widget_value_re_default = widget_value_re_default;
    config_items.push_back(std::move(item));
    return *config_items.back();
}

// Keeps an item only when the filter asks for calibration items and the item's read command is
// one. With ici false, nothing is kept.
bool Group::filter_item(const ConfigItem& item, bool ici) {
    return ici && item.read_cmd.is_calibration_item;
}

namespace {

// The filter text may list several keywords separated like any list text.
bool filter_holds(const QString& item_filter, const char* keyword) {
    return has_keyword(item_filter.split(comma()), keyword);
}

} // namespace

// Erasing destroys the dropped items, so pointers taken to them earlier no longer point to live
// objects.
std::vector<SimpleCommand*> Group::get_read_cmds(const std::optional<QString>& item_filter) {
    if (item_filter) {
        const bool ici = filter_holds(*item_filter, FILTER_ISCALIBRATIONITEM);
        // The engine lines its answers up with the items, and a later save holds only the kept ones.
        config_items.erase(std::remove_if(config_items.begin(), config_items.end(),
                                          [ici](const std::unique_ptr<ConfigItem>& item) {
                                              return !filter_item(*item, ici);
                                          }),
                           config_items.end());
    }
    std::vector<SimpleCommand*> cmds;
    for (const auto& item : config_items) {
        cmds.push_back(&item->read_cmd);
    }
    return cmds;
}

// Without a filter, there is one entry per item, null where nothing is to be written, so entries
// line up with config_items. With a filter, only matching items are kept and they are written
// whole.
std::vector<SimpleCommand*> Group::get_write_cmds(bool write_all, const std::optional<QString>& item_filter) {
    std::vector<SimpleCommand*> cmds;
    if (!item_filter) {
        for (const auto& item : config_items) {
            cmds.push_back(item->get_write_cmd(write_all));
        }
        return cmds;
    }
    const bool ici = filter_holds(*item_filter, FILTER_ISCALIBRATIONITEM);
    for (const auto& item : config_items) {
        if (filter_item(*item, ici)) {
            cmds.push_back(item->get_write_cmd(true));
        }
    }
    return cmds;
}

Menu::Menu(const QString& name, const std::optional<QString>& label, const QString& section,
           const QStringList& flags)
    : name(name), label(label), section(section), flags(flags) {
    only_at_home = has_keyword(flags, CM_FLAG_ONLYATHOME);
}

// Copies the menu's default pattern so that the tool item's widgets use it.
ToolItem& Menu::add_tool_item(const CommandOptions& options) {
    auto item = std::make_unique<ToolItem>(options);
    item->widget_value_re_default = widget_value_re_default;
    tool_items.push_back(std::move(item));
    return *tool_items.back();
}

// One read command per tool item, in insertion order.
std::vector<SimpleCommand*> Menu::get_cmds() {
    std::vector<SimpleCommand*> cmds;
    for (const auto& item : tool_items) {
        cmds.push_back(&item->cmd);
    }
    return cmds;
}

// Takes the first widget of each tool item; a tool item without widgets throws ModuleConfigError
// naming its command and this menu.
std::vector<WidgetItem*> Menu::get_widgets() {
    std::vector<WidgetItem*> out;
    for (const auto& item : tool_items) {
        if (item->widgets.empty()) {
            throw ModuleConfigError(
                format(QString::fromUtf8(MODEL_TOOL_WITHOUT_WIDGET), quoted(item->cmd.cmd), quoted(name)));
        }
        out.push_back(item->widgets.front().get());
    }
    return out;
}

} // namespace mirelo
