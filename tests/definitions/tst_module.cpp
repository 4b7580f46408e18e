// Reading module definitions: the device list, the basic stage with its commands, the full stage with
// groups, items, widgets, attributes, variant sections and menus, and the failures of broken definitions.
#include "definitions/module.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

using namespace mirelo;

namespace {

// Runs Module's two reading stages on fixture definition folders and on edited copies of them,
// then checks the model that is built, the errors that are thrown and the rule breaks that are
// recorded. The helpers in the anonymous namespace copy a fixture folder into a fresh numbered
// scratch folder and apply set, del and drop edits through IniText, so each case starts from a
// known definition with only its own changes. get_module_basic must run before get_module_full,
// with device_variant and device_dfvn set in between, and full_module wraps that order. DEVICE
// names the device that most cases read.
const QString DEVICE = QStringLiteral("Radio Unit");

// Path of the basic fixture folder. It is also edited_copy's default base, and that default is
// computed again at each call.
QString fixture_dir() {
    return test::fixture_path(QStringLiteral("modules/basic"));
}

// Returns the whole file decoded as UTF-8, or an empty string when the file cannot be opened, so
// an unreadable file becomes an empty IniText instead of an error.
QString read_text(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

// Overwrites the file with the text as UTF-8. On a failed open, QVERIFY records the failure and
// returns from this helper only, so the caller goes on without the file being written.
void write_text(const QString& path, const QString& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content.toUtf8());
}

// A small line editor for definition texts: sets, removes or drops options and sections in a copy.
class IniText {
public:
    // QMap::operator[] in edited_copy needs a value type that can be built with no arguments.
    IniText() = default;
    // Splits on '\n' only and text() joins with the same character, so a file that is not edited
    // is written back unchanged.
    explicit IniText(const QString& content) : lines_(content.split(QLatin1Char('\n'))) {}
    QString text() const { return lines_.join(QLatin1Char('\n')); }

    // If the section has a line for the option, that line is replaced in place, with the option
    // name as given here. Otherwise 'option = value' goes right after the section header, and a
    // missing section is added first. Example: setting freq_order to 5 when radio has none makes
    // 'freq_order = 5' the first line under [radio].
    void set(const QString& section, const QString& option, const QString& value) {
        const int at = find_option(section, option);
        const QString line = option + QStringLiteral(" = ") + value;
        if (at >= 0) {
            lines_[at] = line;
            return;
        }
        int header = find_section(section);
        if (header < 0) {
            // A new section goes at the end of the file after a blank separator line, and header
            // then points at the header line that was just added.
            lines_ << QString() << QLatin1Char('[') + section + QLatin1Char(']');
            header = lines_.size() - 1;
        }
        // Inserting right after the header puts a new option ahead of the section's existing ones,
        // so several new options of one section end up in the reverse of the order they were set.
        lines_.insert(header + 1, line);
    }
    // Deletes only the first matching line in the section. Nothing happens when either the section
    // or the option is absent.
    void remove(const QString& section, const QString& option) {
        const int at = find_option(section, option);
        if (at >= 0) {
            lines_.removeAt(at);
        }
    }
    // Removes the header and every line up to the next line that starts with '[' or to the end of
    // the file, blank and comment lines included. An absent section is ignored.
    void drop(const QString& section) {
        const int header = find_section(section);
        if (header < 0) {
            return;
        }
        const int end = section_end(header);
        // Removing from the back keeps the indices of the lines still to be removed valid.
        for (int i = end - 1; i >= header; --i) {
            lines_.removeAt(i);
        }
    }

private:
    // Compares whole lines against '[section]' exactly. indexOf gives the first such header or -1,
    // so a header with blanks around it is not found.
    int find_section(const QString& section) const {
        return lines_.indexOf(QLatin1Char('[') + section + QLatin1Char(']'));
    }
    // Returns the index of the next line that starts with '[', or lines_.size(), which is one past
    // the section's last line.
    int section_end(int header) const {
        int i = header + 1;
        while (i < lines_.size() && !lines_[i].startsWith(QLatin1Char('['))) {
            ++i;
        }
        return i;
    }
    // Finds a line in the section that starts, after optional blanks, with the option name and
    // then optional blanks and '=' or ':'. The name is escaped so that '.' and the like match
    // literally, and case is ignored. Example: 'freq' does not match 'freq_label = x', because '_'
    // is neither a blank nor a separator.
    int find_option(const QString& section, const QString& option) const {
        const int header = find_section(section);
        if (header < 0) {
            return -1;
        }
        const QRegularExpression re(QStringLiteral("^\\s*") + QRegularExpression::escape(option) +
                                        QStringLiteral("\\s*[=:]"),
                                    QRegularExpression::CaseInsensitiveOption);
        // section_end is worked out again on each pass, but nothing changes lines_ inside the
        // loop, so the bound stays the same.
        for (int i = header + 1; i < section_end(header); ++i) {
            if (re.match(lines_[i]).hasMatch()) {
                return i;
            }
        }
        return -1;
    }
    // One entry per line of the text, without the '\n' characters.
    QStringList lines_;
};

// A copy of a fixture folder (the basic one unless named) with edits "set|file|section|option|value",
// "del|file|section|option" and "drop|file|section" applied.
QString edited_copy(const QStringList& edits, const QString& base = fixture_dir()) {
    // The counter grows across all calls in the process, so each copy gets its own defsN folder
    // and no earlier copy is overwritten during a run.
    static int counter = 0;
    const QString dir = test::scratch_dir() + QStringLiteral("/defs%1").arg(++counter);
    QDir().mkpath(dir);
    // Holds the text of each copied file by name until all edits have been applied.
    QMap<QString, IniText> files;
    // Only the regular files of the base folder are copied; its subfolders are not.
    for (const QString& name : QDir(base).entryList(QDir::Files)) {
        files.insert(name, IniText(read_text(base + QLatin1Char('/') + name)));
    }
    for (const QString& edit : edits) {
        // p[0] is the action, p[1] the file, p[2] the section and p[3] the option. An edit that
        // names a file the fixture lacks creates that file empty, so edits can add whole files.
        const QStringList p = edit.split(QLatin1Char('|'));
        if (!files.contains(p[1])) {
            files.insert(p[1], IniText(QString()));
        }
        IniText& file = files[p[1]];
        if (p[0] == QLatin1String("set")) {
            // Everything after the fourth '|' is joined back together, so a value may itself hold
            // '|'. Example: 'set|f|s|o|a|b' sets o to 'a|b', and 'set|f|s|o|' sets an empty value.
            file.set(p[2], p[3], p.mid(4).join(QLatin1Char('|')));
        } else if (p[0] == QLatin1String("del")) {
            file.remove(p[2], p[3]);
        } else if (p[0] == QLatin1String("drop")) {
            file.drop(p[2]);
        }
    }
    // Every file is written to the new folder, whether it was edited or not, and the folder is
    // returned.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        write_text(dir + QLatin1Char('/') + it.key(), it.value().text());
    }
    return dir;
}

