/*
 * Turns a ModuleData tree into JSON bytes and back again. Encoding walks the model record by
 * record through JsonWriter, which puts one field per line and either gathers the bytes or streams
 * them to a device in pieces; an envelope object holds a format name and the root ModuleData
 * record. Decoding first tells this JSON from the older object-stream form by its first
 * significant byte, then gets a JsonValue tree either from read_json plus the envelope checks or
 * from module_data_record_tree. It checks the root's kind and class version before Decoder fills a
 * fresh ModuleData. Each record is checked against its set of known fields, each error names the
 * value's place as a Path, and each field the file lacks is reported to RestoredModuleData instead
 * of failing.
 */
#include "module_codec.h"

#include "app/text_format.h"
#include "model/versionable.h"
#include "json_reader.h"
#include "module_codec_pickle.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace mirelo {

namespace {

// Field and record names are ASCII literals; they become QStrings here for the sets and error
// messages, while lookups in the tree wrap them in QLatin1String.
QString text(const char* s) {
    return QString::fromUtf8(s);
}

// ---------------------------------------------------------------------------------------------------------
// Record kinds and their fields

const char REC_MODULE_DATA[] = "ModuleData";
const char REC_SIMPLE_COMMAND[] = "SimpleCommand";
const char REC_WIDGET_ITEM[] = "WidgetItem";
const char REC_ATTRIBUTE_ITEM[] = "AttributeItem";
const char REC_CONFIG_ITEM[] = "ConfigItem";
const char REC_TOOL_ITEM[] = "ToolItem";
const char REC_GROUP[] = "Group";
const char REC_MENU[] = "Menu";

// Every kind a record may name. check_kind and module_data_root use it to tell a kind that exists
// but is wrong at this place from one that does not exist at all, and the two cases give different
// errors. The set is built once, on first use.
const QSet<QString>& record_kinds() {
    static const QSet<QString> kinds = {
        text(REC_MODULE_DATA), text(REC_SIMPLE_COMMAND), text(REC_WIDGET_ITEM), text(REC_ATTRIBUTE_ITEM),
        text(REC_CONFIG_ITEM), text(REC_TOOL_ITEM),      text(REC_GROUP),       text(REC_MENU)};
    return kinds;
}

// File names of the command flags. COMMAND_FLAGS must list the members in the same order and
// number, since the encoder and decoder index both arrays with one counter bounded by the size of
// the member array.
const char* const COMMAND_FLAG_FIELDS[] = {
    "may_fail",     "ignore_on_fail", "readonly",          "not_on_serial",     "only_on_serial",
    "not_on_tcpip", "only_on_tcpip",  "is_serial_command", "is_method_command", "is_calibration_item"};

// Pointers to members let one loop write or read every flag: cmd.*COMMAND_FLAGS[i] is the flag
// stored under COMMAND_FLAG_FIELDS[i].
bool SimpleCommand::*const COMMAND_FLAGS[] = {
    &SimpleCommand::may_fail,           &SimpleCommand::ignore_on_fail,    &SimpleCommand::readonly,
    &SimpleCommand::not_on_serial,      &SimpleCommand::only_on_serial,    &SimpleCommand::not_on_tcpip,
    &SimpleCommand::only_on_tcpip,      &SimpleCommand::is_serial_command, &SimpleCommand::is_method_command,
    &SimpleCommand::is_calibration_item};

// The fields that only some commands carry; a command without them simply has none.
const char* const VARIANT_FIELDS[] = {"variant_name", "variant_dfvn", "variant_sn_re", "variant_sn"};

// Parallel to VARIANT_FIELDS, entry for entry, like the flag arrays.
std::optional<QString> SimpleCommand::*const VARIANT_MEMBERS[] = {
    &SimpleCommand::variant_name, &SimpleCommand::variant_dfvn, &SimpleCommand::variant_sn_re,
    &SimpleCommand::variant_sn};

// Parallel to GROUP_FLAGS; the two arrays must keep the same order and length.
const char* const GROUP_FLAG_FIELDS[] = {"not_on_serial",       "only_on_serial", "not_on_tcpip",
                                         "only_on_tcpip",       "setup_tcpip",    "only_at_home",
                                         "is_calibration_group"};

bool Group::*const GROUP_FLAGS[] = {&Group::not_on_serial,       &Group::only_on_serial, &Group::not_on_tcpip,
                                    &Group::only_on_tcpip,       &Group::setup_tcpip,    &Group::only_at_home,
                                    &Group::is_calibration_group};

// Parallel to COMMAND_LISTS; both the encoder and Decoder::module_data index the two arrays with
// one counter.
const char* const COMMAND_LIST_FIELDS[] = {
    "reset_cmds",          "device_variant_cmds",  "setup_read_on_cmds",
    "setup_read_off_cmds", "setup_write_on_cmds",  "setup_write_off_cmds",
    "setup_tcpip_on_cmds", "setup_tcpip_off_cmds", "device_sn_cmds"};

std::vector<SimpleCommand> ModuleData::*const COMMAND_LISTS[] = {
    &ModuleData::reset_cmds,          &ModuleData::device_variant_cmds,  &ModuleData::setup_read_on_cmds,
    &ModuleData::setup_read_off_cmds, &ModuleData::setup_write_on_cmds,  &ModuleData::setup_write_off_cmds,
    &ModuleData::setup_tcpip_on_cmds, &ModuleData::setup_tcpip_off_cmds, &ModuleData::device_sn_cmds};

// Parallel to SETUP_STATES, entry for entry.
const char* const SETUP_STATE_FIELDS[] = {"have_setup_for_read_on",  "have_setup_for_read_off",
                                          "have_setup_for_write_on", "have_setup_for_write_off",
                                          "have_setup_for_tcpip_on", "have_setup_for_tcpip_off"};

bool ModuleData::*const SETUP_STATES[] = {
    &ModuleData::have_setup_for_read_on,  &ModuleData::have_setup_for_read_off,
    &ModuleData::have_setup_for_write_on, &ModuleData::have_setup_for_write_off,
    &ModuleData::have_setup_for_tcpip_on, &ModuleData::have_setup_for_tcpip_off};

// The legacy widget field of the old format, read but never written.
const char OLD_MASK_DICT[] = "mask_dict";

// Builds a set of field names. A name listed twice collapses into one entry, so repeating a name
// does no harm.
QSet<QString> field_set(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* n : names) {
        set.insert(text(n));
    }
    return set;
}

// Takes the array by reference so that its length N is deduced, which lets the parallel name
// arrays be added whole without repeating their counts.
template <std::size_t N> void add_fields(QSet<QString>& set, const char* const (&names)[N]) {
    for (const char* n : names) {
        set.insert(text(n));
    }
}

// The fields a SimpleCommand record may hold. Record rejects any other field, so a field the
// encoder starts writing must also be added here, or files saved by this code would fail to load.
// The set is built once, on the first call.
const QSet<QString>& command_fields() {
    static const QSet<QString> fields = [] {
        QSet<QString> set =
            field_set({"cmd", "array", "response", "cmd_wait_ms", "response_wait_ms", "data", "ignore_cmd"});
        add_fields(set, COMMAND_FLAG_FIELDS);
        add_fields(set, VARIANT_FIELDS);
        return set;
    }();
    return fields;
}

