// The review of a write on a configuration in memory: which elements a write would send, with the value
// read and the value to write, in which order, by which command; what the link kind, the at-home flag, a
// write of everything and the calibration filter leave out; "-" where the values did not come from a read.
#include "safety_model.h"

#include "safety/write_review.h"

#include <QtTest>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// A row as "tab|label|position|read|value|command|*" (the star for a changed element).
QStringList lines_of(const std::vector<ReviewRow>& rows) {
    // The read column comes from review_read_text, which shows "-" when the values did not come
    // from a device. The value column comes from review_value_text.
    QStringList lines;
    for (const ReviewRow& row : rows) {
        lines << QStringList{row.tab,
                             row.label,
                             QString::number(row.position),
                             review_read_text(row),
                             review_value_text(row.value),
                             row.command,
                             row.changed ? QStringLiteral("*") : QString()}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

} // namespace

class TestWriteReview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
};

// The boolean columns go straight into WriteReviewOptions, and "link" is turned into a LinkKind in
// rows().
void TestWriteReview::rows_data() {
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("write_all");
    QTest::addColumn<QString>("link"); // serial, tcpip or none
    QTest::addColumn<bool>("at_home");
    QTest::addColumn<bool>("from_device");
    QTest::addColumn<bool>("calibration");
    QTest::addColumn<QStringList>("expected");

    // Without edits and without write_all, a review lists nothing.
    QTest::newRow("nothing changed") << QStringList() << false << "serial" << false << true << false
                                     << QStringList();
    QTest::newRow("one edit") << QStringList{"radio/Power=600"} << false << "serial" << false << true << false
                              << QStringList{"Radio|Power|0|500|600|+PWR=600\r|*"};
    // The command's index is the position plus one, so position 2 is sent as "+CAL=3,33".
    QTest::newRow("one position of an indexed item")
        << QStringList{"radio/Points[2]=33"} << false << "serial" << false << true << false
        << QStringList{"Radio|Points|2|30|33|+CAL=3,33\r|*"};
    // One command carries both widgets' values, so the untouched Mode is listed too. It uses the
    // same command and comes after the edited Level, without the star.
    QTest::newRow("two widgets of one item, one edited")
        << QStringList{"radio/Level=5"} << false << "serial" << false << true << false
        << QStringList{"Radio|Level|0|3|5|+MODE=0,5\r|*", "Radio|Mode|0|Off|Off|+MODE=0,5\r|"};
    // The shown "On" is written as 1, and "Off" appears as 0 in the other rows.
    QTest::newRow("mapped value") << QStringList{"radio/Mode=On"} << false << "serial" << false << true
                                  << false
                                  << QStringList{"Radio|Mode|0|Off|On|+MODE=1,3\r|*",
                                                 "Radio|Level|0|3|3|+MODE=1,3\r|"};
    // The whole list goes out in one command. The edited position comes first, then the others in
    // position order, each with the same command.
    QTest::newRow("inlined item written whole")
        << QStringList{"lists/Names[1]=x"} << false << "serial" << false << true << false
        << QStringList{"Lists|Names|1|b|x|+NAMES=a,x,c\r|*", "Lists|Names|0|a|a|+NAMES=a,x,c\r|",
                       "Lists|Names|2|c|c|+NAMES=a,x,c\r|"};
    // Every changed row, in model order (Radio before Lists), comes before every unchanged
    // companion that shares a command with it.
    QTest::newRow("changed ones first across groups")
        << QStringList{"lists/Names[0]=z", "radio/Level=4"} << false << "serial" << false << true << false
        << QStringList{"Radio|Level|0|3|4|+MODE=0,4\r|*", "Lists|Names|0|a|z|+NAMES=z,b,c\r|*",
                       "Radio|Mode|0|Off|Off|+MODE=0,4\r|", "Lists|Names|1|b|b|+NAMES=z,b,c\r|",
                       "Lists|Names|2|c|c|+NAMES=z,b,c\r|"};
    // On a serial link the net group is left out entirely, even with an edit pending.
    QTest::newRow("group the serial link leaves out") << QStringList{"net/Address=10.0.0.2"} << false
                                                      << "serial" << false << true << false << QStringList();
    // The tab column shows "net", the group's own name, where other groups show a capitalised
    // label.
    QTest::newRow("group without a label on TCP/IP")
        << QStringList{"net/Address=10.0.0.2"} << false << "tcpip" << false << true << false
        << QStringList{"net|Address|0|10.0.0.1|10.0.0.2|+IP=10.0.0.2\r|*"};
    // With no link kind set, no group or command is left out for the link.
    QTest::newRow("without a link every group")
        << QStringList{"net/Address=10.0.0.2"} << false << "none" << false << true << false
        << QStringList{"net|Address|0|10.0.0.1|10.0.0.2|+IP=10.0.0.2\r|*"};
    QTest::newRow("command the TCP/IP link leaves out")
        << QStringList{"radio/Trim=2"} << false << "tcpip" << false << true << false << QStringList();
    QTest::newRow("the same command on a serial link")
        << QStringList{"radio/Trim=2"} << false << "serial" << false << true << false
        << QStringList{"Radio|Trim|0|0|2|+TRIM=2\r|*"};
    // The home group is only reviewed when at_home is set.
    QTest::newRow("group shown at home only, away")
        << QStringList{"home/Hours=50"} << false << "serial" << false << true << false << QStringList();
    QTest::newRow("group shown at home only, at home")
        << QStringList{"home/Hours=50"} << false << "serial" << true << true << false
        << QStringList{"Home|Hours|0|48|50|+HRS=50\r|*"};
    // Values not read from a device show "-" in the read column, but the edit is still listed and
    // marked changed.
    QTest::newRow("restored from a file")
        << QStringList{"radio/Power=600"} << false << "serial" << false << false << false
        << QStringList{"Radio|Power|0|-|600|+PWR=600\r|*"};
    // With the calibration filter, the edited Date is not listed. The unedited Offset is listed,
    // without the star.
    QTest::newRow("calibration filter writes its items whole")
        << QStringList{"calibration/Date=2026-02-02"} << false << "serial" << false << true << true
        << QStringList{"Calibration|Offset|0|-5|-5|+OFS=-5\r|"};
    // Everything but what the link and the at-home rule leave out (write all never writes home groups).
    QTest::newRow("write all, at home")
        << QStringList{"radio/Points[3]=44"} << true << "serial" << true << true << false
        << QStringList{"Radio|Points|3|40|44|+CAL=4,44\r|*",
                       "Radio|Power|0|500|500|+PWR=500\r|",
                       "Radio|Points|0|10|10|+CAL=1,10\r|",
                       "Radio|Points|1|20|20|+CAL=2,20\r|",
                       "Radio|Points|2|30|30|+CAL=3,30\r|",
                       "Radio|Mode|0|Off|Off|+MODE=0,3\r|",
                       "Radio|Level|0|3|3|+MODE=0,3\r|",
                       "Radio|Trim|0|0|0|+TRIM=0\r|",
                       "Lists|Names|0|a|a|+NAMES=a,b,c\r|",
                       "Lists|Names|1|b|b|+NAMES=a,b,c\r|",
                       "Lists|Names|2|c|c|+NAMES=a,b,c\r|",
                       "Calibration|Offset|0|-5|-5|+OFS=-5\r|",
                       "Calibration|Date|0|2026-01-01|2026-01-01|+DATE=2026-01-01\r|"};
}

