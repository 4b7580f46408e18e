// Saved-configuration codec and the conversions of older data: a module read from definition files
// survives encode and decode field by field; broken and hostile inputs are refused with the right kind of
// error; files of the old format and of earlier versions are brought up to the current model.
#include "definitions/module.h"
#include "model/module_data_conversion.h"
#include "file/module_codec.h"
#include "support/test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace mirelo;

namespace {

// Reads a fixture under files/ whole. A missing fixture stops the run with qFatal rather than
// yielding empty bytes, which rows that expect a refusal would take as a passing input.
QByteArray fixture_bytes(const QString& name) {
    QFile f(test::fixture_path(QStringLiteral("files/") + name));
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return f.readAll();
}

// Text forms that keep absent apart from empty: an empty text prints as "" while std::nullopt
// prints as <absent>, so a codec that merges the two fails the comparisons built on them.
QString text_of(const std::optional<QString>& v) {
    return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("<absent>");
}

QString text_of(const std::optional<QStringList>& v) {
    // A list prints in brackets with its entries joined by '|', e.g. [Off|On].
    return v ? QLatin1Char('[') + v->join(QLatin1Char('|')) + QLatin1Char(']') : QStringLiteral("<absent>");
}

// Entries go through the optional-text form and are joined by commas, giving e.g.
// "Off","On","On",<absent>.
QString text_of(const ValueList& values) {
    QStringList out;
    for (const auto& v : values) {
        out << text_of(v);
    }
    return out.join(QLatin1Char(','));
}

QString text_of(const std::optional<int>& v) {
    return v ? QString::number(*v) : QStringLiteral("<absent>");
}

QString text_of(const std::optional<InlinedArray>& v) {
    // Offset and length as offset:length, e.g. 0:3.
    return v ? QStringLiteral("%1:%2").arg(v->offset).arg(v->length) : QStringLiteral("<absent>");
}

QString text_of(const std::optional<WriteData>& data) {
    // Write data uses the model's own text, which the checks below show as [(2, '1;5')].
    return SimpleCommand::data_to_string(data);
}

QString text_of(const AttrDict& map) {
    // key=value pairs joined by commas in the map's iteration order; an empty map prints as the
    // empty text.
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out << it.key() + QLatin1Char('=') + it.value();
    }
    return out.join(QLatin1Char(','));
}

// Field-by-field comparison of two models; QCOMPARE names the first difference.
void same_command(const SimpleCommand& a, const SimpleCommand& b) {
    // Arguments are (expected a, actual b), matching QCOMPARE's (actual, expected). A failing
    // QCOMPARE returns from this helper only, so callers check QTest::currentTestFailed() to stop.
    QCOMPARE(b.cmd, a.cmd);
    QCOMPARE(b.array.to_string(), a.array.to_string());
    QCOMPARE(text_of(b.response), text_of(a.response));
    QCOMPARE(text_of(b.cmd_wait_ms), text_of(a.cmd_wait_ms));
    QCOMPARE(text_of(b.response_wait_ms), text_of(a.response_wait_ms));
    // Eleven flags go into one list so that one comparison covers them; a mismatch prints both
    // lists, and the flag is found by its position.
    const QList<bool> fa = {a.may_fail,          a.ignore_on_fail,      a.readonly,      a.not_on_serial,
                            a.only_on_serial,    a.not_on_tcpip,        a.only_on_tcpip, a.is_serial_command,
                            a.is_method_command, a.is_calibration_item, a.ignore_cmd};
    const QList<bool> fb = {b.may_fail,          b.ignore_on_fail,      b.readonly,      b.not_on_serial,
                            b.only_on_serial,    b.not_on_tcpip,        b.only_on_tcpip, b.is_serial_command,
                            b.is_method_command, b.is_calibration_item, b.ignore_cmd};
    QCOMPARE(fb, fa);
    QCOMPARE(text_of(b.data), text_of(a.data));
    QCOMPARE(text_of(b.variant_name), text_of(a.variant_name));
    QCOMPARE(text_of(b.variant_dfvn), text_of(a.variant_dfvn));
    QCOMPARE(text_of(b.variant_sn_re), text_of(a.variant_sn_re));
    QCOMPARE(text_of(b.variant_sn), text_of(a.variant_sn));
}

void same_commands(const std::vector<SimpleCommand>& a, const std::vector<SimpleCommand>& b) {
    QCOMPARE(b.size(), a.size());
    // Stops after the first failure, since the failing QCOMPARE left only same_command and later
    // commands would add further reports.
    for (std::size_t i = 0; i < a.size() && !QTest::currentTestFailed(); ++i) {
        same_command(a[i], b[i]);
    }
}

void same_widget(const WidgetItem& a, const WidgetItem& b) {
    QCOMPARE(b.label, a.label);
    QCOMPARE(text_of(b.help), text_of(a.help));
    QCOMPARE(b.value_re, a.value_re);
    QCOMPARE(b.widget, a.widget);
    QCOMPARE(text_of(b.range), text_of(a.range));
    QCOMPARE(text_of(b.map), text_of(a.map));
    QCOMPARE(text_of(b.attr_dict), text_of(a.attr_dict));
    QCOMPARE(b.readonly, a.readonly);
    // The value lists are compared through the pointers both widgets hold.
    QCOMPARE(text_of(*b.value_original), text_of(*a.value_original));
    QCOMPARE(text_of(*b.value_current), text_of(*a.value_current));
    QCOMPARE(text_of(b.mapped_value), text_of(a.mapped_value));
    QCOMPARE(text_of(b.flags), text_of(a.flags));
    QCOMPARE(b.order, a.order);
    QCOMPARE(text_of(b.read_array_inlined), text_of(a.read_array_inlined));
}

void same_widgets(const std::vector<std::unique_ptr<WidgetItem>>& a,
                  const std::vector<std::unique_ptr<WidgetItem>>& b) {
    QCOMPARE(b.size(), a.size());
    for (std::size_t i = 0; i < a.size() && !QTest::currentTestFailed(); ++i) {
        same_widget(*a[i], *b[i]);
    }
}

void same_item(const ConfigItem& a, const ConfigItem& b) {
    same_widgets(a.widgets, b.widgets);
    QCOMPARE(b.attributes.size(), a.attributes.size());
    for (std::size_t i = 0; i < a.attributes.size(); ++i) {
        QCOMPARE(b.attributes[i].name, a.attributes[i].name);
        QCOMPARE(b.attributes[i].value_re, a.attributes[i].value_re);
        QCOMPARE(text_of(b.attributes[i].value_original), text_of(a.attributes[i].value_original));
    }
    QCOMPARE(text_of(b.read_array_indexed), text_of(a.read_array_indexed));
    QCOMPARE(text_of(b.read_array_inlined), text_of(a.read_array_inlined));
    QCOMPARE(text_of(b.write_array_indexed), text_of(a.write_array_indexed));
    same_command(a.read_cmd, b.read_cmd);
    QCOMPARE(b.readonly, a.readonly);
    // Presence is compared first; if it differs, QCOMPARE returns before b's write command is
    // dereferenced.
    QCOMPARE(b._write_cmd.has_value(), a._write_cmd.has_value());
    if (a._write_cmd) {
        same_command(*a._write_cmd, *b._write_cmd);
    }
    QCOMPARE(b.value_join, a.value_join);
    QCOMPARE(b.is_changed, a.is_changed);
}