// Includes the old mask_dict field, so a file that still carries it passes the unknown-field check
// even though the encoder never writes it.
const QSet<QString>& widget_fields() {
    static const QSet<QString> fields = field_set(
        {"label", "help", "value_re", "widget", "range", "map", "attr_dict", "readonly", "value_original",
         "value_current", "mapped_value", "flags", "order", "read_array_inlined", OLD_MASK_DICT});
    return fields;
}

// The three fields of an attribute record, the same three that encode_attribute writes.
const QSet<QString>& attribute_fields() {
    static const QSet<QString> fields = field_set({"name", "value_re", "value_original"});
    return fields;
}

// Must cover every field that encode_config_item writes, in any order.
const QSet<QString>& config_item_fields() {
    static const QSet<QString> fields =
        field_set({"widgets", "attributes", "read_array_indexed", "read_array_inlined", "write_array_indexed",
                   "read_cmd", "readonly", "_write_cmd", "value_join", "is_changed"});
    return fields;
}

// Must cover every field that encode_tool_item writes.
const QSet<QString>& tool_item_fields() {
    static const QSet<QString> fields =
        field_set({"cmd", "widgets", "readonly", "read_array_inlined", "confirm"});
    return fields;
}

// The plain group fields plus every name in GROUP_FLAG_FIELDS.
const QSet<QString>& group_fields() {
    static const QSet<QString> fields = [] {
        QSet<QString> set = field_set({"name", "label", "section", "flags", "parent", "config_items"});
        add_fields(set, GROUP_FLAG_FIELDS);
        return set;
    }();
    return fields;
}

// Must cover every field that encode_menu writes.
const QSet<QString>& menu_fields() {
    static const QSet<QString> fields =
        field_set({"name", "label", "section", "flags", "only_at_home", "tool_items"});
    return fields;
}

// Includes the class version field, which module_data_root reads before the Decoder runs. The same
// set is also given to module_data_record_tree for the other input form.
const QSet<QString>& module_data_fields() {
    static const QSet<QString> fields = [] {
        QSet<QString> set =
            field_set({CLASS_VERSION_FIELD, "cmd_wait_ms_default", "response_wait_ms_default",
                       "read_cmd_value_re_default", "groups", "menus", "device_variant", "device_dfvn",
                       "device_sn", "have_response", "timeouts", "is_running_dev_cmds", "previous_cmd",
                       "previous_response", "tool_version", "tool_hash", "attribute_store"});
        add_fields(set, COMMAND_LIST_FIELDS);
        add_fields(set, SETUP_STATE_FIELDS);
        return set;
    }();
    return fields;
}

// ---------------------------------------------------------------------------------------------------------
// Encoding. Written straight into the bytes, one field per line, two spaces per level, lists of plain values
// on one line, every record's kind first and its fields in a fixed order: files stay compact and readable,
// and a changed value is a changed line in a comparison or under version control.

// Bytes appended at the end of a buffer that grows by doubling: the encoder's many small appends stay
// inline, without the checks and calls of a QByteArray append each.
class ByteBuffer {
public:
    int size() const { return used_; }
    const char* data() const { return base_; }
    // Only ever grows; asking for less than the current capacity leaves the buffer as it is.
    void reserve(int capacity) {
        if (capacity > cap_) {
            grow_to(capacity);
        }
    }
    // Room for `n` more bytes, which the caller writes and then counts with advance().
    char* room(int n) {
        // Doubles the capacity, or takes exactly what is asked when doubling is not enough. With
        // 1000 bytes used, a capacity of 1024 and n = 40, the capacity becomes 2048; with n = 3000
        // it becomes 4000. Growing can move the bytes, so a pointer from an earlier room() must
        // not be used after a later one.
        if (n > cap_ - used_) {
            grow_to(std::max(2 * cap_, used_ + n));
        }
        return base_ + used_;
    }
    // Call only after writing into the space that room(n) returned, and with at most that n.
    void advance(int n) { used_ += n; }
    // Keeps the capacity, so the same storage is used again after each piece goes to the device.
    void truncate(int size) { used_ = size; }
    void append(const char* bytes, int n) {
        std::memcpy(room(n), bytes, std::size_t(n));
        used_ += n;
    }
    // Writes count copies of c; the writer uses it for indentation, two spaces per level.
    void append(int count, char c) {
        std::memset(room(count), c, std::size_t(count));
        used_ += count;
    }
    ByteBuffer& operator+=(char c) {
        *room(1) = c;
        ++used_;
        return *this;
    }
    ByteBuffer& operator+=(const char* text) {
        append(text, int(std::strlen(text)));
        return *this;
    }
    // Shrinks the array to the bytes written and hands it over. The buffer is left empty with no
    // capacity, so the next append grows it from scratch.
    QByteArray take() {
        bytes_.resize(used_);
        base_ = nullptr;
        used_ = cap_ = 0;
        return std::move(bytes_);
    }

private:
    // resize may move the storage, so base_ has to be taken from the array again after every
    // growth.
    void grow_to(int capacity) {
        bytes_.resize(capacity);
        base_ = bytes_.data();
        cap_ = capacity;
    }

    // bytes_ owns the storage, base_ points into it, used_ counts the written bytes and cap_ the
    // usable size; the append paths keep used_ within cap_.
    QByteArray bytes_;
    char* base_ = nullptr;
    int used_ = 0;
    int cap_ = 0;
};

// Writes indented JSON using a stack of flags, one per open bracket, each saying whether anything
// has been written inside that bracket yet. The flag decides whether a comma comes before the next
// line and whether the closing bracket goes on a line of its own.
class JsonWriter {
public:
    // Without a device the bytes gather in memory for take(); with one they go to the device a piece at a
    // time, so that a large configuration never stands whole in memory and its bytes are written while
    // the rest is encoded.
    explicit JsonWriter(QIODevice* device = nullptr) : device_(device) { out_.reserve(PIECE + PIECE / 4); }

    // Ends the text with a newline. It is meant for the in-memory writer only, since a device
    // writer has already sent part of its bytes away.
    QByteArray take() {
        out_ += '\n';
        return out_.take();
    }
    // Writes what is left to the device; false when the device refused any of the bytes.
    bool finish() {
        // Unlike take(), this sends even a small final remainder, since next_line only flushes
        // once a whole piece has gathered.
        out_ += '\n';
        write_piece();
        return !failed_;
    }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    // A list whose elements stand on lines of their own.
    void begin_list() { open('['); }
    void end_list() { close(']'); }
    // Starts the next element of a list.
    void element() { next_line(); }

    // Writes the name exactly as given, with no escaping. Callers pass only constant field names;
    // a name containing a quote or backslash would need the QString overload, which escapes.
    void key(const char* name) {
        next_line();
        out_ += '"';
        out_ += name;
        out_ += "\": ";
    }
    // Used for map keys, which come from the model and so go through string() and its escaping.
    void key(const QString& name) {
        next_line();
        string(name);
        out_ += ": ";
    }

