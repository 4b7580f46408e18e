// The module-data dump: the PICKLE records in their order, silence below PICKLE, and the readable
// rendering with its depth limit.
#include "model/module_data.h"
#include "model/module_data_dump.h"
#include "support/test_support.h"

#include <QtTest>

using namespace mirelo;

namespace {

// One group with an indexed read/write item of one mapped widget and a read-only item.
std::unique_ptr<ModuleData> small_module() {
    // The version and hash given here come out as the tool_version and tool_hash records, after
    // the three device fields set below.
    auto data = std::make_unique<ModuleData>(QStringLiteral("1.0.7"), QStringLiteral("abc123"));
    data->device_variant = QStringLiteral("TX2");
    data->device_dfvn = QStringLiteral("12");
    data->device_sn = QStringLiteral("SN42");
    Group& group = data->add_group("radio", QStringLiteral("Radio"), "radio_section", {"GRID"});
    // The read command carries the index list "INDEXED", "1", "2"; the dump echoes that list
    // unchanged as read_array_indexed.
    CommandOptions read{"AT+PWR{index}?\r",       {}, QStringList{"INDEXED", "1", "2"},
                        QStringLiteral("\\+PWR"), {}, {}};
    CommandOptions write{"AT+PWR{index}={data}\r", {}, QStringList{"INDEXED", "1", "2"},
                         QStringLiteral("OK"),     {}, {}};
    // Because this item gets a write command, its _write_cmd record shows an array rather than
    // None.
    ConfigItem& item = group.add_config_item(read, write);
    WidgetOptions power;
    power.label = "Power";
    power.widget = "SELECT";
    power.value_range = QStringList{"0", "1"};
    power.value_map = QStringList{"Low", "High"};
    // The value_map is dumped as the widget's map record, ['Low', 'High'], while value_range does
    // not appear among the records.
    item.add_widget(power);
    // No index list and no write command, so read_array_indexed, write_array_indexed and
    // _write_cmd all dump as None for this item.
    CommandOptions version{"AT+VER?\r", {"READONLY"}, std::nullopt, QStringLiteral(""), {}, {}};
    ConfigItem& readonly = group.add_config_item(version);
    WidgetOptions label;
    label.label = "Firmware";
    label.widget = "LINEEDIT";
    label.readonly = true; // the definition reader passes the item's read-only state on
    readonly.add_widget(label);
    return data;
}

} // namespace

class TestModuleDataDump : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The captures below filter by LOG_PICKLE and LOG_TRACE, so the standard levels must be
    // registered before any test runs.
    void initTestCase() { LogFacility::instance().register_standard_levels(); }
    void records_in_order_at_pickle_level();
    void nothing_below_pickle_level();
    void rendering_is_limited_in_depth();
};