// Runs the steps in the order the module needs them: the basic stage for the device, then the
// variant and dfvn fields that choose variant sections and filter items by dfvn, then the full
// stage.
std::unique_ptr<Module> full_module(const QString& dir, const QString& variant, const QString& dfvn,
                                    const QString& device = DEVICE) {
    auto m = std::make_unique<Module>(dir, QStringLiteral("1.0"), QStringLiteral("hash"));
    m->get_module_basic(device);
    m->device_variant = variant;
    m->device_dfvn = dfvn;
    m->get_module_full();
    return m;
}

// Returns the command texts in list order, so a QCOMPARE checks both the content and the order.
QStringList commands(const std::vector<SimpleCommand>& list) {
    QStringList out;
    for (const SimpleCommand& c : list) {
        out << c.cmd;
    }
    return out;
}

// Returns the read-command text of each configuration item in the group, in item order.
QStringList read_commands(const Group& group) {
    QStringList out;
    for (const auto& item : group.config_items) {
        out << item->read_cmd.cmd;
    }
    return out;
}

// Returns the first group whose name equals the given name exactly, or nullptr when no group does.
const Group* group_named(const Module& m, const QString& name) {
    for (const auto& g : m.groups) {
        if (g->name == name) {
            return g.get();
        }
    }
    return nullptr;
}

// Edits that give a numbered entry for each of 2, 100, 1 and 10: every "{n}" in the options and values of
// `options` ("option|value" pairs) is replaced by the number.
QStringList numbered_entries(const QString& file, const QString& section, const QStringList& options) {
    // Example: the options 'reset{n}_cmd|X{n}' and 'reset{n}_response|' for radio_base.ini and
    // special_commands give 'set|radio_base.ini|special_commands|reset2_cmd|X2', then that entry's
    // response, then the same pair for 100, 1 and 10. Neither this order nor the order the lines
    // end up in within the file is the expected 100, 10, 1, 2.
    QStringList edits;
    for (const char* n : {"2", "100", "1", "10"}) {
        for (const QString& option : options) {
            // QString(option) copies the const element so that replace can change it; every {n} is
            // replaced, in the option name and in the value alike.
            edits << QStringLiteral("set|%1|%2|").arg(file, section) +
                         QString(option).replace(QStringLiteral("{n}"), QLatin1String(n));
        }
    }
    return edits;
}

} // namespace

// Every slot builds its own Module. The only state the cases share is edited_copy's folder
// counter. Each _data slot feeds rows to the slot of the same name.
class TestModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void device_list_in_file_order();
    void basic_stage_commands();
    void unknown_device();
    void full_stage_groups_in_character_order();
    void items_widgets_and_attributes();
    void variant_section_extends_group_data();
    void variant_section_extends_group();
    void device_without_menus_or_tcpip_setup();
    void tcpip_setup_ends_quietly();
    void failures_data();
    void failures();
    void character_beyond_latin1_is_refused();
    void broken_file_names_file_and_line();
    void enumerating_option_in_variant_and_common_section_builds_once();
    void numbered_options_sort_in_character_order_data();
    void numbered_options_sort_in_character_order();
    void rule_breaks_data();
    void rule_breaks();
};

// The device names come back in the order of the modules file, not sorted. For a folder that does
// not exist, construction succeeds and only the listing call throws ModuleFileError.
void TestModule::device_list_in_file_order() {
    // Records the log lines written while it is in scope, so that contains can look for text in
    // them.
    test::LogCapture log(LOG_INFO);
    Module m(fixture_dir(), QStringLiteral("1.0"), QStringLiteral("hash"));
    QCOMPARE(m.get_available_devices(), (QStringList{"Second Device", "Radio Unit"}));
    QVERIFY(log.contains(QStringLiteral("available devices ['Second Device', 'Radio Unit']")));

    Module nowhere(test::scratch_dir() + QStringLiteral("/no-such-folder"), QStringLiteral("1"),
                   QStringLiteral("h"));
    QVERIFY_EXCEPTION_THROWN(nowhere.get_available_devices(), ModuleFileError);
}

void TestModule::basic_stage_commands() {
    test::LogCapture log(LOG_DEBUG);
    Module m(fixture_dir(), QStringLiteral("1.0"), QStringLiteral("hash"));
    // The option is written Module1_Name in the file.
    m.get_module_basic(DEVICE);
    // module_config is still set after the basic stage; full_stage_groups_in_character_order shows
    // that the full stage clears it.
    QVERIFY(m.module_config);
    // The log shows the option name in lower case although the file writes it in mixed case, so
    // option names are matched without regard to case.
    QVERIFY(log.contains(QStringLiteral("found option module1_name for value Radio Unit")));
    QVERIFY(log.contains(QStringLiteral("Opening conf file ") + QDir(fixture_dir()).filePath("radio.ini")));
    QVERIFY(
        log.contains(QStringLiteral("Opening base file ") + QDir(fixture_dir()).filePath("radio_base.ini")));

    // The module-wide defaults come from the configuration_parameters options.
    QCOMPARE(m.cmd_wait_ms_default, 5);
    // The conf file's value replaces the base file's.
    QCOMPARE(m.response_wait_ms_default, 250);
    QCOMPARE(m.read_cmd_value_re_default, QStringLiteral("(.*)\\r"));

    QCOMPARE(commands(m.reset_cmds), QStringList{"RESET\r"});
    // Per-command values that are given become engaged optionals. The response keeps the
    // backslash-r as it is written in the file, while the command text ends in a real carriage
    // return.
    QCOMPARE(m.reset_cmds[0].response, std::optional<QString>("OK\\r"));
    QCOMPARE(m.reset_cmds[0].cmd_wait_ms, std::optional<int>(50));
    // A wait that is not given for one command stays empty; it does not take the module default.
    QVERIFY(!m.reset_cmds[0].response_wait_ms);
    QCOMPARE(commands(m.setup_read_on_cmds), QStringList{"CFG ON\r"});
    // An empty set-up section gives an empty list and a debug line, not an error.
    QVERIFY(m.setup_read_off_cmds.empty());
    QVERIFY(log.contains(QStringLiteral("no read set-up commands found in section setup_read_off")));
    // Sorted by option name; "%%" is one per-cent sign.
    QCOMPARE(commands(m.setup_write_on_cmds), (QStringList{"CFG W\r", "UNLOCK 100%\r"}));
    QCOMPARE(m.setup_write_on_cmds[0].response_wait_ms, std::optional<int>(400));
    // An empty response option gives an engaged empty string, which is not the same as an absent
    // response.
    QCOMPARE(m.setup_write_on_cmds[1].response, std::optional<QString>(""));
    QCOMPARE(commands(m.setup_write_off_cmds), QStringList{"CFG OFF\r"});
    QCOMPARE(commands(m.setup_tcpip_on_cmds), QStringList{"TCP ON\r"});
    QVERIFY(m.setup_tcpip_off_cmds.empty());

    // Two determine_device entries give two variant commands, each with its name, dfvn and
    // serial-number pattern. may_fail is set on the first one.
    QCOMPARE(m.device_variant_cmds.size(), std::size_t(2));
    QCOMPARE(m.device_variant_cmds[0].variant_name, std::optional<QString>("TX1"));
    QCOMPARE(m.device_variant_cmds[0].variant_dfvn, std::optional<QString>("12"));
    QCOMPARE(m.device_variant_cmds[0].variant_sn_re, std::optional<QString>("SN=(\\d+)"));
    QVERIFY(m.device_variant_cmds[0].may_fail);
    QCOMPARE(m.device_variant_cmds[1].variant_name, std::optional<QString>("TX2"));
    QVERIFY(log.contains(QStringLiteral("device variants and dfvn [('TX1', '12'), ('TX2', '13')]")));
    // The basic stage reads no groups.
    QVERIFY(m.groups.empty() && m.menus.empty());
}