    void null() { out_ += "null"; }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    // Twelve bytes hold any int: the longest one, -2147483648, is eleven characters.
    void number(int value) {
        char* p = out_.room(12);
        out_.advance(int(std::to_chars(p, p + 12, value).ptr - p));
    }
    void string(const QString& value) {
        // Nearly every text of a configuration is plain ASCII without a character to escape: copied
        // straight into the bytes, which is most of the encoding's work on a large configuration.
        const QChar* chars = value.constData();
        const int size = value.size();
        char* const begin = out_.room(size + 2);
        char* p = begin;
        *p++ = '"';
        // Counts the leading characters that need no escape. DEL (0x7f) counts as plain, which
        // JSON allows unescaped.
        int plain = 0;
        while (plain < size) {
            const ushort c = chars[plain].unicode();
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
                break;
            }
            *p++ = char(c);
            ++plain;
        }
        // When every character is plain, the room reserved for size + 2 bytes holds the characters
        // and both quotes, so a single advance counts them all.
        if (plain == size) {
            *p++ = '"';
            out_.advance(int(p - begin));
            return;
        }
        // The rest from the first character that is not plain: a pair of surrogates is never split here,
        // since its first half already is not plain.
        out_.advance(int(p - begin));
        escaped(value.midRef(plain).toUtf8());
        out_ += '"';
    }
    // An absent value is written as null, which read_optional_text turns back into an empty
    // optional.
    void optional_string(const std::optional<QString>& value) {
        if (value) {
            string(*value);
        } else {
            null();
        }
    }
    void optional_number(const std::optional<int>& value) {
        if (value) {
            number(*value);
        } else {
            null();
        }
    }
    // Lists of plain values stand on one line.
    template <typename List, typename Write> void inline_list(const List& list, Write&& write) {
        out_ += '[';
        bool first = true;
        for (const auto& v : list) {
            if (!first) {
                out_ += ", ";
            }
            first = false;
            write(v);
        }
        out_ += ']';
    }
    void text_list(const QStringList& list) {
        inline_list(list, [this](const QString& s) { string(s); });
    }
    void optional_text_list(const std::optional<QStringList>& list) {
        if (list) {
            text_list(*list);
        } else {
            null();
        }
    }
    // Each entry may be absent and is then written as null, in the form read_value_list expects.
    void value_list(const ValueList& values) {
        inline_list(values, [this](const std::optional<QString>& v) { optional_string(v); });
    }
    void numbers(std::initializer_list<int> values) {
        inline_list(values, [this](int v) { number(v); });
    }
    // The two numbers go out as offset, then length, the order in which read_inlined builds the
    // InlinedArray again.
    void inlined_array(const std::optional<InlinedArray>& inlined) {
        if (inlined) {
            numbers({inlined->offset, inlined->length});
        } else {
            null();
        }
    }
    // QMap walks its keys in sorted order, so the same map always encodes to the same lines,
    // whatever order it was filled in.
    void text_map(const QMap<QString, QString>& map) {
        begin_object();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            key(it.key());
            string(it.value());
        }
        end_object();
    }
    // Opens a record and writes its kind as the first field, without escaping, since only the REC_
    // constants are passed. The caller adds the fields and closes the record with end_object.
    void record(const char* kind) {
        begin_object();
        key(MODULE_CODEC_RECORD_KEY);
        out_ += '"';
        out_ += kind;
        out_ += '"';
    }

private:
    // UTF-8 bytes with JSON's escapes.
    void escaped(const QByteArray& utf8) {
        static const char hex[] = "0123456789abcdef";
        for (const char c : utf8) {
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xf];
                    out_ += hex[c & 0xf];
                } else {
                    out_ += c;
                }
            }
        }
    }

    // Pushes true, meaning nothing has been written inside this bracket yet.
    void open(char bracket) {
        out_ += bracket;
        first_.push_back(true);
    }
    // An empty list or object closes right after its opening bracket, giving [] or {}. Otherwise
    // the closing bracket goes on a new line, indented to the level of the enclosing bracket,
    // which is the stack size after the pop. For example, {"a": []} comes out as an opening brace,
    // a line with two spaces and "a": [], then a closing brace at column zero.
    void close(char bracket) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            out_.append(int(first_.size()) * 2, ' ');
        }
        out_ += bracket;
    }
    // Starts every key and list element: a comma after the previous entry unless this is the first
    // inside the bracket, then a new line indented two spaces per open bracket. A key of the
    // outermost object gets two spaces; a field of the root record, one bracket deeper, gets four.
    // Since the stack's back() is used, it must only be called while a bracket is open.
    void next_line() {
        // This is the only place a device writer flushes, so pieces always break at the start of a
        // line and only once at least a whole piece has gathered.
        if (device_ && out_.size() >= PIECE) {
            write_piece();
        }
        if (!first_.back()) {
            out_ += ',';
        }
        first_.back() = false;
        out_ += '\n';
        out_.append(int(first_.size()) * 2, ' ');
    }

    // After a failed or short write, failed_ stays set and no further bytes go to the device. The
    // buffer is still emptied each time, so memory stays bounded while the encoder runs to its
    // end.
    void write_piece() {
        if (!failed_ && device_->write(out_.data(), out_.size()) != out_.size()) {
            failed_ = true;
        }
        out_.truncate(0);
    }

    // The amount gathered before a device write. The constructor reserves a quarter more, so what
    // is written after the mark, up to the next line start, usually fits without growing the
    // buffer.
    static constexpr int PIECE = 256 * 1024;
    QIODevice* device_;
    bool failed_ = false;
    ByteBuffer out_;
    // One entry per open bracket, true until the first key or element inside it. Begin and end
    // calls must pair up, since close() and next_line() work on the top of this stack.
    std::vector<bool> first_;
};

// The order of the fields here is their order in the file. The decoder looks fields up by name, so
// the order only affects readability and how far its search hint has to move.
void encode_command(JsonWriter& w, const SimpleCommand& cmd) {
    w.record(REC_SIMPLE_COMMAND);
    w.key("cmd");
    w.string(cmd.cmd);
    w.key("array");
    // Written as first, stop, step, the order in which read_index_range fills IndexRange.
    w.numbers({cmd.array.first, cmd.array.stop, cmd.array.step});
    w.key("response");
    w.optional_string(cmd.response);
    w.key("cmd_wait_ms");
    w.optional_number(cmd.cmd_wait_ms);
    w.key("response_wait_ms");
    w.optional_number(cmd.response_wait_ms);
    for (std::size_t i = 0; i < std::size(COMMAND_FLAGS); ++i) {
        w.key(COMMAND_FLAG_FIELDS[i]);
        w.boolean(cmd.*COMMAND_FLAGS[i]);
    }
    w.key("data");
    // Each (position, text) pair becomes a two-element list, its items on separate lines, and
    // read_write_data reads it back. Null means the command has no data; present but empty data is
    // written as [].
    if (cmd.data) {
        w.begin_list();
        for (const auto& [position, data] : *cmd.data) {
            w.element();
            w.begin_list();
            w.element();
            w.number(position);
            w.element();
            w.string(data);
            w.end_list();
        }
        w.end_list();
    } else {
        w.null();
    }
    w.key("ignore_cmd");
    w.boolean(cmd.ignore_cmd);
    // Always written, as null when absent, although the decoder also accepts files that lack these
    // fields.
    for (std::size_t i = 0; i < std::size(VARIANT_MEMBERS); ++i) {
        w.key(VARIANT_FIELDS[i]);
        w.optional_string(cmd.*VARIANT_MEMBERS[i]);
    }
    w.end_object();
}

void encode_commands(JsonWriter& w, const std::vector<SimpleCommand>& cmds) {
    w.begin_list();
    for (const SimpleCommand& cmd : cmds) {
        w.element();
        encode_command(w, cmd);
    }
    w.end_list();
}