void TestModuleDataDump::records_in_order_at_pickle_level() {
    const auto data = small_module();
    // Only records at LOG_PICKLE are collected; the title passed to log_pickle_data is not among
    // them, and the list starts at the DATA marker.
    test::LogCapture capture(LOG_PICKLE);
    log_pickle_data(data.get(), QStringLiteral("---- READ DEVICE ----"));
    // Depth-first order: module fields, then the group, then each config item followed by its
    // widgets, before the next item; both widgets dump order 100.
    const QStringList expected = {
        "PICKLE:DATA",
        "PICKLE:data.device_variant:TX2",
        "PICKLE:data.device_dfvn:12",
        "PICKLE:data.device_sn:SN42",
        "PICKLE:data.tool_version:1.0.7",
        "PICKLE:data.tool_hash:abc123",
        "PICKLE:GROUP",
        "PICKLE:group.name:radio",
        "PICKLE:group.label:Radio",
        "PICKLE:group.section:radio_section",
        "PICKLE:group.flags:['GRID']",
        "PICKLE:group.only_at_home:False",
        "PICKLE:CONFIG_ITEM",
        "PICKLE:config_items.read_cmd.array:(1, 3, 1)",
        "PICKLE:config_items._write_cmd.array:(1, 3, 1)",
        "PICKLE:config_items.read_array_indexed:['INDEXED', '1', '2']",
        "PICKLE:config_items.read_array_inlined:None",
        "PICKLE:config_items.write_array_indexed:['INDEXED', '1', '2']",
        "PICKLE:WIDGET",
        "PICKLE:widget.label:Power",
        "PICKLE:widget.widget:SELECT",
        "PICKLE:widget.value_original:[]",
        "PICKLE:widget.value_current:[]",
        "PICKLE:widget.callback:YES",
        "PICKLE:widget.map:['Low', 'High']",
        "PICKLE:widget.help:None",
        "PICKLE:widget.flags:None",
        "PICKLE:widget.order:100",
        "PICKLE:widget.read_array_inlined:None",
        "PICKLE:widget.attr_dict:{}",
        "PICKLE:CONFIG_ITEM",
        "PICKLE:config_items.read_cmd.array:(0, 1, 1)",
        "PICKLE:config_items._write_cmd:None",
        "PICKLE:config_items.read_array_indexed:None",
        "PICKLE:config_items.read_array_inlined:None",
        "PICKLE:config_items.write_array_indexed:None",
        "PICKLE:WIDGET",
        "PICKLE:widget.label:Firmware",
        "PICKLE:widget.widget:LINEEDIT",
        "PICKLE:widget.value_original:[]",
        "PICKLE:widget.value_current:[]",
        "PICKLE:widget.callback:NO",
        "PICKLE:widget.map:None",
        "PICKLE:widget.help:None",
        "PICKLE:widget.flags:None",
        "PICKLE:widget.order:100",
        "PICKLE:widget.read_array_inlined:None",
        "PICKLE:widget.attr_dict:{}",
    };
    // Comparing whole lists checks the order as well as each line's text.
    QCOMPARE(capture.messages(), expected);
}

void TestModuleDataDump::nothing_below_pickle_level() {
    const auto data = small_module();
    // Capturing at LOG_TRACE, below PICKLE, shows that the dump's records are not emitted at the
    // lower level.
    test::LogCapture capture(LOG_TRACE);
    log_pickle_data(data.get(), std::nullopt, true); // shown on standard output, but no records
    // The check uses every captured line, not just the messages, so a stray record of any form
    // fails it.
    QVERIFY(capture.lines().isEmpty());
}

void TestModuleDataDump::rendering_is_limited_in_depth() {
    const auto data = small_module();
    QString full_text;
    QTextStream full(&full_text);
    // A limit of 100 is deep enough that the small module is rendered without any cut.
    render_module_data(*data, full, 100);
    full.flush();
    // The widget's fields lie at depth 6 (data/groups/radio/config_items/[0]/widgets/[0]/label).
    QVERIFY(full_text.contains(QStringLiteral("\n              label: 'Power'\n")));

    QString limited_text;
    QTextStream limited(&limited_text);
    // With no limit given, the render is cut at DUMP_MAX_DEPTH, which the indentation scan below
    // measures.
    render_module_data(*data, limited);
    limited.flush();
    int deepest = 0;
    for (const QString& line : limited_text.split('\n', Qt::SkipEmptyParts)) {
        // Each level indents by two spaces, so the first non-space column over 2 is the depth; for
        // example, 14 leading spaces give 7.
        deepest = std::max(deepest, int(line.indexOf(QRegularExpression("\\S"))) / 2);
    }
    QCOMPARE(deepest, DUMP_MAX_DEPTH - 1);
    // At the cut, an entry shows only its type name and "..." instead of its fields.
    QVERIFY(limited_text.contains(QStringLiteral("[0]: WidgetItem ...\n")));
    QVERIFY(!limited_text.contains(QStringLiteral("label: 'Power'")));
    // Fields near the top are still rendered in full despite the limit.
    QVERIFY(limited_text.contains(QStringLiteral("device_sn: 'SN42'")));
}

QTEST_APPLESS_MAIN(TestModuleDataDump)
#include "tst_module_data_dump.moc"