void TestModule::unknown_device() {
    Module m(fixture_dir(), QStringLiteral("1.0"), QStringLiteral("hash"));
    // The device name is compared exactly here: the lower-case 'radio unit' is not found, although
    // option names ignore case.
    QVERIFY(!m.find_module_config(QStringLiteral("radio unit")));
    try {
        m.get_module_basic(QStringLiteral("Nope"));
        QFAIL("no error");
    } catch (const ModuleConfigError& e) {
        QCOMPARE(e.message(), QStringLiteral("Could not find configuration files for device with name Nope"));
    }
}

// Groups are ordered by the character order of their option names, so group10 (Extras) comes
// before group1 (Radio), which comes before group2 (Channels).
void TestModule::full_stage_groups_in_character_order() {
    test::LogCapture log(LOG_INFO);
    const auto m = full_module(fixture_dir(), QStringLiteral("TX1"), QStringLiteral("12"));
    QStringList names;
    for (const auto& g : m->groups) {
        names << g->name;
    }
    QCOMPARE(names, (QStringList{"Extras", "Radio", "Channels"}));
    // The parsed files are let go once the model holds them; another full stage needs a new basic stage.
    QVERIFY(!m->module_config);
    // Calling the full stage again without a new basic stage throws AttributeError.
    QVERIFY_EXCEPTION_THROWN(m->get_module_full(), AttributeError);
    QVERIFY(log.contains(QStringLiteral("available groups ['group10_name', 'group1_name', 'group2_name']")));

    const Group& extras = *m->groups[0];
    // Every item skipped by its dfvn: an empty group, no error.
    QVERIFY(extras.config_items.empty());
    // Flags keep their order from the file, and ONLYATHOME among them also sets only_at_home.
    QCOMPARE(extras.flags, (QStringList{"ONLYATHOME", "GRID"}));
    QVERIFY(extras.only_at_home);
    // A group with no label option has no label.
    QVERIFY(!extras.label);
    const Group& radio = *m->groups[1];
    QCOMPARE(radio.label, std::optional<QString>("Radio"));
    QCOMPARE(radio.parent, std::optional<QString>("Main"));
    QCOMPARE(radio.section, QStringLiteral("radio"));

    QCOMPARE(m->menus.size(), std::size_t(1));
    const Menu& tools = *m->menus[0];
    // The menu label keeps its '&' as written.
    QCOMPARE(tools.label, std::optional<QString>("&Tools"));
    QVERIFY(tools.only_at_home);
    QCOMPARE(tools.tool_items.size(), std::size_t(1));
    const ToolItem& reboot = *tools.tool_items[0];
    QCOMPARE(reboot.cmd.cmd, QStringLiteral("REBOOT\r"));
    // A tool item holds one command and its widgets. Its TOOLMENUENTRY widget here is read-only
    // and has no callback.
    QVERIFY(reboot.cmd.is_serial_command);
    QCOMPARE(reboot.widgets.size(), std::size_t(1));
    QCOMPARE(reboot.widgets[0]->widget, QStringLiteral("TOOLMENUENTRY"));
    QCOMPARE(reboot.widgets[0]->help, std::optional<QString>("Restart the unit"));
    QVERIFY(reboot.widgets[0]->readonly);
    QVERIFY(!reboot.widgets[0]->callback);
}