// value_original and value_current are dereferenced, so a widget must hold both to be saved.
void encode_widget(JsonWriter& w, const WidgetItem& widget) {
    w.record(REC_WIDGET_ITEM);
    w.key("label");
    w.string(widget.label);
    w.key("help");
    w.optional_string(widget.help);
    w.key("value_re");
    w.string(widget.value_re);
    w.key("widget");
    w.string(widget.widget);
    w.key("range");
    w.optional_text_list(widget.range);
    w.key("map");
    w.optional_text_list(widget.map);
    w.key("attr_dict");
    w.text_map(widget.attr_dict);
    w.key("readonly");
    w.boolean(widget.readonly);
    w.key("value_original");
    w.value_list(*widget.value_original);
    w.key("value_current");
    w.value_list(*widget.value_current);
    w.key("mapped_value");
    w.value_list(widget.mapped_value);
    w.key("flags");
    w.optional_text_list(widget.flags);
    w.key("order");
    w.number(widget.order);
    w.key("read_array_inlined");
    w.inlined_array(widget.read_array_inlined);
    w.end_object();
}

// Widgets are held through unique_ptr and written in list order.
void encode_widgets(JsonWriter& w, const std::vector<std::unique_ptr<WidgetItem>>& widgets) {
    w.begin_list();
    for (const auto& widget : widgets) {
        w.element();
        encode_widget(w, *widget);
    }
    w.end_list();
}

void encode_attribute(JsonWriter& w, const AttributeItem& a) {
    w.record(REC_ATTRIBUTE_ITEM);
    w.key("name");
    w.string(a.name);
    w.key("value_re");
    w.string(a.value_re);
    w.key("value_original");
    w.optional_string(a.value_original);
    w.end_object();
}

// _write_cmd is written as null when the item has no write command, and the decoder maps that back
// to an empty optional.
void encode_config_item(JsonWriter& w, const ConfigItem& item) {
    w.record(REC_CONFIG_ITEM);
    w.key("read_cmd");
    encode_command(w, item.read_cmd);
    w.key("_write_cmd");
    if (item._write_cmd) {
        encode_command(w, *item._write_cmd);
    } else {
        w.null();
    }
    w.key("read_array_indexed");
    w.optional_text_list(item.read_array_indexed);
    w.key("read_array_inlined");
    w.inlined_array(item.read_array_inlined);
    w.key("write_array_indexed");
    w.optional_text_list(item.write_array_indexed);
    w.key("readonly");
    w.boolean(item.readonly);
    w.key("value_join");
    w.string(item.value_join);
    w.key("is_changed");
    w.boolean(item.is_changed);
    w.key("attributes");
    w.begin_list();
    for (const AttributeItem& a : item.attributes) {
        w.element();
        encode_attribute(w, a);
    }
    w.end_list();
    w.key("widgets");
    encode_widgets(w, item.widgets);
    w.end_object();
}

void encode_tool_item(JsonWriter& w, const ToolItem& item) {
    w.record(REC_TOOL_ITEM);
    w.key("cmd");
    encode_command(w, item.cmd);
    w.key("readonly");
    w.boolean(item.readonly);
    w.key("read_array_inlined");
    w.inlined_array(item.read_array_inlined);
    w.key("confirm");
    w.optional_string(item.confirm);
    w.key("widgets");
    encode_widgets(w, item.widgets);
    w.end_object();
}

// The group flags follow the fixed fields in GROUP_FLAG_FIELDS order, and config_items comes last.
void encode_group(JsonWriter& w, const Group& g) {
    w.record(REC_GROUP);
    w.key("name");
    w.string(g.name);
    w.key("label");
    w.optional_string(g.label);
    w.key("section");
    w.string(g.section);
    w.key("flags");
    w.text_list(g.flags);
    w.key("parent");
    w.optional_string(g.parent);
    for (std::size_t i = 0; i < std::size(GROUP_FLAGS); ++i) {
        w.key(GROUP_FLAG_FIELDS[i]);
        w.boolean(g.*GROUP_FLAGS[i]);
    }
    w.key("config_items");
    w.begin_list();
    for (const auto& item : g.config_items) {
        w.element();
        encode_config_item(w, *item);
    }
    w.end_list();
    w.end_object();
}

// The tool items are written in list order, each as a ToolItem record.
void encode_menu(JsonWriter& w, const Menu& m) {
    w.record(REC_MENU);
    w.key("name");
    w.string(m.name);
    w.key("label");
    w.optional_string(m.label);
    w.key("section");
    w.string(m.section);
    w.key("flags");
    w.text_list(m.flags);
    w.key("only_at_home");
    w.boolean(m.only_at_home);
    w.key("tool_items");
    w.begin_list();
    for (const auto& tool : m.tool_items) {
        w.element();
        encode_tool_item(w, *tool);
    }
    w.end_list();
    w.end_object();
}

// Writes the class version of the data, which module_data_root checks on reading before any other
// field is decoded.
void encode_module(JsonWriter& w, const ModuleData& d) {
    w.record(REC_MODULE_DATA);
    w.key(CLASS_VERSION_FIELD);
    w.number(d.class_version());
    w.key("tool_version");
    w.optional_string(d.tool_version);
    w.key("tool_hash");
    w.optional_string(d.tool_hash);
    w.key("device_variant");
    w.optional_string(d.device_variant);
    w.key("device_dfvn");
    w.optional_string(d.device_dfvn);
    w.key("device_sn");
    w.string(d.device_sn);
    w.key("cmd_wait_ms_default");
    w.number(d.cmd_wait_ms_default);
    w.key("response_wait_ms_default");
    w.number(d.response_wait_ms_default);
    w.key("read_cmd_value_re_default");
    w.string(d.read_cmd_value_re_default);
    for (std::size_t i = 0; i < std::size(SETUP_STATES); ++i) {
        w.key(SETUP_STATE_FIELDS[i]);
        w.boolean(d.*SETUP_STATES[i]);
    }
    w.key("have_response");
    w.boolean(d.have_response);
    w.key("timeouts");
    w.number(d.timeouts);
    w.key("is_running_dev_cmds");
    w.boolean(d.is_running_dev_cmds);
    w.key("previous_cmd");
    w.optional_string(d.previous_cmd);
    w.key("previous_response");
    w.optional_string(d.previous_response);
    w.key("attribute_store");
    w.text_map(d.attribute_store);
    // The command lists follow the order of COMMAND_LIST_FIELDS, each as a list of SimpleCommand
    // records.
    for (std::size_t i = 0; i < std::size(COMMAND_LISTS); ++i) {
        w.key(COMMAND_LIST_FIELDS[i]);
        encode_commands(w, d.*COMMAND_LISTS[i]);
    }
    w.key("groups");
    w.begin_list();
    for (const auto& g : d.groups) {
        w.element();
        encode_group(w, *g);
    }
    w.end_list();
    w.key("menus");
    w.begin_list();
    for (const auto& m : d.menus) {
        w.element();
        encode_menu(w, *m);
    }
    w.end_list();
    w.end_object();
}

// ---------------------------------------------------------------------------------------------------------
// Decoding

[[noreturn]] void invalid(const QString& path, const QString& why) {
    // An empty path means the document as a whole, so the message is just the reason; otherwise
    // the path comes first, as in "groups[3].name: expected a text".
    throw InvalidSavedDataError(path.isEmpty() ? why : path + QStringLiteral(": ") + why);
}

// Where a value stands in the file, as a chain of the enclosing fields and positions. Only spelt out when
// an error names it: a path for every value read would cost more than the reading itself.
class Path {
public:
    Path() = default;
    // Each step holds either a field name, a map key or an index, and points to its parent. A Path
    // must therefore not outlive the Path it was made from; in this file each one lives on the
    // stack of the call that reads its value.
    Path(const Path* parent, const char* field) : parent_(parent), field_(field) {}
    Path(const Path* parent, const QString* key) : parent_(parent), key_(key) {}
    Path(const Path* parent, int index) : parent_(parent), index_(index) {}