void same_module(const ModuleData& a, const ModuleData& b) {
    QCOMPARE(b.cmd_wait_ms_default, a.cmd_wait_ms_default);
    QCOMPARE(b.response_wait_ms_default, a.response_wait_ms_default);
    QCOMPARE(b.read_cmd_value_re_default, a.read_cmd_value_re_default);
    // Each entry is a pointer to one of the nine command-list members, applied to both models with
    // .*.
    for (auto list :
         {&ModuleData::reset_cmds, &ModuleData::device_variant_cmds, &ModuleData::setup_read_on_cmds,
          &ModuleData::setup_read_off_cmds, &ModuleData::setup_write_on_cmds,
          &ModuleData::setup_write_off_cmds, &ModuleData::setup_tcpip_on_cmds,
          &ModuleData::setup_tcpip_off_cmds, &ModuleData::device_sn_cmds}) {
        same_commands(a.*list, b.*list);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // The size check returns on mismatch, so indexing b.groups with a's indices stays in range;
    // the item, menu and tool loops below rely on the same check.
    QCOMPARE(b.groups.size(), a.groups.size());
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        const Group& ga = *a.groups[g];
        const Group& gb = *b.groups[g];
        QCOMPARE(gb.name, ga.name);
        QCOMPARE(text_of(gb.label), text_of(ga.label));
        QCOMPARE(gb.section, ga.section);
        QCOMPARE(gb.flags, ga.flags);
        QCOMPARE(text_of(gb.parent), text_of(ga.parent));
        const QList<bool> fa = {ga.not_on_serial, ga.only_on_serial, ga.not_on_tcpip,        ga.only_on_tcpip,
                                ga.setup_tcpip,   ga.only_at_home,   ga.is_calibration_group};
        const QList<bool> fb = {gb.not_on_serial, gb.only_on_serial, gb.not_on_tcpip,        gb.only_on_tcpip,
                                gb.setup_tcpip,   gb.only_at_home,   gb.is_calibration_group};
        QCOMPARE(fb, fa);
        QCOMPARE(gb.config_items.size(), ga.config_items.size());
        for (std::size_t i = 0; i < ga.config_items.size() && !QTest::currentTestFailed(); ++i) {
            same_item(*ga.config_items[i], *gb.config_items[i]);
        }
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QCOMPARE(b.menus.size(), a.menus.size());
    for (std::size_t m = 0; m < a.menus.size(); ++m) {
        const Menu& ma = *a.menus[m];
        const Menu& mb = *b.menus[m];
        QCOMPARE(mb.name, ma.name);
        QCOMPARE(text_of(mb.label), text_of(ma.label));
        QCOMPARE(mb.section, ma.section);
        QCOMPARE(mb.flags, ma.flags);
        QCOMPARE(mb.only_at_home, ma.only_at_home);
        QCOMPARE(mb.tool_items.size(), ma.tool_items.size());
        for (std::size_t t = 0; t < ma.tool_items.size() && !QTest::currentTestFailed(); ++t) {
            same_command(ma.tool_items[t]->cmd, mb.tool_items[t]->cmd);
            same_widgets(ma.tool_items[t]->widgets, mb.tool_items[t]->widgets);
            QCOMPARE(mb.tool_items[t]->readonly, ma.tool_items[t]->readonly);
            QCOMPARE(text_of(mb.tool_items[t]->read_array_inlined),
                     text_of(ma.tool_items[t]->read_array_inlined));
            QCOMPARE(text_of(mb.tool_items[t]->confirm), text_of(ma.tool_items[t]->confirm));
        }
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // Eight engine state flags, compared as one list.
    const QList<bool> sa = {a.have_setup_for_read_on,  a.have_setup_for_read_off,
                            a.have_setup_for_write_on, a.have_setup_for_write_off,
                            a.have_setup_for_tcpip_on, a.have_setup_for_tcpip_off,
                            a.have_response,           a.is_running_dev_cmds};
    const QList<bool> sb = {b.have_setup_for_read_on,  b.have_setup_for_read_off,
                            b.have_setup_for_write_on, b.have_setup_for_write_off,
                            b.have_setup_for_tcpip_on, b.have_setup_for_tcpip_off,
                            b.have_response,           b.is_running_dev_cmds};
    QCOMPARE(sb, sa);
    QCOMPARE(text_of(b.device_variant), text_of(a.device_variant));
    QCOMPARE(text_of(b.device_dfvn), text_of(a.device_dfvn));
    QCOMPARE(b.device_sn, a.device_sn);
    QCOMPARE(b.timeouts, a.timeouts);
    QCOMPARE(text_of(b.previous_cmd), text_of(a.previous_cmd));
    QCOMPARE(text_of(b.previous_response), text_of(a.previous_response));
    QCOMPARE(text_of(b.tool_version), text_of(a.tool_version));
    QCOMPARE(text_of(b.tool_hash), text_of(a.tool_hash));
    QCOMPARE(b.attribute_store, a.attribute_store);
}

// Widgets in a fixed order, groups before menus, each walked item by item; filled_module numbers
// widgets in this order, and the restored-widget test walks it again.
std::vector<WidgetItem*> all_widgets(ModuleData& data) {
    std::vector<WidgetItem*> out;
    for (const auto& g : data.groups) {
        for (const auto& item : g->config_items) {
            for (const auto& w : item->widgets) {
                out.push_back(w.get());
            }
        }
    }
    for (const auto& m : data.menus) {
        for (const auto& tool : m->tool_items) {
            for (const auto& w : tool->widgets) {
                out.push_back(w.get());
            }
        }
    }
    return out;
}

// The fixture module of the basic definitions with values as a device read and some edits leave them:
// absent and empty entries side by side, state of the engine, pending write data.
std::unique_ptr<Module> filled_module() {
    auto m = std::make_unique<Module>(test::fixture_path(QStringLiteral("modules/basic")),
                                      QStringLiteral("2.0"), QStringLiteral("cafe123"));
    m->get_module_basic(QStringLiteral("Radio Unit"));
    m->device_variant = QStringLiteral("TX2");
    m->device_dfvn = QStringLiteral("13");
    m->get_module_full();
    m->device_sn = QStringLiteral("31337");
    // An ordinary attribute beside the next one, whose key and value are built to need escaping.
    m->set_attribute(QStringLiteral("channel_mask"), QStringLiteral("255"));
    // Every character class the file must escape or carry as it is.
    m->set_attribute(
        QStringLiteral("odd \"key\""),
        QString::fromUtf8(
            "\x01\x1f\"quoted\" back\\slash\ttab\r\n Gr\xc3\xbc\xc3\x9f\xc3\xa9 \xe2\x82\xac /"));
    m->device_sn_cmds.push_back(
        SimpleCommand(QStringLiteral("ID?\r"), {}, std::nullopt, QStringLiteral("SN=(\\d+)")));
    // A tool entry that asks first, its question with a line break and quotes.
    m->menus.front()->tool_items.front()->confirm = QStringLiteral("Erase \"all\"?\nSure?");
    m->have_setup_for_read_on = true;
    m->have_response = true;
    m->timeouts = 2;
    // An empty previous command next to an absent previous response, so the round trip must keep
    // empty and absent apart.
    m->previous_cmd = QStringLiteral("");
    m->previous_response = std::nullopt;
    int n = 0;
    // Each widget gets three-entry lists with a text, an empty and an absent entry placed
    // differently in value_original, value_current and mapped_value. n makes every widget's texts
    // distinct, so a value restored onto the wrong widget or shifted within its list changes a
    // comparison. Original and current differ at entries 1 and 2, which the restored-widget test
    // relies on.
    for (WidgetItem* w : all_widgets(*m)) {
        *w->value_original = {QStringLiteral("v%1").arg(n), std::nullopt, QStringLiteral("")};
        *w->value_current = {QStringLiteral("v%1").arg(n), QStringLiteral(""), std::nullopt};
        w->mapped_value = {std::nullopt, QStringLiteral("m%1").arg(n), QStringLiteral("")};
        ++n;
    }
    // The first config item in group order that has both a write command and an attribute; the
    // !found check ignores later matches.
    ConfigItem* found = nullptr;
    for (const auto& g : m->groups) {
        for (const auto& item : g->config_items) {
            if (!found && item->_write_cmd && !item->attributes.empty()) {
                found = item.get();
            }
        }
    }
    // Without such an item the round trip would not cover pending write data, so the run stops.
    if (!found) {
        qFatal("the fixture module has no writable item with an attribute");
    }
    ConfigItem& first = *found;
    first.is_changed = true;
    // Pending write data of two index and text pairs, the second text empty.
    first._write_cmd->set_data(WriteData{{0, QStringLiteral("a,b")}, {3, QStringLiteral("")}});
    // Remaining edits: a read command marked to be skipped and an attribute whose original value
    // is empty rather than absent.
    first.read_cmd.ignore_cmd = true;
    first.attributes.front().value_original = QStringLiteral("");
    return m;
}

// Passes only if decoding throws a MireloError whose type_name() equals kind and whose message
// starts with message_start; other exception types are not caught here.
void expect_error(const QByteArray& bytes, const QString& kind, const QString& message_start) {
    try {
        decode_module_data(bytes);
    } catch (const MireloError& e) {
        QCOMPARE(QString::fromUtf8(e.type_name()), kind);
        QVERIFY2(e.message().startsWith(message_start), qPrintable(e.message()));
        return;
    }
    QFAIL("the bytes were accepted");
}

// Stops the run when the text is not in the fixture, since an unchanged fixture would decode fine
// and the row would fail for the wrong reason. QByteArray::replace changes every occurrence, so
// `from` must be specific enough.
QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to) {
    if (!bytes.contains(from)) {
        qFatal("fixture text not found: %s", from.constData());
    }
    return bytes.replace(from, to);
}

// DotMatchesEverythingOption lets .*? span lines. The text is decoded from UTF-8, every match is
// replaced, and the result is encoded again.
QByteArray regex_replaced(const QByteArray& bytes, const QString& pattern, const QString& to) {
    QString text = QString::fromUtf8(bytes);
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    if (!re.match(text).hasMatch()) {
        qFatal("fixture pattern not found: %s", qPrintable(pattern));
    }
    return text.replace(re, to).toUtf8();
}

// Opcodes of a protocol-2 object stream, for streams made to order.
QByteArray stream_text(const QByteArray& text) {
    const quint32 n = quint32(text.size());
    QByteArray out("X");
    for (int i = 0; i < 4; ++i) {
        out += char((n >> (8 * i)) & 0xff);
    }
    return out + text;
}

// An object of `klass` (in the unit of the model records) whose state holds `fields`, the opcodes of its
// key and value pairs.
QByteArray stream_object(const QByteArray& klass, const QByteArray& fields,
                         const QByteArray& unit = "configuration.module_data") {
    // A class reference as module and name lines, an empty argument tuple and the object-creation
    // opcode, then an empty map filled with `fields` between a mark and the set-items opcode,
    // applied to the object as its state.
    return "c" + unit + "\n" + klass + "\n)\x81}(" + fields + "ub";
}

// The protocol-2 header, the root, and the stop opcode.
QByteArray stream(const QByteArray& root) {
    return "\x80\x02" + root + ".";
}

// Module data of class version 1 with more fields.
QByteArray stream_module_data(const QByteArray& fields) {
    // _class_version set to the small integer 1, followed by the caller's fields.
    return stream(stream_object("ModuleData", stream_text("_class_version") + "K\x01" + fields));
}

// A device that takes the first `room` bytes and refuses every write after them, as a full disk does.
class FullDevice : public QIODevice {
public:
    // QIODevice refuses writes to a device that is not open, so the device opens itself.
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
    QByteArray taken;

protected:
    // Write-only: every read fails.
    qint64 readData(char*, qint64) override { return -1; }
    // A piece that would pass room is refused whole and none of it is kept, so taken is always
    // made of complete pieces, a prefix of what was written.
    qint64 writeData(const char* data, qint64 size) override {
        if (taken.size() + size > room_) {
            return -1;
        }
        taken.append(data, int(size));
        return size;
    }

private:
    qint64 room_;
};

} // namespace

class TestModuleCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void round_trip_keeps_every_field();
    void written_to_a_device_data();
    void written_to_a_device();
    void restored_widgets_are_editable_exactly_when_not_readonly();
    void broken_input_is_refused_data();
    void broken_input_is_refused();
    void index_ranges_up_to_the_limit_are_kept();
    void object_stream_matches_own_encoding_data();
    void object_stream_matches_own_encoding();
    void old_format_is_converted_data();
    void old_format_is_converted();
    void earlier_version_is_converted();
    void current_file_is_complete_and_kept_data();
    void current_file_is_complete_and_kept();
    void unconvertible_data_is_refused_data();
    void unconvertible_data_is_refused();
};

// Encodes a filled module, decodes it, checks every field, and then checks that encoding again
// gives the same bytes.
void TestModuleCodec::round_trip_keeps_every_field() {
    const auto original = filled_module();
    QVERIFY(!original->groups.empty());
    QVERIFY(!original->menus.empty());
    const QByteArray bytes = encode_module_data(*original);
    RestoredModuleData restored = decode_module_data(bytes);
    // Decoding our own encoding must leave no field of any record missing.
    QVERIFY2(restored.missing_fields().isEmpty(),
             qPrintable(restored.missing_fields().join(QLatin1Char(','))));
    same_module(*original, *restored.data);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Stable bytes: a restored file saved again is the same file.
    QCOMPARE(encode_module_data(*restored.data), bytes);
    // The file is JSON that opens with an object and a line break.
    QVERIFY(bytes.startsWith("{\n"));
}

