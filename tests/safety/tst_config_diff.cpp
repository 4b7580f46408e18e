// Two configurations compared: equal ones, a changed value, a value against none, positions one of them
// lacks or has beyond the other, a group or widget only one holds, and widgets of one label told apart.
#include "safety_model.h"

#include "model/module_messages.h"
#include "safety/config_diff.h"
#include "safety/write_review.h"

#include <QtTest>

using namespace mirelo;
using namespace mirelo::test;

namespace {

QString value_text(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("<none>");
}

// "first" and "second" name the one configuration that alone holds the element, and "changed"
// means both hold it with different values. The empty string after the switch covers any value
// outside these three.
QString kind_text(DiffKind kind) {
    switch (kind) {
    case DiffKind::Changed:
        return QStringLiteral("changed");
    case DiffKind::OnlyInFirst:
        return QStringLiteral("first");
    case DiffKind::OnlyInSecond:
        return QStringLiteral("second");
    }
    return QString();
}

// A row as "kind|group|tab|label|position|first|second".
QStringList lines_of(const std::vector<DiffRow>& rows) {
    QStringList lines;
    for (const DiffRow& row : rows) {
        lines << QStringList{kind_text(row.kind),
                             row.group,
                             row.tab,
                             row.label,
                             QString::number(row.position),
                             value_text(row.first),
                             value_text(row.second)}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

// Only the first group with that name is removed, and the loop stops right after the removal. A
// name no group has leaves the data as it was.
void remove_group(ModuleData& data, const QString& name) {
    for (const auto& group : data.get_groups()) {
        if (group->name == name) {
            data.remove_group(*group);
            return;
        }
    }
}

// A register of bit fields, as a bit-field widget holds it: its list names the bits, its value is the
// register's number.
void add_register(ModuleData& data, const QString& value) {
    // The new item goes into the first group, with a read command and a write template whose
    // {data} takes the register's value. The two map entries name its bits, so a value such as 6
    // or 5 stands for a set of those bits.
    ConfigItem& item =
        data.get_groups().front()->add_config_item(command("+REL?\r"), command("+REL={data}\r"));
    WidgetItem& widget = add_widget(item, "Relays", {value});
    widget.widget = QString::fromLatin1(WIDGET_TYPE_DECBITS);
    widget.map = QStringList{QStringLiteral("Relay 1"), QStringLiteral("Relay 2")};
}

// Changes the second configuration as the row names.
void change(ModuleData& data, const QString& how) {
    // Each text matches a row name in the data functions. An empty text, as in the "equal" row,
    // matches no branch and leaves the second configuration equal to the first.
    if (how == QLatin1String("edit")) {
        // Power goes from 500 to 600 and Points position 1 from 20 to 21, which gives the two
        // "changed" rows, in model order.
        apply(data, {"radio/Power=600", "radio/Points[1]=21"});
    } else if (how == QLatin1String("no value")) {
        (*find_widget(data, "radio", "Level")->value_current)[0].reset();
    } else if (how == QLatin1String("more positions")) {
        find_widget(data, "radio", "Points")->value_current->push_back(QStringLiteral("50"));
        find_widget(data, "radio", "Points")->value_current->push_back(std::nullopt);
    } else if (how == QLatin1String("fewer positions")) {
        // This drops Names' last position, 2 with "c", so only the first configuration still holds
        // it.
        find_widget(data, "lists", "Names")->value_current->pop_back();
    } else if (how == QLatin1String("no group")) {
        // Only the first configuration then holds the home group's Hours (48).
        remove_group(data, QStringLiteral("home"));
    } else if (how == QLatin1String("no widget")) {
        // Widgets are matched by group and label, so the renamed widget counts as another element.
        // Level is reported as first-only and "Level 2" as second-only, each with the value 3.
        find_widget(data, "radio", "Level")->label = QStringLiteral("Level 2");
    } else if (how == QLatin1String("value not offered")) {
        (*find_widget(data, "radio", "Mode")->value_current)[0] = QStringLiteral("Maybe");
    } else if (how == QLatin1String("read-only")) {
        (*find_widget(data, "radio", "Serial")->value_current)[0] = QStringLiteral("99999999");
    } else if (how == QLatin1String("same label twice")) {
        // Both configurations get a second widget "Power"; only the second one's value differs.
        ConfigItem& item = *data.get_groups().front()->config_items.front();
        // The expected row reports this widget as second-only at position 0 and does not compare
        // it with the existing Power's 500. Two widgets of one label are therefore kept apart, not
        // merged.
        add_widget(item, "Power", {"7"});
    } else if (how == QLatin1String("bit field")) {
        add_register(data, QStringLiteral("6"));
    }
}

} // namespace

class TestConfigDiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void take_values_data();
    void take_values();
};

void TestConfigDiff::rows_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    // Identical models give no rows at all.
    QTest::newRow("equal") << "" << QStringList();
    QTest::newRow("changed values in model order")
        << "edit" << QStringList{"changed|radio|Radio|Power|0|500|600", "changed|radio|Radio|Points|1|20|21"};
    QTest::newRow("a value against none")
        << "no value" << QStringList{"changed|radio|Radio|Level|0|3|<none>"};
    QTest::newRow("positions beyond the first's")
        << "more positions"
        << QStringList{"second|radio|Radio|Points|4|<none>|50", "second|radio|Radio|Points|5|<none>|<none>"};
    QTest::newRow("a position the second lacks")
        << "fewer positions" << QStringList{"first|lists|Lists|Names|2|c|<none>"};
    QTest::newRow("a group the second lacks")
        << "no group" << QStringList{"first|home|Home|Hours|0|48|<none>"};
    QTest::newRow("a widget of another label")
        << "no widget"
        << QStringList{"first|radio|Radio|Level|0|3|<none>", "second|radio|Radio|Level 2|0|<none>|3"};
    QTest::newRow("a label a group holds twice")
        << "same label twice" << QStringList{"second|radio|Radio|Power|0|<none>|7"};
}