    // Walks up to the root and joins the steps, names with dots and indexes in brackets. For top,
    // then groups, then 3, then name, it gives groups[3].name. The root itself gives an empty
    // text, so a field of the top record gets no leading dot.
    QString str() const {
        if (!parent_) {
            return QString();
        }
        const QString prefix = parent_->str();
        if (field_ || key_) {
            const QString name = field_ ? text(field_) : *key_;
            return prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name;
        }
        return prefix + QLatin1Char('[') + QString::number(index_) + QLatin1Char(']');
    }

private:
    const Path* parent_ = nullptr;
    // field_ and key_ are both null for an index step; a step with neither is read as an index.
    const char* field_ = nullptr;
    const QString* key_ = nullptr;
    int index_ = 0;
};

[[noreturn]] void invalid(const Path& path, const QString& why) {
    invalid(path.str(), why);
}

// Each of these returns a Path that points at its argument. A temporary passed straight on, as in
// at(at(path, i), 0), lives until the end of the full expression, long enough for the call it
// feeds.
Path at(const Path& path, const char* field) {
    return Path(&path, field);
}

Path at(const Path& path, const QString& key) {
    return Path(&path, &key);
}

Path at(const Path& path, int index) {
    return Path(&path, index);
}

// Accepts only a text: null or a number is an error, not an empty text.
QString read_text(const JsonValue& v, const Path& path) {
    if (!v.is_string()) {
        invalid(path, QStringLiteral("expected a text"));
    }
    return v.string();
}

// Null means absent; any other value that is not a text fails in read_text.
std::optional<QString> read_optional_text(const JsonValue& v, const Path& path) {
    if (v.is_null()) {
        return std::nullopt;
    }
    return read_text(v, path);
}

bool read_bool(const JsonValue& v, const Path& path) {
    if (!v.is_bool()) {
        invalid(path, QStringLiteral("expected true or false"));
    }
    return v.boolean();
}

// Accepts only finite whole numbers within the range of int: 3 and 3.0 give 3, while 2.5, 1e10 and
// NaN are refused.
int read_int(const JsonValue& v, const Path& path) {
    const double d = v.number();
    if (!v.is_number() || !std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        invalid(path, QStringLiteral("expected a whole number"));
    }
    return int(d);
}

std::optional<int> read_optional_int(const JsonValue& v, const Path& path) {
    if (v.is_null()) {
        return std::nullopt;
    }
    return read_int(v, path);
}

// A list of any values; the caller checks each element, with the element's index in its path.
const std::vector<JsonValue>& read_array(const JsonValue& v, const Path& path) {
    if (!v.is_array()) {
        invalid(path, QStringLiteral("expected a list"));
    }
    return v.elements();
}

// Each element must be a text, and an error names its index, as in flags[2].
QStringList read_text_list(const JsonValue& v, const Path& path) {
    const auto& array = read_array(v, path);
    QStringList out;
    out.reserve(int(array.size()));
    for (int i = 0; i < int(array.size()); ++i) {
        out << read_text(array[i], at(path, i));
    }
    return out;
}

std::optional<QStringList> read_optional_text_list(const JsonValue& v, const Path& path) {
    if (v.is_null()) {
        return std::nullopt;
    }
    return read_text_list(v, path);
}

// Null elements are kept as absent entries, so the list keeps its length and every value keeps its
// position.
ValueList read_value_list(const JsonValue& v, const Path& path) {
    const auto& array = read_array(v, path);
    ValueList out;
    out.reserve(array.size());
    for (int i = 0; i < int(array.size()); ++i) {
        out.push_back(read_optional_text(array[i], at(path, i)));
    }
    return out;
}

// The keys come from a JSON object, whose reader refuses duplicate keys. The QMap then holds them
// sorted, not in file order.
QMap<QString, QString> read_text_map(const JsonValue& v, const Path& path) {
    if (!v.is_object()) {
        invalid(path, QStringLiteral("expected a map of texts"));
    }
    QMap<QString, QString> out;
    for (const JsonMember& m : v.members()) {
        out.insert(m.key, read_text(m.value, at(path, m.key)));
    }
    return out;
}

// The length must match exactly: a list of three where two are expected fails with "expected 2
// elements".
const std::vector<JsonValue>& read_fixed_array(const JsonValue& v, const Path& path, int size) {
    const auto& array = read_array(v, path);
    if (int(array.size()) != size) {
        invalid(path, format(QStringLiteral("expected {} elements"), size));
    }
    return array;
}

// Null means no inlined array. Otherwise it must be exactly [offset, length], two whole numbers,
// before the pair's own check runs.
std::optional<InlinedArray> read_inlined(const JsonValue& v, const Path& path) {
    if (v.is_null()) {
        return std::nullopt;
    }
    const auto& array = read_fixed_array(v, path, 2);
    const InlinedArray inlined{read_int(array[0], at(path, 0)), read_int(array[1], at(path, 1))};
    // The limit of the definitions: what a definition loads can be saved and restored again.
    const QString fault = inlined.fault();
    if (!fault.isEmpty()) {
        invalid(path, fault);
    }
    return inlined;
}

IndexRange read_index_range(const JsonValue& v, const Path& path) {
    // Reads first, stop, step in this order. Anything other than a list of exactly three whole
    // numbers fails before the range's own check.
    const auto& array = read_fixed_array(v, path, 3);
    IndexRange range{read_int(array[0], at(path, 0)), read_int(array[1], at(path, 1)),
                     read_int(array[2], at(path, 2))};
    // The limits of the definitions: a command is sent once per index, so a file must not make a write
    // send billions of them; and what a definition loads can be saved and restored again. A range is also
    // turned back into its option form (first, last, step) by the old-format conversion.
    const QString fault = range.fault();
    if (!fault.isEmpty()) {
        invalid(path, fault);
    }
    return range;
}

// A list of [position, text] pairs. Null gives no data, and an empty list gives data that is
// present but empty. An error inside a pair names both places, as in data[1][0].
std::optional<WriteData> read_write_data(const JsonValue& v, const Path& path) {
    if (v.is_null()) {
        return std::nullopt;
    }
    const auto& array = read_array(v, path);
    WriteData out;
    for (int i = 0; i < int(array.size()); ++i) {
        const auto& pair = read_fixed_array(array[i], at(path, i), 2);
        out.emplace_back(read_int(pair[0], at(at(path, i), 0)), read_text(pair[1], at(at(path, i), 1)));
    }
    return out;
}

// One record object of the file: its kind is checked and every field it holds must be known.
class Record {
public:
    // Checks in this order: the value is an object, its kind is right, and it has no field outside
    // known apart from the kind key; the first failure throws. A Record keeps references to the
    // value and the path, so it must not outlive them.
    Record(const JsonValue& value, const char* kind, const QSet<QString>& known, const Path& path)
        : object_(value), path_(path) {
        if (!value.is_object()) {
            invalid(path_, format(QStringLiteral("expected a {} record"), text(kind)));
        }
        check_kind(object_, kind, path_);
        for (const JsonMember& m : object_.members()) {
            if (m.key != QLatin1String(MODULE_CODEC_RECORD_KEY) && !known.contains(m.key)) {
                invalid(path_, format(QStringLiteral("unknown field {}"), quoted(m.key)));
            }
        }
    }