void TestModuleCodec::written_to_a_device_data() {
    QTest::addColumn<int>("attributes");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("written");
    // Attributes of 200 characters make the file span many of the pieces the writer hands over.
    QTest::newRow("small") << 0 << (qint64(1) << 30) << true;
    QTest::newRow("many pieces") << 20000 << (qint64(1) << 30) << true;
    // A room of 1000 bytes is expected to be too small for the filled module alone.
    QTest::newRow("device full in the first piece") << 0 << qint64(1000) << false;
    // 1 << 21 is 2 MiB, less than 20000 attributes of 200 characters (4,000,000 characters before
    // keys), so the device fills partway.
    QTest::newRow("device full after some pieces") << 20000 << (qint64(1) << 21) << false;
}

void TestModuleCodec::written_to_a_device() {
    QFETCH(int, attributes);
    QFETCH(qint64, room);
    QFETCH(bool, written);
    const auto module = filled_module();
    for (int i = 0; i < attributes; ++i) {
        module->set_attribute(QStringLiteral("key %1").arg(i), QString(200, QLatin1Char('a' + i % 26)));
    }
    const QByteArray whole = encode_module_data(*module);
    FullDevice device(room);
    // write_module_data reports whether the whole encoding reached the device.
    QCOMPARE(write_module_data(*module, device), written);
    if (written) {
        // The same bytes as the encoding in memory, whatever the pieces.
        QCOMPARE(device.taken.size(), whole.size());
        QVERIFY(device.taken == whole);
    } else {
        // On failure what was taken is a strict prefix of the encoding: the pieces in order and
        // nothing after the refused one.
        QVERIFY(device.taken.size() < whole.size());
        QVERIFY(whole.startsWith(device.taken));
    }
}

void TestModuleCodec::restored_widgets_are_editable_exactly_when_not_readonly() {
    const auto original = filled_module();
    RestoredModuleData restored = decode_module_data(encode_module_data(*original));
    int editable = 0;
    int readonly = 0;
    for (WidgetItem* w : all_widgets(*restored.data)) {
        // A callback is present exactly for the widgets that can be edited.
        QCOMPARE(bool(w->callback), !w->readonly);
        // filled_module's original and current lists differ, and decoding must keep them apart.
        QVERIFY(w->value_original != w->value_current);
        (w->readonly ? readonly : editable) += 1;
    }
    QVERIFY(editable > 0);
    QVERIFY(readonly > 0);

    // The mode widget maps display to device values: an edit through the callback lands in mapped_value.
    WidgetItem* state = nullptr;
    for (WidgetItem* w : all_widgets(*restored.data)) {
        if (w->label == QLatin1String("State")) {
            state = w;
        }
    }
    QVERIFY(state && state->callback);
    (*state->value_current)[0] = QStringLiteral("On");
    state->callback(QStringLiteral("On"), 0);
    QCOMPARE(text_of(state->mapped_value[0]), QStringLiteral("\"1\""));
}