void TestConfigDiff::rows() {
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    // Two separate models are built, so a change to the second never reaches the first.
    const auto first = safety_model();
    const auto second = safety_model();
    change(*second, how);
    QCOMPARE(lines_of(diff_configurations(*first, *second)), expected);
    // The other way round: the same elements, the sides exchanged, the second's extras after the rest.
    QStringList reversed;
    // Only label and position are compared here, because exchanging the sides turns "first" rows
    // into "second" rows and swaps the values. Both lists are sorted next, since the second's
    // extras come after the rest and the order differs between the two directions.
    for (const DiffRow& row : diff_configurations(*second, *first)) {
        reversed << row.label + QLatin1Char('/') + QString::number(row.position);
    }
    QStringList elements;
    for (const DiffRow& row : diff_configurations(*first, *second)) {
        elements << row.label + QLatin1Char('/') + QString::number(row.position);
    }
    std::sort(reversed.begin(), reversed.end());
    std::sort(elements.begin(), elements.end());
    QCOMPARE(reversed, elements);
}

// An empty "taken" list means the diff has rows but none may be copied over. In that case a write
// of changes sends nothing.
void TestConfigDiff::take_values_data() {
    QTest::addColumn<QString>("how");
    // The rows taken (label/position), and what a write of changes then sends, as "label|position|command".
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("changed values") << "edit" << QStringList{"Power/0", "Points/1"}
                                    << QStringList{"Power|0|+PWR=600\r", "Points|1|+CAL=2,21\r"};
    // "Maybe" is not among Mode's offered values, so the value is refused.
    QTest::newRow("a value the list does not offer") << "value not offered" << QStringList() << QStringList();
    QTest::newRow("a read-only widget") << "read-only" << QStringList() << QStringList();
    QTest::newRow("no value to take") << "no value" << QStringList() << QStringList();
    QTest::newRow("positions the first lacks") << "more positions" << QStringList() << QStringList();
    QTest::newRow("a bit field's register")
        << "bit field" << QStringList{"Relays/0"} << QStringList{"Relays|0|+REL=6\r"};
}

void TestConfigDiff::take_values() {
    QFETCH(QString, how);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, sent);
    const auto shown = safety_model();
    const auto file = safety_model();
    // Both models need the register for its row to be "changed" and not one-sided. The shown one
    // gets 5 and the file gets 6.
    if (how == QLatin1String("bit field")) {
        add_register(*shown, QStringLiteral("5"));
    }
    change(*file, how);
    // "shown" is the configuration in memory and "file" the other one, so the second values are
    // the ones taken.
    const std::vector<DiffRow> rows = diff_configurations(*shown, *file);
    // Every case must have something to offer. Otherwise an empty "taken" list would prove
    // nothing.
    QVERIFY(!rows.empty());
    QStringList took;
    // The rows returned are the ones applied to the shown configuration, in the diff's order.
    for (const DiffRow& row : take_second_values(*shown, rows)) {
        took << row.label + QLatin1Char('/') + QString::number(row.position);
    }
    QCOMPARE(took, taken);
    // What was taken no longer differs; the rest still does.
    QCOMPARE(diff_configurations(*shown, *file).size(), rows.size() - std::size_t(taken.size()));
    // Taken values are edits: a write of changes sends exactly them.
    QStringList review;
    // The default options review only pending edits, and each row must be marked changed. For
    // "edit", Points position 1 is sent as "+CAL=2,21", with the command's index one above the
    // position.
    for (const ReviewRow& row : review_write(*shown, WriteReviewOptions{})) {
        QVERIFY(row.changed);
        review << row.label + QLatin1Char('|') + QString::number(row.position) + QLatin1Char('|') + row.command;
    }
    QCOMPARE(review, sent);
}

QTEST_GUILESS_MAIN(TestConfigDiff)
#include "tst_config_diff.moc"