    // Raises three distinct errors: no kind given as a text, a kind that no record has, and a real
    // kind where another one was expected. module_data_root uses this for its root check as well.
    static void check_kind(const JsonValue& object, const char* kind, const Path& path) {
        const JsonValue* name = object.find(QLatin1String(MODULE_CODEC_RECORD_KEY));
        if (!name || !name->is_string()) {
            invalid(path, QStringLiteral("record without a kind"));
        }
        if (!record_kinds().contains(name->string())) {
            invalid(path, format(QStringLiteral("unknown record {}"), quoted(name->string())));
        }
        if (name->string() != QLatin1String(kind)) {
            invalid(path,
                    format(QStringLiteral("expected a {} record, found {}"), text(kind), name->string()));
        }
    }

    const Path& path() const { return path_; }
    // Field paths are built on demand and returned by value, since they point at path_.
    Path path(const char* field) const { return at(path_, field); }
    // The field's value, or null when the record lacks it. Fields are mostly asked for in the order they
    // were written, so the search carries on from the last one found.
    const JsonValue* value(const char* field) const { return object_.find(QLatin1String(field), &hint_); }

private:
    const JsonValue& object_;
    const Path& path_;
    // Mutable so that lookups through a const Record still move the search start forward.
    mutable std::size_t hint_ = 0;
};

// Fills a RestoredModuleData from a JsonValue tree, record by record, and throws
// InvalidSavedDataError at the first bad value. Nothing from a failed decode is returned, since
// the exception leaves decode_module_data together with its local result. Patterns already
// compiled are remembered for the whole decode.
class Decoder {
public:
    explicit Decoder(RestoredModuleData& restored) : restored_(restored) {}

    // Makes a fresh ModuleData from two empty texts, then overwrites each field the file holds. A
    // field the file lacks keeps what the constructor set and is noted as missing. The class
    // version is not read here, because module_data_root has already checked it.
    void module_data(const JsonValue& root) {
        restored_.data = std::make_unique<ModuleData>(QString(), QString());
        ModuleData& d = *restored_.data;
        const Path top;
        const Record r(root, REC_MODULE_DATA, module_data_fields(), top);
        // This address is the key under which the missing fields of this record are noted.
        const void* self = &d;
        field(r, self, "cmd_wait_ms_default",
              [&](auto& v, auto& p) { d.cmd_wait_ms_default = read_int(v, p); });
        field(r, self, "response_wait_ms_default",
              [&](auto& v, auto& p) { d.response_wait_ms_default = read_int(v, p); });
        field(r, self, "read_cmd_value_re_default",
              [&](auto& v, auto& p) { d.set_read_cmd_value_re_default(pattern(v, p)); });
        for (std::size_t i = 0; i < std::size(COMMAND_LISTS); ++i) {
            field(r, self, COMMAND_LIST_FIELDS[i],
                  [&](auto& v, auto& p) { commands(d.*COMMAND_LISTS[i], v, p); });
        }
        // Each group is first added empty and then filled from its record. When the groups field
        // is missing, no group is added.
        field(r, self, "groups", [&](auto& v, auto& p) {
            const auto& array = read_array(v, p);
            for (int i = 0; i < int(array.size()); ++i) {
                group(d.add_group(QString(), std::nullopt, QString()), array[i], at(p, i));
            }
        });
        field(r, self, "menus", [&](auto& v, auto& p) {
            const auto& array = read_array(v, p);
            for (int i = 0; i < int(array.size()); ++i) {
                menu(d.add_menu(QString(), std::nullopt, QString()), array[i], at(p, i));
            }
        });
        for (std::size_t i = 0; i < std::size(SETUP_STATES); ++i) {
            field(r, self, SETUP_STATE_FIELDS[i],
                  [&](auto& v, auto& p) { d.*SETUP_STATES[i] = read_bool(v, p); });
        }
        field(r, self, "device_variant",
              [&](auto& v, auto& p) { d.device_variant = read_optional_text(v, p); });
        field(r, self, "device_dfvn", [&](auto& v, auto& p) { d.device_dfvn = read_optional_text(v, p); });
        field(r, self, "device_sn", [&](auto& v, auto& p) { d.device_sn = read_text(v, p); });
        field(r, self, "have_response", [&](auto& v, auto& p) { d.have_response = read_bool(v, p); });
        field(r, self, "timeouts", [&](auto& v, auto& p) { d.timeouts = read_int(v, p); });
        field(r, self, "is_running_dev_cmds",
              [&](auto& v, auto& p) { d.is_running_dev_cmds = read_bool(v, p); });
        field(r, self, "previous_cmd", [&](auto& v, auto& p) { d.previous_cmd = read_optional_text(v, p); });
        field(r, self, "previous_response",
              [&](auto& v, auto& p) { d.previous_response = read_optional_text(v, p); });
        field(r, self, "tool_version", [&](auto& v, auto& p) { d.tool_version = read_optional_text(v, p); });
        field(r, self, "tool_hash", [&](auto& v, auto& p) { d.tool_hash = read_optional_text(v, p); });
        field(r, self, "attribute_store", [&](auto& v, auto& p) { d.attribute_store = read_text_map(v, p); });
    }

private:
    // Reads the field when the record holds it, or notes that the file lacks it.
    template <typename Read> void field(const Record& r, const void* record, const char* name, Read&& read) {
        const JsonValue* v = r.value(name);
        if (!v) {
            // Notes the record's address, its path as text and the field name; the path text is
            // built only here, for a field the file lacks.
            restored_.mark_missing(record, r.path().str(), text(name));
            return;
        }
        // The path lives for the whole read, long enough for any error raised inside it.
        const Path p = r.path(name);
        read(*v, p);
    }

    // A regular expression of the model: it must compile, or the engine would fail on it later.
    QString pattern(const JsonValue& v, const Path& path) {
        const QString p = read_text(v, path);
        // Each distinct pattern is compiled only once per decode, so a hundred widgets sharing one
        // value_re cost a single compilation. Only valid patterns are stored, since an invalid one
        // throws first.
        if (!checked_patterns_.contains(p)) {
            if (!QRegularExpression(p).isValid()) {
                invalid(path, format(QStringLiteral("invalid pattern {}"), quoted(p)));
            }
            checked_patterns_.insert(p);
        }
        return p;
    }

    // Null means no pattern; any other value must be a text that compiles.
    std::optional<QString> optional_pattern(const JsonValue& v, const Path& path) {
        if (v.is_null()) {
            return std::nullopt;
        }
        return pattern(v, path);
    }