void TestModuleCodec::broken_input_is_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // The current-format fixture; most rows change one piece of it with replaced().
    const QByteArray good = fixture_bytes(QStringLiteral("current.mrc"));
    const QString invalid = QStringLiteral("InvalidSavedDataError");
    const QString unexpected = QStringLiteral("UnexpectedSavedDataError");

    QTest::newRow("empty") << QByteArray() << invalid << "not JSON";
    // This row and the next differ only in a leading bracket: with it the bytes fail as JSON,
    // without it they are read as an object stream and refused for lacking a mark.
    QTest::newRow("not JSON, nor an object stream") << QByteArray("this is no configuration\n") << invalid
                                                    << "object stream refused: no mark";
    QTest::newRow("not JSON") << QByteArray("[this is no configuration\n") << invalid << "not JSON";
    // Half a file fails in the JSON reader before any record is looked at.
    QTest::newRow("truncated") << good.left(good.size() / 2) << invalid << "not JSON";
    QTest::newRow("bad UTF-8") << replaced(good, "\"Channel table\"", "\"Channel \xff\xfe table\"") << invalid
                               << "not JSON";
    // A repeated key is already a JSON error, so it never reaches the field checks.
    QTest::newRow("repeated field") << replaced(good, "\"order\": 20,", "\"order\": 20, \"order\": 21,")
                                    << invalid << "not JSON";
    // One extra closing brace after the complete value.
    QTest::newRow("garbage after the configuration") << good + "}" << invalid << "not JSON";
    QTest::newRow("lone surrogate") << replaced(good, "\"Channel table\"", "\"Channel \\udc00 table\"")
                                    << invalid << "not JSON";
    QTest::newRow("number out of range")
        << replaced(good, "\"order\": 20", "\"order\": 1e400") << invalid << "not JSON";
    // 10000 levels of lists are refused while the JSON is read.
    QTest::newRow("nested 10000 deep")
        << replaced(good, "\"attribute_store\": {\"channel_mask\": \"15\"}",
                    "\"attribute_store\": " + QByteArray(10000, '[') + QByteArray(10000, ']'))
        << invalid << "not JSON";
    // A pickled call of eval, as a file of another program could hold: refused, never loaded.
    const char eval_stream[] = "\x80\x04\x95\x15\x00\x00\x00\x00\x00\x00\x00"
                          "\x8c\x08"
                          "builtins"
                          "\x94\x8c\x04"
                          "eval"
                          "\x94\x93\x94.";
    // The message names the reference, the opcode and its offset in the stream.
    QTest::newRow("object stream of another program")
        << QByteArray(eval_stream, sizeof(eval_stream) - 1) << invalid
        << "object stream refused: a reference to builtins.eval, which is not a class of the configuration "
           "(opcode 0x93 at offset 29)";
    // Well-formed JSON that is not the saved-configuration wrapper.
    QTest::newRow("plain JSON list") << QByteArray("[1, 2, 3]") << invalid << "not a saved configuration";
    QTest::newRow("other format") << replaced(good, "mirelo-module-data", "other-data") << invalid
                                  << "not a saved configuration";
    // Top-level entries beyond those of the wrapper are refused.
    QTest::newRow("extra entry") << replaced(good, "\"format\":", "\"run\": \"x\", \"format\":") << invalid
                                 << "unknown entry";
    // Record names are looked up among the model's records; any other name is an unknown record.
    QTest::newRow("unknown record at root")
        << replaced(good, "\"record\": \"ModuleData\"", "\"record\": \"os.system\"") << invalid
        << "unknown record";
    // A known record in the wrong place gives a different error kind, UnexpectedSavedDataError.
    QTest::newRow("root is a group") << replaced(good, "\"record\": \"ModuleData\"", "\"record\": \"Group\"")
                                     << unexpected << "the root is a Group";
    QTest::newRow("root is a list") << QByteArray("{\"format\": \"mirelo-module-data\", \"root\": [1]}")
                                    << unexpected << "the root";
    // Only class version 1 is read; the message shows the version found first.
    QTest::newRow("class version 2") << replaced(good, "\"_class_version\": 1", "\"_class_version\": 2")
                                     << QStringLiteral("ClassVersionError")
                                     << "Class versions differ: 2 != 1";
    QTest::newRow("class version missing")
        << replaced(good, "\"_class_version\": 1,", "") << invalid << "no class version";
    QTest::newRow("class version as text")
        << replaced(good, "\"_class_version\": 1", "\"_class_version\": \"1\"") << invalid
        << "_class_version: expected a whole number";
    // Field errors carry the path from the root: group, item and widget indices, then field names.
    QTest::newRow("unknown field") << replaced(good, "\"order\": 20,", "\"order\": 20, \"exec\": \"rm -rf\",")
                                   << invalid << "groups[0].config_items[0].widgets[1]: unknown field";
    QTest::newRow("unknown record in list")
        << replaced(good, "{\"record\": \"AttributeItem\"", "{\"record\": \"subprocess.Popen\"") << invalid
        << "groups[0].config_items[1].attributes[0]: unknown record";
    // A known record where another kind belongs is reported with both names.
    QTest::newRow("record of another kind")
        << replaced(good, "{\"record\": \"AttributeItem\"", "{\"record\": \"Menu\"") << invalid
        << "groups[0].config_items[1].attributes[0]: expected a AttributeItem record, found Menu";
    QTest::newRow("record without kind") << replaced(good, "{\"record\": \"AttributeItem\", ", "{") << invalid
                                         << "groups[0].config_items[1].attributes[0]: record without a kind";
    // Whole-number fields refuse text, fractions and values beyond the integer range alike, with
    // one message.
    QTest::newRow("order as text") << replaced(good, "\"order\": 20", "\"order\": \"20\"") << invalid
                                   << "groups[0].config_items[0].widgets[1].order: expected a whole number";
    QTest::newRow("order not whole") << replaced(good, "\"order\": 20", "\"order\": 20.5") << invalid
                                     << "groups[0].config_items[0].widgets[1].order: expected a whole number";
    QTest::newRow("order too large") << replaced(good, "\"order\": 20", "\"order\": 1e40") << invalid
                                     << "groups[0].config_items[0].widgets[1].order: expected a whole number";
    // Each entry of a value list must be a text; the path ends in the index of the bad entry.
    QTest::newRow("value entry a number")
        << replaced(good, "\"value_original\": [\"3\", \"\", \"5\", \"7\"]", "\"value_original\": [\"3\", 4]")
        << invalid << "groups[0].config_items[0].widgets[1].value_original[1]: expected a text";
    QTest::newRow("flag as text") << replaced(good, "\"setup_tcpip\": false", "\"setup_tcpip\": \"false\"")
                                  << invalid << "groups[0].setup_tcpip: expected true or false";
    QTest::newRow("record in place of a text")
        << replaced(good, "\"label\": \"Channel table\"", "\"label\": {\"record\": \"Group\"}") << invalid
        << "groups[0].label: expected a text";
    // An index range is [start, stop, step], exactly three elements with a nonzero step.
    QTest::newRow("array of two") << replaced(good, "\"array\": [1, 5, 1]", "\"array\": [1, 5]") << invalid
                                  << "groups[0].config_items[0].read_cmd.array: expected 3 elements";
    QTest::newRow("array step zero") << replaced(good, "\"array\": [1, 5, 1]", "\"array\": [1, 5, 0]")
                                     << invalid << "groups[0].config_items[0].read_cmd.array: a step of zero";
    // From -2147483648 to 2147483647 in steps of 1 is 4294967295 indices, far above the 65536
    // limit.
    QTest::newRow("array of billions of indices")
        << replaced(good, "\"array\": [1, 5, 1]", "\"array\": [-2147483648, 2147483647, 1]") << invalid
        << "groups[0].config_items[0].read_cmd.array: more than 65536 indices";
    // Counting down from 65537 to just above 0 gives 65537 indices, one over the limit; [65536, 0,
    // -1] is kept in index_ranges_up_to_the_limit_are_kept.
    QTest::newRow("array of the most indices, counted down")
        << replaced(good, "\"array\": [1, 5, 1]", "\"array\": [65537, 0, -1]") << invalid
        << "groups[0].config_items[0].read_cmd.array: more than 65536 indices";
    // The old-format conversion writes a range back as its option, with stop - 1 as the last index.
    QTest::newRow("old-format array without a last index")
        << replaced(fixture_bytes(QStringLiteral("old_format.mrl")), "\"array\": [0, 8, 1]",
                    "\"array\": [0, -2147483648, 1]")
        << invalid << "groups[0].config_items[0].read_cmd.array: a stop without a last index";
    // An inlined array is [offset, length]; both must be non-negative and the length within the
    // same 65536 limit.
    QTest::newRow("inlined array of billions")
        << replaced(good, "\"read_array_inlined\": [0, 3]", "\"read_array_inlined\": [0, 2000000000]")
        << invalid << "groups[0].config_items[1].widgets[0].read_array_inlined: more than 65536 indices";
    QTest::newRow("inlined array before its answer")
        << replaced(good, "\"read_array_inlined\": [0, 3]", "\"read_array_inlined\": [-1, 3]") << invalid
        << "groups[0].config_items[1].widgets[0].read_array_inlined: a negative offset or length";
    // In the JSON text the pattern ,(\d+) has its backslash doubled; dropping the closing
    // parenthesis leaves a pattern that does not compile.
    QTest::newRow("pattern that does not compile")
        << replaced(good, "\"value_re\": \",(\\\\d+)\"", "\"value_re\": \"(\\\\d+\"") << invalid
        << "groups[0].config_items[0].widgets[1].value_re: invalid pattern";
    // Write data is a list of [index, text] pairs; a pair of one element is refused with the
    // entry's index in the path.
    QTest::newRow("write data malformed")
        << replaced(good, "[[2, \"1;5\"]]", "[[2]]") << invalid
        << "groups[0].config_items[0]._write_cmd.data[0]: expected 2 elements";

    // Object streams of earlier versions: the hostile fixtures, then refusals of the mapping onto the
    // model, which name the record and field.
    const auto refused = [](const char* why) -> QString {
        return QStringLiteral("object stream refused: ") + QString::fromUtf8(why);
    };
    QTest::newRow("stream calling os.system")
        << fixture_bytes(QStringLiteral("hostile_os_system.mrc")) << invalid
        << refused("a reference to os.system, which is not a class of the configuration (opcode 0x63 at "
                     "offset 0)");
    QTest::newRow("stream of a class not in the model")
        << fixture_bytes(QStringLiteral("hostile_other_class.mrc")) << invalid
        << refused("a reference to configuration.module_data.Exploit, which is not a class of the "
                     "configuration");
    // Nesting in a stream is limited to 64 levels.
    QTest::newRow("stream nesting bomb") << fixture_bytes(QStringLiteral("hostile_nesting_bomb.mrc"))
                                         << invalid << refused("values nested deeper than 64");
    QTest::newRow("stream memo reference out of range")
        << fixture_bytes(QStringLiteral("hostile_memo_out_of_range.mrc")) << invalid
        << refused("a memo reference 9 to nothing stored (opcode 0x68 at offset 16)");
    QTest::newRow("stream truncated") << fixture_bytes(QStringLiteral("hostile_truncated.mrc")) << invalid
                                      << refused("the stream ends");
    // A one-byte byte string where a text belongs.
    QTest::newRow("stream byte string in a field")
        << stream_module_data(stream_text("device_sn") + "C\x01x") << invalid
        << "ModuleData.device_sn: a byte string, which no field holds";
    // A class reference used as the field's value.
    QTest::newRow("stream class as a value")
        << stream_module_data(stream_text("device_sn") + "cconfiguration.module_data\nGroup\n") << invalid
        << "ModuleData.device_sn: a class where a value belongs";
    // The eight bytes are read least significant first, so 0x40 in the top byte gives 0x40 × 2^56
    // = 2^62 = 4611686018427387904.
    QTest::newRow("stream integer beyond any field")
        << stream_module_data(stream_text("timeouts") + "\x8a\x08" + QByteArray(7, '\0') + "\x40")
        << invalid << "ModuleData.timeouts: the integer 4611686018427387904 is too large for any field";
    // An empty map given the entry 1 → 2, whose key is an integer.
    QTest::newRow("stream map key not a text")
        << stream_module_data(stream_text("groups") + "}K\x01K\x02s") << invalid
        << "ModuleData.groups: a map key that is not a text";
    // An empty list is stored in memo slot 7, then what that slot holds is appended to the list
    // itself.
    QTest::newRow("stream list containing itself")
        << stream_module_data(stream_text("groups") + "]q\x07h\x07" "a") << invalid
        << "ModuleData.groups: a value that contains itself";
    // Twenty-one lists, each holding the one before twice (taken from the memo): a small stream of two
    // million values.
    QByteArray laughs = QByteArray("]q") + '\0';
    for (int i = 1; i <= 21; ++i) {
        laughs += "0(h" + QByteArray(1, char(i - 1)) + "h" + QByteArray(1, char(i - 1)) + "lq" +
                  QByteArray(1, char(i));
    }
    QTest::newRow("stream of shared values multiplied")
        << stream_module_data(stream_text("groups") + laughs) << invalid
        << "ModuleData.groups: more than 1000000 values where shared ones are used";
    QTest::newRow("stream attribute that is not a text")
        << stream_module_data(stream_text("channel_mask") + "K\x05") << invalid
        << "ModuleData.channel_mask: unknown field";
    // The name the JSON form uses for record kinds is no field of a record in a stream.
    QTest::newRow("stream field named like the record key")
        << stream_module_data(stream_text("record") + stream_text("Group")) << invalid
        << "ModuleData.record: unknown field";
    // Fields that exist only at run time must carry no value in a stream.
    QTest::newRow("stream run-time field holding a value")
        << stream(stream_object("Group", stream_text("tabbar") + "K\x01")) << invalid
        << "Group.tabbar: a run-time field that holds a value";
    // A Module object of configuration.module is reported under ModuleData.
    QTest::newRow("stream module holding its definition")
        << stream(stream_object("Module", stream_text("module_config") + stream_text("x"),
                                "configuration.module"))
        << invalid << "ModuleData.module_config: a run-time field that holds a value";
    // Stream roots follow the JSON rules: a record other than ModuleData and a root that is no
    // record both give UnexpectedSavedDataError.
    QTest::newRow("stream root is a group")
        << stream(stream_object("Group", stream_text("name") + stream_text("g"))) << unexpected
        << "the root is a Group record";
    QTest::newRow("stream root is a list") << stream("]") << unexpected << "the root is not a record";
    QTest::newRow("stream class version missing")
        << stream(stream_object("ModuleData", stream_text("timeouts") + "K\x01")) << invalid
        << "no class version";
    QTest::newRow("stream class version 2")
        << stream(stream_object("Module", stream_text("_class_version") + "K\x02", "configuration.module"))
        << QStringLiteral("ClassVersionError") << "Class versions differ: 2 != 1";
    // A list holding one Group record with an unknown field; the path is that of the list entry.
    QTest::newRow("stream unknown field")
        << stream_module_data(stream_text("groups") + "](" +
                              stream_object("Group", stream_text("exec") + stream_text("rm -rf")) + "e")
        << invalid << "groups[0]: unknown field";
    // Attribute store values must be texts, not lists.
    QTest::newRow("attribute store of lists")
        << replaced(good, "{\"channel_mask\": \"15\"}", "{\"channel_mask\": [\"15\"]}") << invalid
        << "attribute_store.channel_mask: expected a text";
}