void TestModule::items_widgets_and_attributes() {
    const auto m = full_module(fixture_dir(), QStringLiteral("TX1"), QStringLiteral("12"));
    const Group& radio = *group_named(*m, QStringLiteral("Radio"));
    // dfvn 12: config1 (12,13) and config3 (12); config2 (12a) is skipped.
    QCOMPARE(read_commands(radio), (QStringList{"FREQ?\r", "MODE?\r"}));

    // The write command keeps its {data} template field as written, and its own cmd_wait_ms of 30.
    const ConfigItem& freq_item = *radio.config_items[0];
    QVERIFY(!freq_item.readonly);
    QCOMPARE(freq_item._write_cmd->cmd, QStringLiteral("FREQ={data}\r"));
    QCOMPARE(freq_item._write_cmd->cmd_wait_ms, std::optional<int>(30));
    QCOMPARE(freq_item.read_cmd.response, std::optional<QString>("FREQ="));
    const WidgetItem& freq = *freq_item.widgets[0];
    QCOMPARE(freq.label, QStringLiteral("Frequency"));
    QCOMPARE(freq.value_re, QStringLiteral("FREQ=(\\d+)"));
    // The help text holds a real tab character here.
    QCOMPARE(freq.help, std::optional<QString>("Carrier\tfrequency"));
    QCOMPARE(freq.order, 10);
    QVERIFY(!freq.flags);
    // A writable item's widget gets a callback, whereas the read-only mode item below has none.
    QVERIFY(bool(freq.callback));
    // The attribute has its own name and value pattern, separate from the widget's pattern.
    QCOMPARE(freq_item.attributes.size(), std::size_t(1));
    QCOMPARE(freq_item.attributes[0].name, QStringLiteral("channel_mask"));
    QCOMPARE(freq_item.attributes[0].value_re, QStringLiteral("MASK=(\\d+)"));

    // READONLY among the read flags: no write options needed, widgets read-only.
    const ConfigItem& mode_item = *radio.config_items[1];
    QVERIFY(mode_item.readonly);
    QVERIFY(!mode_item._write_cmd);
    // is_calibration_item is set together with READONLY from the read flags.
    QVERIFY(mode_item.read_cmd.is_calibration_item);
    const WidgetItem& mode = *mode_item.widgets[0];
    QVERIFY(mode.readonly && !mode.callback);
    // mode's value pattern is empty, not the module default '(.*)\r' that a widget without a
    // pattern takes in device_without_menus_or_tcpip_setup.
    QCOMPARE(mode.value_re, QString(""));
    // Ranges and maps are decoded before they are split, so an escaped comma separates too.
    QCOMPARE(mode.range, std::optional<QStringList>({"0", "1", "2"}));
    QCOMPARE(mode.map, std::optional<QStringList>({"Off", "Low", "High"}));

    const Group& channels = *group_named(*m, QStringLiteral("Channels"));
    QCOMPARE(channels.label, std::optional<QString>("Channel table"));
    const ConfigItem& table = *channels.config_items[0];
    // The channel table item joins its values with ';'.
    QCOMPARE(table.value_join, QStringLiteral(";"));
    // The read and write arrays both give the indices 1 to 8, in order.
    QCOMPARE(table.read_cmd.array.indices(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(table._write_cmd->array.indices(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Widgets in file order of their options, not sorted.
    QCOMPARE(table.widgets.size(), std::size_t(2));
    const WidgetItem& level = *table.widgets[0];
    const WidgetItem& state = *table.widgets[1];
    QCOMPARE(level.label, QStringLiteral("Level"));
    QCOMPARE(state.label, QStringLiteral("State"));
    // "READONLY, SCROLL": read-only, but SCROLL carries a blank and is not the keyword.
    QVERIFY(level.readonly && !level.callback);
    // Flags are split on commas without trimming, so ' SCROLL' keeps its leading blank.
    QCOMPARE(level.flags, std::optional<QStringList>({"READONLY", " SCROLL"}));
    QCOMPARE(level.order, 20);
    // A widget with no order option gets WIDGET_ORDER_DEFAULT.
    QCOMPARE(state.order, WIDGET_ORDER_DEFAULT);
    QVERIFY(!state.readonly);
    QCOMPARE(state.widget, QStringLiteral("COMBOBOX"));
    // attr0 and attr1 count (only two parts of a value); attr2 is missing, so attr3 is never read.
    AttrDict attrs;
    // Each counted attr option 'key,name' becomes one entry that maps the key to the name.
    attrs.insert(QStringLiteral("mask"), QStringLiteral("channel_mask"));
    attrs.insert(QStringLiteral("map"), QStringLiteral("names"));
    QCOMPARE(state.attr_dict, attrs);

    const ConfigItem& list = *channels.config_items[1];
    // The INLINED read array gives {0, 4} both on the item and on its widget.
    QCOMPARE(list.read_array_inlined, std::optional<InlinedArray>(InlinedArray{0, 4}));
    QCOMPARE(list.widgets[0]->read_array_inlined, std::optional<InlinedArray>(InlinedArray{0, 4}));
    // A SCROLL flag with no blank is kept as the only flag and does not make the widget read-only.
    QCOMPARE(list.widgets[0]->flags, std::optional<QStringList>(QStringList{"SCROLL"}));
    QVERIFY(!list.widgets[0]->readonly);
}

// Each row gives the variant and dfvn for the full stage, the expected read commands of Radio, and
// the number of tools in the first menu. The TX2 row also reads the radio.TX2 section and gets a
// second tool.
void TestModule::variant_section_extends_group_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    QTest::addColumn<QStringList>("radio");
    QTest::addColumn<int>("tools");
    QTest::newRow("TX1 12") << "TX1"
                            << "12" << QStringList{"FREQ?\r", "MODE?\r"} << 1;
    QTest::newRow("TX2 13") << "TX2"
                            << "13" << QStringList{"FREQ2?\r", "TX2ONLY?\r"} << 2;
    // With dfvn 12a, only the item listed for 12a, POWER, is kept.
    QTest::newRow("TX1 12a") << "TX1"
                             << "12a" << QStringList{"POWER?\r"} << 1;
    // The variant section belongs to TX2, whatever the dfvn.
    QTest::newRow("TX1 13") << "TX1"
                            << "13" << QStringList{"FREQ?\r"} << 2;
}

void TestModule::variant_section_extends_group() {
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);
    QFETCH(QStringList, radio);
    QFETCH(int, tools);
    // Only the Radio group and the first menu are compared for each row.
    const auto m = full_module(fixture_dir(), variant, dfvn);
    QCOMPARE(read_commands(*group_named(*m, QStringLiteral("Radio"))), radio);
    QCOMPARE(int(m->menus[0]->tool_items.size()), tools);
}

// Second Device has its own default value pattern '=(.*)\r', no menus section and no TCP/IP set-up
// commands, and none of these is an error.
void TestModule::device_without_menus_or_tcpip_setup() {
    const auto m = full_module(fixture_dir(), QStringLiteral("S1"), QStringLiteral("1"),
                               QStringLiteral("Second Device"));
    QVERIFY(m->menus.empty());
    QVERIFY(m->setup_tcpip_on_cmds.empty() && m->setup_tcpip_off_cmds.empty());
    QCOMPARE(m->read_cmd_value_re_default, QStringLiteral("=(.*)\\r"));
    QCOMPARE(m->groups.size(), std::size_t(1));
    const WidgetItem& a = *m->groups[0]->config_items[0]->widgets[0];
    // The module's default value pattern; an empty flags value counts as absent.
    QCOMPARE(a.value_re, QStringLiteral("=(.*)\\r"));
    QVERIFY(!a.flags);
    QVERIFY(!a.readonly);
}

void TestModule::tcpip_setup_ends_quietly() {
    // A missing option in setup_tcpip_off ends the step; setup_tcpip_on keeps its commands.
    const QString dir = edited_copy({"set|radio_base.ini|setup_tcpip_off|setup1_cmd|TCP OFF",
                                     "set|radio_base.ini|setup_tcpip_on|setup2_cmd|TCP MORE"});
    // setup1_cmd is set in setup_tcpip_off without its response option, and setup2_cmd is added to
    // setup_tcpip_on, also without a response. set creates a section that is absent.
    Module m(dir, QStringLiteral("1"), QStringLiteral("h"));
    m.get_module_basic(DEVICE);
    // The added setup2_cmd, which has no response, does not join the list.
    QCOMPARE(commands(m.setup_tcpip_on_cmds), QStringList{"TCP ON\r"});
    QVERIFY(m.setup_tcpip_off_cmds.empty());
    // Reading goes on after the TCP/IP step, because both variant commands are still found.
    QCOMPARE(m.device_variant_cmds.size(), std::size_t(2));

    // Without setup_tcpip_on, setup_tcpip_off is not read at all.
    const QString dir2 = edited_copy({"drop|radio_base.ini|setup_tcpip_on",
                                      "set|radio_base.ini|setup_tcpip_off|setup1_cmd|TCP OFF",
                                      "set|radio_base.ini|setup_tcpip_off|setup1_response|OK"});
    // Here setup_tcpip_off has both its cmd and its response, so its empty list comes only from
    // the dropped setup_tcpip_on.
    Module m2(dir2, QStringLiteral("1"), QStringLiteral("h"));
    m2.get_module_basic(DEVICE);
    QVERIFY(m2.setup_tcpip_on_cmds.empty());
    QVERIFY(m2.setup_tcpip_off_cmds.empty());
}

void TestModule::failures_data() {
    // Each row gives whether the full stage must run, the edits on the basic fixture, and the
    // expected error type name, message and place.
    QTest::addColumn<bool>("full");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Where the fault lies, "FILE:LINE" within the folder; empty where no option or section holds it.
    QTest::addColumn<QString>("place");
    // {dir} stands for the definition folder.
    QTest::newRow("conf file missing")
        << false << QStringList{"set|modules.ini|modules|module1_conf|gone.ini"} << "ModuleFileError"
        << "Could not find conf file {dir}/gone.ini"
        << "modules.ini:6";
    QTest::newRow("base file missing")
        << false << QStringList{"set|modules.ini|modules|module1_base|gone.ini"} << "ModuleFileError"
        << "Could not find base file {dir}/gone.ini"
        << "modules.ini:7";
    // A lone '%' makes the option unreadable, and the error reports the option as absent.
    QTest::newRow("lone per-cent sign")
        << false << QStringList{"set|radio_base.ini|special_commands|reset1_cmd|RESET 5%"}
        << "ModuleConfigError"
        << "no option 'reset1_cmd' in section [special_commands]"
        << "radio_base.ini:7";
    // A dropped section that the reader needs has no line to point at, so the place is empty.
    QTest::newRow("setup_write_off missing")
        << false << QStringList{"drop|radio_base.ini|setup_write_off"} << "ModuleConfigError"
        << "No section: 'setup_write_off'"
        << "";
    QTest::newRow("response missing")
        << false << QStringList{"del|radio_base.ini|determine_device|device1_response"} << "ModuleConfigError"
        << "no option 'device1_response' in section [determine_device]"
        << "radio_base.ini:32";
    QTest::newRow("variant name missing")
        << false << QStringList{"del|radio_base.ini|determine_device|device2_variant"} << "ModuleConfigError"
        << "no option 'device2_variant' in section [determine_device]"
        << "radio_base.ini:32";
    // Deleting the only reset command leaves no option to point at, so the place is a line of the
    // section itself.
    QTest::newRow("no reset commands")
        << false << QStringList{"del|radio_base.ini|special_commands|reset1_cmd"} << "ModuleConfigError"
        << "no reset commands found in section special_commands"
        << "radio_base.ini:6";
    QTest::newRow("no device commands") << false
                                        << QStringList{"del|radio_base.ini|determine_device|device1_cmd",
                                                       "del|radio_base.ini|determine_device|device2_cmd"}
                                        << "ModuleConfigError"
                                        << "no determine device commands found in section determine_device"
                                        << "radio_base.ini:32";
    // Invalid patterns throw InvalidPatternError, and failures also checks that the message is
    // logged at error level.
    QTest::newRow("bad response pattern")
        << false << QStringList{"set|radio_base.ini|setup_read_on|setup1_response|OK("}
        << "InvalidPatternError"
        << "Invalid regex 'OK('"
        << "radio_base.ini:13";
    QTest::newRow("bad serial-number pattern")
        << false << QStringList{"set|radio_base.ini|determine_device|device2_sn_re|SN=[0-9"}
        << "InvalidPatternError"
        << "Invalid regex 'SN=[0-9'"
        << "radio_base.ini:37";
    QTest::newRow("bad default value pattern")
        << false << QStringList{"set|radio.ini|configuration_parameters|read_cmd_value_re_default|(.*"}
        << "InvalidPatternError"
        << "Invalid regex '(.*'"
        << "radio.ini:2";
    // Whole-number options accept decimal digits only; '5x' and '1.5' are refused with the option
    // and the section named.
    QTest::newRow("wait not a number")
        << false << QStringList{"set|radio_base.ini|special_commands|reset1_cmd_wait_ms|5x"} << "ValueError"
        << "option reset1_cmd_wait_ms in section [special_commands]: expected a decimal whole number, got "
           "'5x'"
        << "radio_base.ini:9";
    QTest::newRow("default wait not a number")
        << false << QStringList{"set|radio.ini|configuration_parameters|cmd_wait_ms_default|1.5"}
        << "ValueError"
        << "option cmd_wait_ms_default in section [configuration_parameters]: expected a decimal whole "
           "number, "
           "got '1.5'"
        << "radio.ini:2";

    // Dropping extras and setting one unrelated option recreates the section with no item options.
    // set writes a blank line before the new header.
    QTest::newRow("no item options") << true
                                     << QStringList{"drop|extras.ini|extras",
                                                    "set|extras.ini|extras|note|nothing here"}
                                     << "ModuleConfigError"
                                     << "no configuration item commands found in section extras"
                                     << "extras.ini:2";
    QTest::newRow("group section missing")
        << true << QStringList{"set|radio.ini|configuration_groups|group1_section|nowhere"}
        << "ModuleConfigError"
        << "No section: 'nowhere'"
        << "radio.ini:14";
    QTest::newRow("configuration_groups missing")
        << true << QStringList{"drop|radio.ini|configuration_groups"} << "ModuleConfigError"
        << "No section: 'configuration_groups'"
        << "";
    // A group file that does not exist is reported as a missing conf file.
    QTest::newRow("group file missing")
        << true << QStringList{"set|radio.ini|configuration_groups|group10_file|gone.ini"}
        << "ModuleFileError"
        << "Could not find conf file {dir}/gone.ini"
        << "radio.ini:10";
    QTest::newRow("widget label missing")
        << true << QStringList{"del|radio.ini|radio|freq_label"} << "ModuleConfigError"
        << "no option 'freq_label' in section [radio]"
        << "radio.ini:24";
    QTest::newRow("write options missing")
        << true << QStringList{"del|radio.ini|radio|config1_write_response"} << "ModuleConfigError"
        << "no option 'config1_write_response' in section [radio]"
        << "radio.ini:24";
    // Three map names are given against a range of another length.
    QTest::newRow("map and range lengths")
        << true << QStringList{"set|radio.ini|channels|ch_state_map|Off,On,Auto"} << "ModuleConfigError"
        << "item State: map and range must have the same length"
        << "radio.ini:87";
    // 'map' on its own lacks the comma between the key and the name.
    QTest::newRow("attribute without comma")
        << true << QStringList{"set|radio.ini|channels|ch_state_attr1|map"} << "ModuleConfigError"
        << "option ch_state_attr1 in section [channels] must hold a key, a comma and a name"
        << "radio.ini:89";
    QTest::newRow("bad value pattern")
        << true << QStringList{"set|radio.ini|radio|freq_value|FREQ=(\\d+"} << "InvalidPatternError"
        << "Invalid regex 'FREQ=(\\d+'"
        << "radio.ini:35";
    QTest::newRow("bad attribute pattern")
        << true << QStringList{"set|radio.ini|radio|chans_value|MASK=(?"} << "InvalidPatternError"
        << "Invalid regex 'MASK=(?'"
        << "radio.ini:39";
    QTest::newRow("order not a number")
        << true << QStringList{"set|radio.ini|radio|freq_order|top"} << "ValueError"
        << "option freq_order in section [radio]: expected a decimal whole number, got 'top'"
        << "radio.ini:37";
    QTest::newRow("array not a number")
        << true << QStringList{"set|radio.ini|channels|config1_read_array|INDEXED,1,x"} << "ValueError"
        << "option config1_read_array in section [channels]: expected a decimal whole number, got 'x'"
        << "radio.ini:75";
    QTest::newRow("no tool options") << true
                                     << QStringList{"drop|tools.ini|tools", "set|tools.ini|tools|note|empty"}
                                     << "ModuleConfigError"
                                     << "no configuration menu commands found in section tools"
                                     << "tools.ini:2";
    // Command templates are tried out when they are read, so an unknown field such as {idx} fails
    // already in the basic stage.
    QTest::newRow("template field unknown")
        << false << QStringList{"set|radio_base.ini|special_commands|reset1_cmd|RESET {idx}"}
        << "ModuleConfigError"
        << "option reset1_cmd in section [special_commands]: command template 'RESET {idx}' cannot be "
           "filled: 'idx'"
        << "radio_base.ini:7";
    // A format spec that the data value cannot take, here zero padding, is refused when the
    // definition is read.
    QTest::newRow("template spec the data cannot take")
        << true << QStringList{"set|radio.ini|radio|config1_write_cmd|FREQ={data:05}"} << "ModuleConfigError"
        << "option config1_write_cmd in section [radio]: command template 'FREQ={data:05}' cannot be filled: "
           "'=' alignment not allowed in string format specifier"
        << "radio.ini:28";
    // A format width above 1024 is refused.
    QTest::newRow("template width in the millions")
        << true << QStringList{"set|radio.ini|radio|config1_write_cmd|FREQ={data:99999999}"}
        << "ModuleConfigError"
        << "option config1_write_cmd in section [radio]: command template 'FREQ={data:99999999}' cannot be "
           "filled: Format width in '99999999' exceeds 1024"
        << "radio.ini:28";
    // The last index of the range cannot be a character: found when the definition is read.
    QTest::newRow("template index as a character beyond the last code point")
        << true
        << QStringList{"set|radio.ini|channels|config1_read_array|INDEXED,1114110,1114112",
                       "set|radio.ini|channels|config1_read_cmd|CH{index:c}"}
        << "ModuleConfigError"
        << "option config1_read_cmd in section [channels]: command template 'CH{index:c}' cannot be filled: "
           "%c arg not in range(0x110000)"
        << "radio.ini:74";
    // Templates with the same fields fill alike only over the same range: an earlier item whose range
    // ends where a character exists lets no later one pass unchecked.
    QTest::newRow("template fields that filled before, over another range")
        << true
        << QStringList{"set|radio.ini|radio|config1_read_cmd|FREQ{index:c}",
                       "set|radio.ini|channels|config1_read_array|INDEXED,1114110,1114112",
                       "set|radio.ini|channels|config1_read_cmd|CH{index:c}"}
        << "ModuleConfigError"
        << "option config1_read_cmd in section [channels]: command template 'CH{index:c}' cannot be filled: "
           "%c arg not in range(0x110000)"
        << "radio.ini:74";
    // The number of indices in an array is limited to 65536.
    QTest::newRow("array beyond the index limit")
        << true << QStringList{"set|radio.ini|channels|config1_read_array|INDEXED,0,65536"}
        << "ModuleConfigError"
        << "option config1_read_array in section [channels]: array ['INDEXED', '0', '65536'] has more than "
           "65536 indices"
        << "radio.ini:75";
    // The last allowed index is 2147483646, one below the largest int.
    QTest::newRow("array up to the largest whole number")
        << true << QStringList{"set|radio.ini|channels|config1_write_array|INDEXED,0,2147483647"}
        << "ModuleConfigError"
        << "option config1_write_array in section [channels]: array ['INDEXED', '0', '2147483647'] ends "
           "beyond the last index 2147483646"
        << "radio.ini:79";
    // Inlined arrays have the same limit on their number of indices.
    QTest::newRow("inlined array of billions")
        << true << QStringList{"set|radio.ini|channels|config2_read_array|INLINED,0,2000000000"}
        << "ModuleConfigError"
        << "option config2_read_array in section [channels]: array ['INLINED', '0', '2000000000'] has more "
           "than 65536 indices"
        << "radio.ini:99";
}

// Runs the basic stage and, for rows that ask for it, the full stage with TX1 and dfvn 12. Getting
// to the end of a stage that should have failed is a test failure.
void TestModule::failures() {
    QFETCH(bool, full);
    QFETCH(QStringList, edits);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, place);
    const QString dir = edited_copy(edits);
    Module m(dir, QStringLiteral("1"), QStringLiteral("h"));
    // Starts recording after construction, so only the errors logged while reading are seen.
    test::LogCapture log(LOG_ERROR);
    try {
        m.get_module_basic(DEVICE);
        QVERIFY2(full, "the basic stage passed");
        m.device_variant = QStringLiteral("TX1");
        m.device_dfvn = QStringLiteral("12");
        m.get_module_full();
        QFAIL("the full stage passed");
    } catch (const MireloError& e) {
        // type_name gives the error's class name, which is compared with the row's kind.
        QCOMPARE(QString::fromUtf8(e.type_name()), kind);
        // {dir} in the expected message becomes the folder of the copy.
        QCOMPARE(e.message(), QString(message).replace(QStringLiteral("{dir}"), dir));
        // A non-empty place is the copy's folder joined with the row's FILE:LINE.
        QCOMPARE(e.place(), place.isEmpty() ? place : dir + QLatin1Char('/') + place);
        if (kind == QLatin1String("InvalidPatternError")) {
            QVERIFY(log.contains(QStringLiteral(":ERROR:") + e.message()));
        }
    }
}

void TestModule::character_beyond_latin1_is_refused() {
    // Command text must fit in Latin-1: a character above 0xFF makes the basic stage throw, while
    // one below it is accepted and kept unchanged.
    const QString dir = edited_copy(
        {QStringLiteral("set|radio_base.ini|special_commands|reset1_cmd|RESET ") + QChar(0x20ac)});
    Module m(dir, QStringLiteral("1"), QStringLiteral("h"));
    QVERIFY_EXCEPTION_THROWN(m.get_module_basic(DEVICE), MireloError);
    // A stage that is refused leaves reset_cmds empty.
    QVERIFY(m.reset_cmds.empty());

    // The same text within Latin-1 is accepted.
    const QString ok =
        edited_copy({QStringLiteral("set|radio_base.ini|special_commands|reset1_cmd|RESET ") + QChar(0xe9)});
    Module good(ok, QStringLiteral("1"), QStringLiteral("h"));
    good.get_module_basic(DEVICE);
    QCOMPARE(good.reset_cmds[0].cmd, QStringLiteral("RESET ") + QChar(0xe9));
}

void TestModule::broken_file_names_file_and_line() {
    const QString dir = edited_copy({});
    // The line is appended to the copy directly, because IniText only writes lines of the form
    // 'option = value'.
    QFile conf(dir + QStringLiteral("/radio.ini"));
    QVERIFY(conf.open(QIODevice::Append));
    conf.write("\n[extra]\nthis line has no separator\n");
    conf.close();
    Module m(dir, QStringLiteral("1"), QStringLiteral("h"));
    try {
        // A section line with neither '=' nor ':' fails the basic stage, and the message names the
        // file and quotes the line.
        m.get_module_basic(DEVICE);
        QFAIL("no error");
    } catch (const ModuleConfigError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("radio.ini")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("this line has no separator")), qPrintable(e.message()));
    }
}