    void command(SimpleCommand& c, const JsonValue& value, const Path& path) {
        const Record r(value, REC_SIMPLE_COMMAND, command_fields(), path);
        const void* self = &c;
        field(r, self, "cmd", [&](auto& v, auto& p) { c.cmd = read_text(v, p); });
        // A range is stored only after it passes every check in read_index_range.
        field(r, self, "array", [&](auto& v, auto& p) { c.array = read_index_range(v, p); });
        field(r, self, "response", [&](auto& v, auto& p) { c.response = optional_pattern(v, p); });
        field(r, self, "cmd_wait_ms", [&](auto& v, auto& p) { c.cmd_wait_ms = read_optional_int(v, p); });
        field(r, self, "response_wait_ms",
              [&](auto& v, auto& p) { c.response_wait_ms = read_optional_int(v, p); });
        for (std::size_t i = 0; i < std::size(COMMAND_FLAGS); ++i) {
            field(r, self, COMMAND_FLAG_FIELDS[i],
                  [&](auto& v, auto& p) { c.*COMMAND_FLAGS[i] = read_bool(v, p); });
        }
        field(r, self, "data", [&](auto& v, auto& p) { c.data = read_write_data(v, p); });
        field(r, self, "ignore_cmd", [&](auto& v, auto& p) { c.ignore_cmd = read_bool(v, p); });
        // Only variant commands carry these; elsewhere they are absent, not missing.
        c.variant_name = optional_field(r, "variant_name");
        c.variant_dfvn = optional_field(r, "variant_dfvn");
        c.variant_sn = optional_field(r, "variant_sn");
        // When the field is absent, variant_sn_re keeps the value the command already had. When
        // present, it must be null or a pattern that compiles.
        if (const JsonValue* v = r.value("variant_sn_re")) {
            c.variant_sn_re = optional_pattern(*v, r.path("variant_sn_re"));
        }
    }

    // Unlike field(), an absent field here gives no value and is not noted as missing.
    std::optional<QString> optional_field(const Record& r, const char* name) {
        const JsonValue* v = r.value(name);
        return v ? read_optional_text(*v, r.path(name)) : std::nullopt;
    }

    void commands(std::vector<SimpleCommand>& list, const JsonValue& v, const Path& path) {
        const auto& array = read_array(v, path);
        // Replaces whatever the list held, so defaults of a fresh ModuleData do not remain beside
        // the file's commands.
        list.clear();
        // Reserved so that the addresses noted for missing fields stay valid.
        list.reserve(array.size());
        for (int i = 0; i < int(array.size()); ++i) {
            list.emplace_back();
            command(list.back(), array[i], at(path, i));
        }
    }

    // Each widget is added to its owner with default options and then filled from its record.
    void widgets(WidgetOwner& owner, const JsonValue& v, const Path& path) {
        const auto& array = read_array(v, path);
        for (int i = 0; i < int(array.size()); ++i) {
            widget(owner.add_widget(WidgetOptions()), array[i], at(path, i));
        }
    }

    void widget(WidgetItem& w, const JsonValue& value, const Path& path) {
        const Record r(value, REC_WIDGET_ITEM, widget_fields(), path);
        const void* self = &w;
        field(r, self, "label", [&](auto& v, auto& p) { w.label = read_text(v, p); });
        field(r, self, "help", [&](auto& v, auto& p) { w.help = read_optional_text(v, p); });
        field(r, self, "value_re", [&](auto& v, auto& p) { w.value_re = pattern(v, p); });
        field(r, self, "widget", [&](auto& v, auto& p) { w.widget = read_text(v, p); });
        field(r, self, "range", [&](auto& v, auto& p) { w.range = read_optional_text_list(v, p); });
        field(r, self, "map", [&](auto& v, auto& p) { w.map = read_optional_text_list(v, p); });
        field(r, self, "attr_dict", [&](auto& v, auto& p) { w.attr_dict = read_text_map(v, p); });
        field(r, self, "readonly", [&](auto& v, auto& p) { w.readonly = read_bool(v, p); });
        field(r, self, "value_original",
              [&](auto& v, auto& p) { *w.value_original = read_value_list(v, p); });
        field(r, self, "value_current", [&](auto& v, auto& p) { *w.value_current = read_value_list(v, p); });
        field(r, self, "mapped_value", [&](auto& v, auto& p) { w.mapped_value = read_value_list(v, p); });
        field(r, self, "flags", [&](auto& v, auto& p) { w.flags = read_optional_text_list(v, p); });
        field(r, self, "order", [&](auto& v, auto& p) { w.order = read_int(v, p); });
        field(r, self, "read_array_inlined",
              [&](auto& v, auto& p) { w.read_array_inlined = read_inlined(v, p); });
        // The old field is kept aside in mask_dicts, keyed by the widget's address; files written
        // by this encoder never hold it.
        if (const JsonValue* v = r.value(OLD_MASK_DICT)) {
            restored_.mask_dicts[&w] = read_text_map(*v, r.path(OLD_MASK_DICT));
        }
        // Callbacks are not saved: an editable widget gets its edit operation again.
        w.bind_callback();
    }

    void attribute(AttributeItem& a, const JsonValue& value, const Path& path) {
        const Record r(value, REC_ATTRIBUTE_ITEM, attribute_fields(), path);
        const void* self = &a;
        field(r, self, "name", [&](auto& v, auto& p) { a.name = read_text(v, p); });
        field(r, self, "value_re", [&](auto& v, auto& p) { a.value_re = pattern(v, p); });
        field(r, self, "value_original",
              [&](auto& v, auto& p) { a.value_original = read_optional_text(v, p); });
    }

    void config_item(ConfigItem& item, const JsonValue& value, const Path& path) {
        const Record r(value, REC_CONFIG_ITEM, config_item_fields(), path);
        const void* self = &item;
        field(r, self, "widgets", [&](auto& v, auto& p) { widgets(item, v, p); });
        field(r, self, "attributes", [&](auto& v, auto& p) {
            const auto& array = read_array(v, p);
            // Reserved like the command lists, so that adding attributes does not move those
            // already filled, whose addresses may have been noted for missing fields.
            item.attributes.reserve(array.size());
            for (int i = 0; i < int(array.size()); ++i) {
                attribute(item.add_attribute(QString()), array[i], at(p, i));
            }
        });
        field(r, self, "read_array_indexed",
              [&](auto& v, auto& p) { item.read_array_indexed = read_optional_text_list(v, p); });
        field(r, self, "read_array_inlined",
              [&](auto& v, auto& p) { item.read_array_inlined = read_inlined(v, p); });
        field(r, self, "write_array_indexed",
              [&](auto& v, auto& p) { item.write_array_indexed = read_optional_text_list(v, p); });
        field(r, self, "read_cmd", [&](auto& v, auto& p) { command(item.read_cmd, v, p); });
        field(r, self, "readonly", [&](auto& v, auto& p) { item.readonly = read_bool(v, p); });
        // Cleared first. A null in the file leaves it empty; any other value must be a full
        // SimpleCommand record.
        field(r, self, "_write_cmd", [&](auto& v, auto& p) {
            item._write_cmd.reset();
            if (!v.is_null()) {
                item._write_cmd.emplace();
                command(*item._write_cmd, v, p);
            }
        });
        field(r, self, "value_join", [&](auto& v, auto& p) { item.value_join = read_text(v, p); });
        field(r, self, "is_changed", [&](auto& v, auto& p) { item.is_changed = read_bool(v, p); });
    }

    void tool_item(ToolItem& item, const JsonValue& value, const Path& path) {
        const Record r(value, REC_TOOL_ITEM, tool_item_fields(), path);
        const void* self = &item;
        field(r, self, "cmd", [&](auto& v, auto& p) { command(item.cmd, v, p); });
        field(r, self, "widgets", [&](auto& v, auto& p) { widgets(item, v, p); });
        field(r, self, "readonly", [&](auto& v, auto& p) { item.readonly = read_bool(v, p); });
        field(r, self, "read_array_inlined",
              [&](auto& v, auto& p) { item.read_array_inlined = read_inlined(v, p); });
        field(r, self, "confirm", [&](auto& v, auto& p) { item.confirm = read_optional_text(v, p); });
    }