void TestModuleCodec::broken_input_is_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    expect_error(bytes, kind, message);
}

// [0, 65536, 1], [65536, 0, -1] and [0, 131072, 2] each have exactly 65536 indices and [5, 5, 1]
// has none; all are kept and print in parentheses.
void TestModuleCodec::index_ranges_up_to_the_limit_are_kept() {
    const QByteArray good = fixture_bytes(QStringLiteral("current.mrc"));
    for (const QByteArray& array : {QByteArray("[0, 65536, 1]"), QByteArray("[65536, 0, -1]"),
                                    QByteArray("[0, 131072, 2]"), QByteArray("[5, 5, 1]")}) {
        // Every occurrence of [1, 5, 1] is replaced, but only the first item's read range is
        // checked.
        const RestoredModuleData restored = decode_module_data(replaced(good, "[1, 5, 1]", array));
        const IndexRange range = restored.data->groups.front()->config_items.front()->read_cmd.array;
        QCOMPARE(range.to_string(), QString::fromLatin1(array)
                                        .replace(QLatin1Char('['), QLatin1Char('('))
                                        .replace(QLatin1Char(']'), QLatin1Char(')')));
    }
}

void TestModuleCodec::object_stream_matches_own_encoding_data() {
    QTest::addColumn<QString>("stream");
    for (const char* name : {"current_p0.mrc", "current_p2.mrc", "current_p4.mrc"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// The fixture streams were written by Python's pickle from the objects of current.mrc: both encodings
// restore to the same model, with the same fields lacking.
void TestModuleCodec::object_stream_matches_own_encoding() {
    QFETCH(QString, stream);
    // The JSON fixture is the reference the stream fixtures are compared with.
    const RestoredModuleData own = decode_module_data(fixture_bytes(QStringLiteral("current.mrc")));
    const RestoredModuleData restored = decode_module_data(fixture_bytes(stream));
    same_module(*own.data, *restored.data);
    // Both decodings must lack the same fields.
    QCOMPARE(restored.missing_fields(), own.missing_fields());
    // Saved again, it is our own encoding of the same model.
    const QByteArray again = encode_module_data(*restored.data);
    QCOMPARE(again, encode_module_data(*own.data));
}

void TestModuleCodec::old_format_is_converted_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("device_sn");
    QTest::newRow("own encoding") << "old_format.mrl"
                                  << "4711";
    // The streams store no serial number: the widget labelled "Serial Number" supplies it.
    for (const char* name : {"old_format_p0.mrl", "old_format_p2.mrl", "old_format_p4.mrl"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << "98765";
    }
}

void TestModuleCodec::old_format_is_converted() {
    QFETCH(QString, file);
    QFETCH(QString, device_sn);
    // The own-encoding file and the streams go through the same conversion.
    RestoredModuleData restored = decode_module_data(fixture_bytes(file));
    // Unconverted, the data lacks what the old format did not know and cannot be used.
    QVERIFY(restored.missing_fields().contains(QStringLiteral("groups[0].flags")));
    QVERIFY(
        restored.missing_fields().contains(QStringLiteral("groups[0].config_items[0].widgets[0].attr_dict")));
    // require_complete refuses data that still lacks fields.
    QVERIFY_EXCEPTION_THROWN(restored.require_complete(), InvalidSavedDataError);

    convert_old_module_data0(restored);
    QVERIFY2(restored.missing_fields().isEmpty(),
             qPrintable(restored.missing_fields().join(QLatin1Char(','))));
    ModuleData& d = *restored.data;
    const Group& g = *d.groups.front();
    // Group fields the old format lacked get empty or false values.
    QCOMPARE(g.flags, QStringList());
    QCOMPARE(g.only_at_home, false);
    QCOMPARE(g.is_calibration_group, false);

    ConfigItem& states = *g.config_items[0];
    // The old read range [0, 8, 1] becomes the INDEXED option with stop - 1 = 7 as its last index.
    QCOMPARE(text_of(states.read_array_indexed), QStringLiteral("[INDEXED|0|7|1]"));
    QCOMPARE(text_of(states.write_array_indexed), QStringLiteral("[INDEXED|0|7|2]"));
    QCOMPARE(text_of(states.read_array_inlined), QStringLiteral("<absent>"));
    const ConfigItem& name = *g.config_items[1];
    QCOMPARE(text_of(name.read_array_indexed), QStringLiteral("<absent>"));
    QCOMPARE(text_of(name.write_array_indexed), QStringLiteral("<absent>"));
    QCOMPARE(text_of(g.config_items[2]->write_array_indexed), QStringLiteral("<absent>"));

    WidgetItem& state = *states.widgets.front();
    QCOMPARE(text_of(state.range), QStringLiteral("[0|1]"));
    QCOMPARE(text_of(state.map), QStringLiteral("[Off|On]"));
    // The old mask_dict entry, attribute channel_mask, becomes the attr_dict entry
    // mask=channel_mask; the unconvertible rows refuse a widget that has neither.
    QCOMPARE(text_of(state.attr_dict), QStringLiteral("mask=channel_mask"));
    QCOMPARE(state.order, WIDGET_ORDER_DEFAULT);
    QCOMPARE(text_of(state.read_array_inlined), QStringLiteral("<absent>"));
    // An empty attr_dict prints as the empty text.
    QCOMPARE(text_of(name.widgets.front()->attr_dict), QString());
    QCOMPARE(text_of(name.widgets.front()->flags), QStringLiteral("[SCROLL]"));
    QCOMPARE(text_of(*name.widgets.front()->value_current), QStringLiteral("\"\""));

    // Shown as Off and On, written as 0 and 1.
    QCOMPARE(text_of((*state.value_current)[1]), QStringLiteral("\"Off\""));
    (*state.value_current)[1] = QStringLiteral("On");
    // After the shown value is set, the callback with index 1 leaves a pending write of index 1
    // and the device value 1.
    state.callback(QStringLiteral("On"), 1);
    SimpleCommand* write = states.get_write_cmd(false);
    QVERIFY(write);
    QCOMPARE(SimpleCommand::data_to_string(write->data), QStringLiteral("[(1, '1')]"));

    // The current-format part: no menus, no tool identity, a serial-number command from the variant.
    QVERIFY(d.menus.empty());
    QCOMPARE(d.is_running_dev_cmds, false);
    QCOMPARE(text_of(d.tool_version), QStringLiteral("<absent>"));
    QCOMPARE(text_of(d.tool_hash), QStringLiteral("<absent>"));
    // 4711 is stored in the own encoding; 98765 comes from the widget in the streams.
    QCOMPARE(d.device_sn, device_sn);
    QCOMPARE(d.device_sn_cmds.size(), std::size_t(1));
    // The converted serial-number command expects four to six digits after a space, ended by a
    // carriage return.
    QCOMPARE(text_of(d.device_sn_cmds.front().response), QStringLiteral("\" ([0-9]{4,6})\\r\""));
    QCOMPARE(d.reset_cmds.front().is_calibration_item, false);
}

void TestModuleCodec::earlier_version_is_converted() {
    RestoredModuleData restored = decode_module_data(fixture_bytes(QStringLiteral("earlier_version.mrc")));
    // lacks() names one field of one record; before conversion this record lacks device_sn_cmds.
    QVERIFY(restored.lacks(restored.data.get(), QStringLiteral("device_sn_cmds")));
    convert_old_module_data1(restored);
    QVERIFY2(restored.missing_fields().isEmpty(),
             qPrintable(restored.missing_fields().join(QLatin1Char(','))));
    ModuleData& d = *restored.data;
    // The first widget labelled "Serial Number" supplies the number.
    QCOMPARE(d.device_sn, QStringLiteral("987"));
    const QString sn_re = QString::fromUtf8(CONVERTED_VARIANT_SN_RE);
    // Every variant command receives the same converted serial-number pattern.
    for (const SimpleCommand& v : d.device_variant_cmds) {
        QCOMPARE(text_of(v.variant_sn_re), text_of(sn_re));
    }
    QCOMPARE(d.device_sn_cmds.size(), std::size_t(1));
    const SimpleCommand& sn = d.device_sn_cmds.front();
    QCOMPARE(sn.cmd, QStringLiteral("ID?\r"));
    QCOMPARE(text_of(sn.response), text_of(sn_re));
    QCOMPARE(text_of(sn.cmd_wait_ms), QStringLiteral("10"));
    QCOMPARE(text_of(sn.response_wait_ms), QStringLiteral("400"));
    QCOMPARE(sn.may_fail || sn.readonly || sn.ignore_on_fail, false);
    QVERIFY(d.menus.empty());
    QCOMPARE(d.groups.front()->config_items[1]->_write_cmd->is_calibration_item, false);
    // The pattern finds the number in an answer of the kind these devices give.
    const QRegularExpression re(*sn.response);
    // Capture group 1 takes the digits: "ID=A 12345\r" gives 12345.
    QCOMPARE(re.match(QStringLiteral("ID=A 12345\r")).captured(1), QStringLiteral("12345"));

    // Converted data saves completely and restores without gaps.
    RestoredModuleData again = decode_module_data(encode_module_data(d));
    QVERIFY(again.missing_fields().isEmpty());
    QCOMPARE(again.data->device_sn, QStringLiteral("987"));
}

void TestModuleCodec::current_file_is_complete_and_kept_data() {
    QTest::addColumn<QString>("file");
    for (const char* name : {"current.mrc", "current_p0.mrc", "current_p2.mrc", "current_p4.mrc"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestModuleCodec::current_file_is_complete_and_kept() {
    QFETCH(QString, file);
    // Each file, JSON or stream, is checked in the same way.
    RestoredModuleData restored = decode_module_data(fixture_bytes(file));
    // These files were saved before a Tools entry could carry a question: that is their only gap, and the
    // conversion fills it (an entry of an earlier file asks nothing).
    for (const QString& name : restored.missing_fields()) {
        QVERIFY2(name.endsWith(QLatin1String(".confirm")), qPrintable(name));
    }
    convert_old_module_data1(restored);
    QVERIFY2(restored.missing_fields().isEmpty(),
             qPrintable(restored.missing_fields().join(QLatin1Char(','))));
    ModuleData& d = *restored.data;
    QCOMPARE(d.device_sn, QStringLiteral("31337"));
    QCOMPARE(d.device_sn_cmds.size(), std::size_t(1));
    QCOMPARE(text_of(d.device_sn_cmds.front().response), QStringLiteral("\"SN=(\\d+)\""));
    QCOMPARE(text_of(d.device_variant_cmds.front().variant_sn_re), QStringLiteral("\"SN=(\\d+)\""));
    QCOMPARE(text_of(d.tool_version), QStringLiteral("\"2.1.0\""));
    QCOMPARE(text_of(d.previous_response), QStringLiteral("\"\""));
    const Group& g = *d.groups.front();
    QCOMPARE(g.is_calibration_group, true);
    QCOMPARE(g.not_on_tcpip, true);
    const ConfigItem& channels = *g.config_items[0];
    QCOMPARE(text_of(channels.widgets[0]->help), QStringLiteral("\"\""));
    QCOMPARE(text_of(channels.widgets[1]->help), QStringLiteral("<absent>"));
    QCOMPARE(text_of(channels._write_cmd->response), QStringLiteral("\"\""));
    QCOMPARE(text_of(g.config_items[1]->read_cmd.response), QStringLiteral("<absent>"));
    // The fixture's write data [[2, "1;5"]] comes back as one pending entry.
    QCOMPARE(text_of(channels._write_cmd->data), QStringLiteral("[(2, '1;5')]"));
    // Four values, the fourth absent.
    QCOMPARE(text_of(*channels.widgets[0]->value_current), QStringLiteral("\"Off\",\"On\",\"On\",<absent>"));
    // The fixture's inlined array [0, 3].
    QCOMPARE(text_of(g.config_items[1]->read_array_inlined), QStringLiteral("0:3"));
    QCOMPARE(d.menus.front()->tool_items.front()->cmd.is_serial_command, true);
    QCOMPARE(d.attribute_store.value(QStringLiteral("channel_mask")), QStringLiteral("15"));

    // A pending edit of the inlined list is written whole.
    SimpleCommand* write = g.config_items[1]->get_write_cmd(false);
    QVERIFY(write);
    QCOMPARE(SimpleCommand::data_to_string(write->data), QStringLiteral("[(0, 'a,x,c')]"));
}

void TestModuleCodec::unconvertible_data_is_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("old_format");
    QTest::addColumn<QString>("message");
    // Each row damages a fixture so that decoding succeeds but the conversion cannot complete the
    // data.
    const QByteArray old = fixture_bytes(QStringLiteral("old_format.mrl"));
    const QByteArray earlier = fixture_bytes(QStringLiteral("earlier_version.mrc"));
    // Without mask_dict the old widget has nothing to build attr_dict from.
    QTest::newRow("old widget without mask_dict")
        << replaced(old, "\"mask_dict\": {\"attribute\": \"channel_mask\"}, ", "") << true
        << "widget 'State' has neither attr_dict nor mask_dict";
    // The non-greedy .*? stops at the earliest ], that is followed by setup_read_on_cmds, so only
    // the variant list is emptied.
    QTest::newRow("no variant command to derive from")
        << regex_replaced(earlier,
                          QStringLiteral("\"device_variant_cmds\": \\[.*?\\],\\s*\"setup_read_on_cmds\""),
                          QStringLiteral("\"device_variant_cmds\": [], \"setup_read_on_cmds\""))
        << false << "no variant command";
    // The long context picks the one item whose read command is SN?\r; replaced() changes every
    // occurrence, so "value_join": "," alone would strip the field from every item.
    QTest::newRow("a field no conversion supplies")
        << replaced(earlier,
                    "\"value_join\": \",\", \"is_changed\": false,\n            \"attributes\": [], "
                    "\"read_array_indexed\": null, \"read_array_inlined\": null,\n            "
                    "\"write_array_indexed\": null,\n            \"read_cmd\": {\"record\": "
                    "\"SimpleCommand\", \"cmd\": \"SN?\\r\"",
                    "\"is_changed\": false,\n            \"attributes\": [], "
                    "\"read_array_indexed\": null, \"read_array_inlined\": null,\n            "
                    "\"write_array_indexed\": null,\n            \"read_cmd\": {\"record\": "
                    "\"SimpleCommand\", \"cmd\": \"SN?\\r\"")
        << false << "fields missing: groups[0].config_items[0].value_join";
}

void TestModuleCodec::unconvertible_data_is_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, old_format);
    QFETCH(QString, message);
    // Decoding stays outside the try: these rows must decode, and a throw there fails the test.
    RestoredModuleData restored = decode_module_data(bytes);
    try {
        if (old_format) {
            convert_old_module_data0(restored);
        } else {
            convert_old_module_data1(restored);
        }
        // The error may come from the conversion itself or from require_complete afterwards.
        restored.require_complete();
    } catch (const InvalidSavedDataError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        return;
    }
    QFAIL("the data was accepted");
}

QTEST_GUILESS_MAIN(TestModuleCodec)
#include "tst_module_codec.moc"