void TestModule::enumerating_option_in_variant_and_common_section_builds_once() {
    // radio.TX2 points config1_widget1 at freq2, and freq2's options live in the common radio
    // section. configuration_groups.TX2 gives group1 another name.
    const QString dir = edited_copy(
        {"set|radio.ini|radio.TX2|config1_dfvns|13", "set|radio.ini|radio.TX2|config1_widget1|freq2",
         "set|radio.ini|radio|freq2_label|Frequency 2", "set|radio.ini|radio|freq2_widget|LINEEDIT",
         "set|radio.ini|configuration_groups.TX2|group1_name|Radio TX2"});
    const auto m = full_module(dir, QStringLiteral("TX2"), QStringLiteral("13"));
    QStringList names;
    for (const auto& g : m->groups) {
        names << g->name;
    }
    // For TX2, the variant groups section's name replaces the common name of group1.
    QCOMPARE(names, (QStringList{"Extras", "Radio TX2", "Channels"}));
    const Group& radio = *m->groups[1];
    QCOMPARE(read_commands(radio), (QStringList{"FREQ2?\r", "TX2ONLY?\r"}));
    // The variant's widget option replaces the common one; the widget is built once.
    QCOMPARE(radio.config_items[0]->widgets.size(), std::size_t(1));
    QCOMPARE(radio.config_items[0]->widgets[0]->label, QStringLiteral("Frequency 2"));
}