void TestWriteReview::rows() {
    QFETCH(QStringList, edits);
    QFETCH(bool, write_all);
    QFETCH(QString, link);
    QFETCH(bool, at_home);
    QFETCH(bool, from_device);
    QFETCH(bool, calibration);
    QFETCH(QStringList, expected);
    const auto data = safety_model();
    // The edits become pending values, with current differing from original.
    apply(*data, edits);
    WriteReviewOptions options;
    options.write_all = write_all;
    // "none" matches neither branch and leaves the link at its default, which the "without a link"
    // row shows to be no link filter.
    if (link == QLatin1String("serial")) {
        options.link = LinkKind::Serial;
    } else if (link == QLatin1String("tcpip")) {
        options.link = LinkKind::TcpIp;
    }
    options.at_home = at_home;
    options.values_from_device = from_device;
    // The filter names a group marker and an item marker.
    if (calibration) {
        options.filter =
            OperationFilter{QStringLiteral("ISCALIBRATIONGROUP"), QStringLiteral("ISCALIBRATIONITEM")};
    }
    const QStringList first = lines_of(review_write(*data, options));
    QCOMPARE(first, expected);
    // A review changes nothing: a second one lists the same, and the edits are still pending.
    QCOMPARE(lines_of(review_write(*data, options)), expected);
    if (!edits.isEmpty()) {
        // For "radio/Points[2]=33", where is "radio/Points[2]", the group is "radio" and the label
        // is "Points" with the index cut off.
        const QString where = edits.front().section(QLatin1Char('='), 0, 0);
        WidgetItem* widget = find_widget(*data, where.section(QLatin1Char('/'), 0, 0),
                                         where.section(QLatin1Char('/'), 1).section(QLatin1Char('['), 0, 0));
        QVERIFY(widget != nullptr);
        // The edit is still pending after two reviews: the current values still differ from the
        // original ones.
        QVERIFY(*widget->value_current != *widget->value_original);
    }
}

QTEST_GUILESS_MAIN(TestWriteReview)
#include "tst_write_review.moc"