    void group(Group& g, const JsonValue& value, const Path& path) {
        const Record r(value, REC_GROUP, group_fields(), path);
        const void* self = &g;
        field(r, self, "name", [&](auto& v, auto& p) { g.name = read_text(v, p); });
        field(r, self, "label", [&](auto& v, auto& p) { g.label = read_optional_text(v, p); });
        field(r, self, "section", [&](auto& v, auto& p) { g.section = read_text(v, p); });
        field(r, self, "flags", [&](auto& v, auto& p) { g.flags = read_text_list(v, p); });
        field(r, self, "parent", [&](auto& v, auto& p) { g.parent = read_optional_text(v, p); });
        field(r, self, "config_items", [&](auto& v, auto& p) {
            const auto& array = read_array(v, p);
            for (int i = 0; i < int(array.size()); ++i) {
                config_item(g.add_config_item(CommandOptions()), array[i], at(p, i));
            }
        });
        // The flags are read after config_items, not in the order they were written. Lookup is by
        // name, so only the number of comparisons the search hint makes is affected.
        for (std::size_t i = 0; i < std::size(GROUP_FLAGS); ++i) {
            field(r, self, GROUP_FLAG_FIELDS[i],
                  [&](auto& v, auto& p) { g.*GROUP_FLAGS[i] = read_bool(v, p); });
        }
    }

    void menu(Menu& m, const JsonValue& value, const Path& path) {
        const Record r(value, REC_MENU, menu_fields(), path);
        const void* self = &m;
        field(r, self, "name", [&](auto& v, auto& p) { m.name = read_text(v, p); });
        field(r, self, "label", [&](auto& v, auto& p) { m.label = read_optional_text(v, p); });
        field(r, self, "section", [&](auto& v, auto& p) { m.section = read_text(v, p); });
        field(r, self, "flags", [&](auto& v, auto& p) { m.flags = read_text_list(v, p); });
        field(r, self, "only_at_home", [&](auto& v, auto& p) { m.only_at_home = read_bool(v, p); });
        field(r, self, "tool_items", [&](auto& v, auto& p) {
            const auto& array = read_array(v, p);
            for (int i = 0; i < int(array.size()); ++i) {
                tool_item(m.add_tool_item(CommandOptions()), array[i], at(p, i));
            }
        });
    }

    // restored_ receives the data, the notes of missing fields and the old mask dicts;
    // checked_patterns_ holds every pattern already known to compile.
    RestoredModuleData& restored_;
    QSet<QString> checked_patterns_;
};

// The root record: something other than module data is reported as such; module data of another class
// version is refused before any of its fields is looked at, since their form may differ.
const JsonValue& module_data_root(const JsonValue* root) {
    // A null root means the document has no root entry.
    if (!root || !root->is_object()) {
        throw UnexpectedSavedDataError(QStringLiteral("the root is not a record"));
    }
    const JsonValue* kind = root->find(QLatin1String(MODULE_CODEC_RECORD_KEY));
    // Only a known kind other than ModuleData gets UnexpectedSavedDataError. A missing or unknown
    // kind falls through to check_kind, which throws InvalidSavedDataError.
    if (kind && kind->is_string() && kind->string() != QLatin1String(REC_MODULE_DATA) &&
        record_kinds().contains(kind->string())) {
        throw UnexpectedSavedDataError(format(QStringLiteral("the root is a {} record"), kind->string()));
    }
    const Path top;
    Record::check_kind(*root, REC_MODULE_DATA, top);
    // A version that is not a whole number fails in read_int, with the name of the version field
    // as its path.
    const JsonValue* version = root->find(QLatin1String(CLASS_VERSION_FIELD));
    if (!version) {
        invalid(QString(), QStringLiteral("no class version"));
    }
    check_class_version(read_int(*version, at(top, CLASS_VERSION_FIELD)), ModuleData::CLASS_VERSION);
    return *root;
}

// Our own files are JSON, whatever their extension: told by their first byte after white space, an
// opening brace (or bracket, to say what is wrong with a bare list), which no opcode of the object streams
// of earlier versions is. Anything else is read as such a stream.
bool is_own_encoding(const QByteArray& bytes) {
    // Skips a UTF-8 byte order mark, then spaces, tabs, newlines and returns. Empty or
    // all-white-space input counts as own encoding, so read_json reports it as not JSON instead of
    // the stream reader handling it.
    int i = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) {
        ++i;
    }
    return i == bytes.size() || bytes[i] == '{' || bytes[i] == '[';
}

// The envelope of our own encoding around the root record.
JsonValue own_document(const QByteArray& bytes) {
    JsonValue document;
    // Syntax errors become InvalidSavedDataError, carrying the reader's offset and reason.
    try {
        document = read_json(bytes);
    } catch (const JsonSyntaxError& e) {
        invalid(QString(), format(QStringLiteral("not JSON at offset {}: {}"), e.offset(), e.why()));
    }
    if (!document.is_object()) {
        invalid(QString(), QStringLiteral("not a saved configuration"));
    }
    // The envelope must be an object that names this format; its root entry is checked later, by
    // module_data_root.
    const JsonValue* format_name = document.find(QLatin1String(MODULE_CODEC_FORMAT_KEY));
    if (!format_name || format_name->string() != QLatin1String(MODULE_CODEC_FORMAT)) {
        invalid(QString(), QStringLiteral("not a saved configuration"));
    }
    // Only the format and root entries are allowed, and any other entry makes the file invalid.
    for (const JsonMember& m : document.members()) {
        if (m.key != QLatin1String(MODULE_CODEC_FORMAT_KEY) &&
            m.key != QLatin1String(MODULE_CODEC_ROOT_KEY)) {
            invalid(QString(), format(QStringLiteral("unknown entry {}"), quoted(m.key)));
        }
    }
    return document;
}

} // namespace

namespace {

// Writes the envelope: the format name first, then the module data under the root key, which are
// the only two entries own_document accepts.
void encode_document(JsonWriter& w, const ModuleData& data) {
    w.begin_object();
    w.key(MODULE_CODEC_FORMAT_KEY);
    w.string(text(MODULE_CODEC_FORMAT));
    w.key(MODULE_CODEC_ROOT_KEY);
    encode_module(w, data);
    w.end_object();
}

} // namespace

// Gathers the whole file in memory and returns it with a final newline.
QByteArray encode_module_data(const ModuleData& data) {
    JsonWriter w;
    encode_document(w, data);
    return w.take();
}

// Streams the file to the device in pieces. It returns false when a write fell short, and the
// device then holds only part of the file.
bool write_module_data(const ModuleData& data, QIODevice& device) {
    JsonWriter w(&device);
    encode_document(w, data);
    return w.finish();
}

RestoredModuleData decode_module_data(const QByteArray& bytes) {
    // The size limit is checked before anything is parsed, for both input forms.
    if (bytes.size() > MODULE_CODEC_MAX_BYTES) {
        invalid(QString(), QStringLiteral("too large"));
    }
    RestoredModuleData restored;
    if (is_own_encoding(bytes)) {
        // document is kept alive in this scope because root refers into it.
        const JsonValue document = own_document(bytes);
        const JsonValue& root = module_data_root(document.find(QLatin1String(MODULE_CODEC_ROOT_KEY)));
        Decoder(restored).module_data(root);
    } else {
        // Here the tree comes from module_data_record_tree, which is given the known fields of
        // module data; the same root checks and Decoder then follow.
        const JsonValue root = module_data_record_tree(bytes, module_data_fields());
        Decoder(restored).module_data(module_data_root(&root));
    }
    return restored;
}

} // namespace mirelo