void TestModule::numbered_options_sort_in_character_order_data() {
    // Each row adds entries numbered 2, 100, 1 and 10 to one list, and list names the part of the
    // model to read back.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("list");
    QTest::newRow("reset commands") << numbered_entries("radio_base.ini", "special_commands",
                                                        {"reset{n}_cmd|X{n}", "reset{n}_response|"})
                                    << "reset";
    QTest::newRow("set-up commands") << numbered_entries("radio_base.ini", "setup_read_on",
                                                         {"setup{n}_cmd|X{n}", "setup{n}_response|"})
                                     << "setup";
    // A variant entry is given all five of its options: cmd, response, variant, dfvn and
    // serial-number pattern.
    QTest::newRow("variant commands")
        << numbered_entries("radio_base.ini", "determine_device",
                            {"device{n}_cmd|X{n}", "device{n}_response|", "device{n}_variant|TX1",
                             "device{n}_dfvn|12", "device{n}_sn_re|SN"})
        << "variant";
    QTest::newRow("groups") << numbered_entries("radio.ini", "configuration_groups",
                                                {"group{n}_name|X{n}", "group{n}_section|extras"})
                            << "groups";
    QTest::newRow("menus") << numbered_entries("radio.ini", "configuration_menus",
                                               {"menu{n}_name|X{n}", "menu{n}_section|tools"})
                           << "menus";
    // Items carry dfvn 12 to match the full stage's dfvn, and READONLY so that they need no write
    // options.
    QTest::newRow("items") << numbered_entries("extras.ini", "extras",
                                               {"config{n}_dfvns|12", "config{n}_read_cmd|X{n}",
                                                "config{n}_read_response|", "config{n}_read_flags|READONLY"})
                           << "items";
    // Tools carry dfvn 12 so that the full stage keeps them.
    QTest::newRow("tools") << numbered_entries("tools.ini", "tools",
                                               {"tool{n}_dfvns|12", "tool{n}_cmd|X{n}", "tool{n}_response|"})
                           << "tools";
}

// Numbered options are sorted by their whole names in plain character order: 100, 10, 1, 2.
void TestModule::numbered_options_sort_in_character_order() {
    QFETCH(QStringList, edits);
    QFETCH(QString, list);
    // The copy is made from the basic fixture, and TX1 with dfvn 12 keeps the items and tools that
    // were added.
    const auto m = full_module(edited_copy(edits), QStringLiteral("TX1"), QStringLiteral("12"));
    QStringList texts;
    // list chooses which part of the model is read; each part is collected into texts in model
    // order.
    if (list == QLatin1String("reset")) {
        texts = commands(m->reset_cmds);
    } else if (list == QLatin1String("setup")) {
        texts = commands(m->setup_read_on_cmds);
    } else if (list == QLatin1String("variant")) {
        texts = commands(m->device_variant_cmds);
    } else if (list == QLatin1String("groups")) {
        for (const auto& g : m->groups) {
            texts << g->name;
        }
    } else if (list == QLatin1String("menus")) {
        for (const auto& menu : m->menus) {
            texts << menu->name;
        }
    } else if (list == QLatin1String("items")) {
        texts = read_commands(*group_named(*m, QStringLiteral("Extras")));
    } else if (list == QLatin1String("tools")) {
        for (const auto& tool : m->menus[0]->tool_items) {
            texts << tool->cmd.cmd;
        }
    }
    // set overwrites an option the fixture already has, so a fixture entry with the same number is
    // replaced and not added next to the new one.
    QCOMPARE(texts, (QStringList{"X100", "X10", "X1", "X2"}));
}

// Runs the slots under a QCoreApplication without a GUI. The slot definitions below are still part
// of this translation unit, and the moc include at the end supplies their meta-object.
QTEST_GUILESS_MAIN(TestModule)
// ---------------------------------------------------------------------------------------------------------
// Rules of the format that a definition can break and still load

void TestModule::rule_breaks_data() {
    // Rows edit keeper.ini in the rules fixture. breaks lists each expected 'LINE: message' in the
    // order in which the breaks are recorded.
    QTest::addColumn<QStringList>("edits");
    // "LINE: message", the line in keeper.ini of the option that breaks the rule.
    QTest::addColumn<QStringList>("breaks");
    const QString f = QStringLiteral("set|keeper.ini|");
    // The rules fixture as it stands breaks no rule.
    QTest::newRow("every rule kept") << QStringList() << QStringList();
    // A line end after a method command's name is what a command flagged for the device as well needs.
    QTest::newRow("method command without a line end")
        << QStringList{f + "tools|tool1_cmd|9000.calibrate"} << QStringList();
    // Keywords are compared without trimming, so ' MAYFAIL' is reported with its blank.
    QTest::newRow("keyword after a blank")
        << QStringList{f + "main|config1_read_flags|ISCALIBRATIONITEM, MAYFAIL"}
        << QStringList{"43: ' MAYFAIL' is not a keyword of an item's read command"};
    // Each kind of flags option has its own keywords: a keyword that is valid in one place is a
    // break in another.
    QTest::newRow("read keyword on a write command")
        << QStringList{f + "main|config1_write_flags|READONLY"}
        << QStringList{"46: 'READONLY' is not a keyword of an item's write command"};
    QTest::newRow("tool keyword on a reset command")
        << QStringList{f + "special_commands|reset1_flags|ISSERIALCOMMAND"}
        << QStringList{"4: 'ISSERIALCOMMAND' is not a keyword of a command"};
    QTest::newRow("widget keyword on a group")
        << QStringList{f + "configuration_groups|group1_flags|GRID,SCROLL"}
        << QStringList{"27: 'SCROLL' is not a keyword of a group"};
    QTest::newRow("group keyword on a menu") << QStringList{f + "configuration_menus|menu1_flags|GRID"}
                                             << QStringList{"37: 'GRID' is not a keyword of a menu"};
    // A bare keyword given a value is a break just as a misspelt keyword is, and each bad flag of
    // one option is a separate break, in flag order.
    QTest::newRow("misspelt widget keyword and a bare one with a value")
        << QStringList{f + "main|level_flags|TOGGLE_IS_SWTICH,SCROLL=1,NEXTCOLUMN"}
        << QStringList{"51: 'TOGGLE_IS_SWTICH' is not a keyword of a widget",
                       "51: 'SCROLL=1' is not a keyword of a widget"};
    // Valued keywords are checked by the kind of value they take. In this row OFFSET=+2.5 and
    // NEXTCOLUMN-free INDEX, DECIMALGUI, INPUTLENMAX and DIVIDE values are judged separately, and
    // OFFSET=+2.5 gives no break.
    QTest::newRow("widget keyword values")
        << QStringList{f + "main|level_flags|INDEX=one,DECIMALGUI=-1,INPUTLENMAX,DIVIDE=1e999,OFFSET=+2.5"}
        << QStringList{"51: widget 'Level' has a malformed flag 'INDEX=one': INDEX takes a whole number",
                       "51: widget 'Level' has a malformed flag 'DECIMALGUI=-1': DECIMALGUI takes a whole "
                       "number of 0 or more",
                       "51: widget 'Level' has a malformed flag 'INPUTLENMAX': INPUTLENMAX takes a value after "
                       "\"=\"",
                       "51: widget 'Level' has a malformed flag 'DIVIDE=1e999': DIVIDE takes a number"};
    QTest::newRow("no such widget type")
        << QStringList{f + "main|level_widget|LINEDIT"}
        << QStringList{"50: widget 'Level' has the type 'LINEDIT', which is no widget type"};
    QTest::newRow("menu entry on a page")
        << QStringList{f + "main|level_widget|TOOLMENUENTRY"}
        << QStringList{"50: widget 'Level' is a tool menu entry, which only a menu section may hold"};
    // BITCOUNT needs a BITOFFSET on the same widget.
    QTest::newRow("bit item without its offset")
        << QStringList{f + "main|bits_flags|BITCOUNT=2"}
        << QStringList{"64: widget 'Bits' needs the flag BITOFFSET=<whole number>"};
    // Attribute keys are matched with case, so 'Mask' is a break.
    QTest::newRow("attribute key of another case")
        << QStringList{f + "main|bits_attr0|Mask,allowed"}
        << QStringList{"65: widget 'Bits' has the attribute key 'Mask'; the keys are 'mask' and 'map'"};
    QTest::newRow("parent that no group has as its label")
        << QStringList{f + "configuration_groups|group2_parent|Mian"}
        << QStringList{"31: group 'Child' names the parent 'Mian', which is the label of no group before it"};
    QTest::newRow("parent without a nested tab bar")
        << QStringList{f + "main|tabs_widget|NONE"}
        << QStringList{"31: group 'Child' names the parent 'Main', whose page has no TABBAR widget to hold it"};
    // The pages are built in group order: a parent that comes later cannot hold its child.
    QTest::newRow("parent after its child")
        << QStringList{f + "configuration_groups|group1_parent|Child"}
        << QStringList{"24: group 'Main' names the parent 'Child', which is the label of no group before it"};
    // The tool command names a method command that is not in the list given to DefinitionRules,
    // and the message lists the known ones.
    QTest::newRow("method command the program does not have")
        << QStringList{f + "tools|tool1_cmd|9000.calibrat\\r"}
        << QStringList{"80: tool command '9000.calibrat\\r' names no method command; there are 9000.calibrate"};
}

void TestModule::rule_breaks() {
    QFETCH(QStringList, edits);
    QFETCH(QStringList, breaks);
    // Copies the rules fixture, not the basic one.
    const QString dir = edited_copy(edits, test::fixture_path(QStringLiteral("modules/rules")));
    // DefinitionRules gets the method command names that exist. The module records its breaks
    // there through the rules pointer, so the object must live through both stages.
    DefinitionRules rules({QStringLiteral("9000.calibrate")});
    Module m(dir, QStringLiteral("1"), QStringLiteral("h"));
    m.rules = &rules;
    // The rules fixture is read as the Rule Keeper device, with variant K1 and dfvn 1.
    m.get_module_basic(QStringLiteral("Rule Keeper"));
    m.device_variant = QStringLiteral("K1");
    m.device_dfvn = QStringLiteral("1");
    m.get_module_full();
    QStringList found;
    for (const RuleBreak& broken : rules.breaks()) {
        // Each place starts with the folder and a '/', which are cut off to leave
        // 'keeper.ini:LINE'.
        found << broken.place.mid(dir.size() + 1) + QStringLiteral(": ") + broken.message;
    }
    QStringList expected;
    for (const QString& b : breaks) {
        expected << QStringLiteral("keeper.ini:") + b;
    }
    // The breaks are compared in the order they were recorded.
    QCOMPARE(found, expected);
    // What breaks a rule still loads.
    QCOMPARE(m.groups.size(), std::size_t(2));
}

#include "tst_module.moc"
