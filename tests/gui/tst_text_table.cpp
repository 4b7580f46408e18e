// The plain-text table and the failure report built on it: layout, tricky cells, rows from a command's
// result.
#include "app/errors.h"
#include "app/text_table.h"
#include "app/interaction.h"

#include <QtTest>

using namespace mirelo;

// Tests TextTable, which lays strings out as aligned plain-text columns, and FailureReport, which
// renders failed command rows through such a table. Layout rows feed headers, an alignment choice
// and cell rows, then compare render() with the exact expected text. Report tests compare text(),
// informative_text() and detailed_text(). add_failed_elements is tested with QString lists and
// with QByteArray lists; it turns parallel passed, response and command lists into FailureRow
// entries. The metatype declarations let QTest data columns hold QVector<QStringList> and
// QVector<FailureRow>.
Q_DECLARE_METATYPE(QVector<QStringList>)
Q_DECLARE_METATYPE(QVector<FailureRow>)

class TestTextTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void row_with_too_many_cells_is_refused();
    void alignment_of_a_missing_column_is_refused();
    void report_texts();
    void report_table_data();
    void report_table();
    void failed_elements_data();
    void failed_elements();
    void failed_elements_of_byte_answers();
};

// Each column is as wide as its widest header or cell, and columns are separated by two spaces.
// The dash row matches each column's width. The last column is not padded, so lines have no
// trailing spaces.
void TestTextTable::layout_data() {
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<bool>("second_right");
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header only") << QStringList{"A", "Bee"} << false << QVector<QStringList>{}
                                 << QString("A  Bee\n-  ---");
    // Column C is 5 wide because of "three", yet "z" ends its line with no padding after it.
    QTest::newRow("cells wider than headers")
        << QStringList{"A", "B", "C"} << false
        << QVector<QStringList>{{"one", "two", "three"}, {"x", "y", "z"}}
        << QString("A    B    C\n"
                   "---  ---  -----\n"
                   "one  two  three\n"
                   "x    y    z");
    QTest::newRow("headers wider than cells")
        << QStringList{"Command", "Index"} << false << QVector<QStringList>{{"a", "1"}}
        << QString("Command  Index\n"
                   "-------  -----\n"
                   "a        1");
    // A right-aligned column pads on the left: "7" in the 5-wide Index column gets four spaces.
    QTest::newRow("right-aligned numbers") << QStringList{"Name", "Index", "Value"} << true
                                           << QVector<QStringList>{{"a", "7", "x"}, {"b", "12345", "y"}}
                                           << QString("Name  Index  Value\n"
                                                      "----  -----  -----\n"
                                                      "a         7  x\n"
                                                      "b     12345  y");
    // An empty leading cell still takes its full width in spaces. An empty last cell leaves
    // nothing after "mid".
    QTest::newRow("empty cells keep their column")
        << QStringList{"A", "B", "C"} << false << QVector<QStringList>{{"", "mid", ""}, {"left", "", "end"}}
        << QString("A     B    C\n"
                   "----  ---  ---\n"
                   "      mid\n"
                   "left       end");
    // Cells missing from a short row are treated as empty.
    QTest::newRow("short row filled with empty cells")
        << QStringList{"A", "B"} << false << QVector<QStringList>{{"only"}}
        << QString("A     B\n"
                   "----  -\n"
                   "only");
    // Each of \n, \r\n and \r becomes one space, so "c\r\nd" becomes "c d" and the column is 3
    // wide.
    QTest::newRow("line breaks shown as spaces")
        << QStringList{"A", "B"} << false << QVector<QStringList>{{"a\nb", "c\r\nd"}, {"e\rf", "g"}}
        << QString("A    B\n"
                   "---  ---\n"
                   "a b  c d\n"
                   "e f  g");
    // Cells are never cut. The 300-wide column puts 301 spaces after the header "A": 299 of
    // padding plus the two-space gap.
    const QString wide(300, QChar('w'));
    QTest::newRow("very long cell is not cut")
        << QStringList{"A", "B"} << false << QVector<QStringList>{{wide, "b"}, {"a", "b"}}
        << QString("A" + QString(301, ' ') + "B\n" + QString(300, '-') + "  -\n" + wide + "  b\n" + "a" +
                   QString(301, ' ') + "b");
}

void TestTextTable::layout() {
    QFETCH(QStringList, headers);
    QFETCH(bool, second_right);
    QFETCH(QVector<QStringList>, rows);
    QFETCH(QString, expected);

    TextTable table(headers);
    if (second_right) {
        // Alignment is set before any rows are added.
        table.set_alignment(1, TextTable::Alignment::Right);
    }
    for (const QStringList& row : rows) {
        table.add_row(row);
    }
    QCOMPARE(table.row_count(), rows.size());
    QCOMPARE(table.render(), expected);
}

void TestTextTable::row_with_too_many_cells_is_refused() {
    TextTable table({"A", "B"});
    // The refused row is not stored either, so the count stays 0.
    QVERIFY_EXCEPTION_THROWN(table.add_row({"1", "2", "3"}), ValueError);
    QCOMPARE(table.row_count(), 0);
}

void TestTextTable::alignment_of_a_missing_column_is_refused() {
    TextTable table({"A", "B"});
    // Only indices from 0 to column count minus 1 are accepted; past-the-end and negative indices
    // both throw.
    QVERIFY_EXCEPTION_THROWN(table.set_alignment(2, TextTable::Alignment::Right), ValueError);
    QVERIFY_EXCEPTION_THROWN(table.set_alignment(-1, TextTable::Alignment::Right), ValueError);
}

void TestTextTable::report_texts() {
    FailureReport report;
    // A fresh report's operation defaults to "access".
    QCOMPARE(report.operation, QString("access"));
    report.operation = "write";
    report.group_name = "Paging";
    // The text ends with 80 spaces after the tab name.
    QCOMPARE(report.text(), QString("Failed to write all items in tab Paging") + QString(80, ' '));
    QCOMPARE(report.informative_text(), QString("Please correct invalid configuration"));
}

// Index is right-aligned and bare. Commands and responses are quoted with escapes, so the column
// widths include the quotes and escapes.
void TestTextTable::report_table_data() {
    QTest::addColumn<QVector<FailureRow>>("rows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no rows") << QVector<FailureRow>{}
                             << QString("Command  Index  Response\n"
                                        "-------  -----  --------");
    QTest::newRow("plain texts quoted, index bare")
        << QVector<FailureRow>{{"AT+FREQ?", 0, "ERR"}, {"AT+FREQ?", 12, "OK"}}
        << QString("Command     Index  Response\n"
                   "----------  -----  --------\n"
                   "'AT+FREQ?'      0  'ERR'\n"
                   "'AT+FREQ?'     12  'OK'");
    // A text that contains ' but no " is wrapped in double quotes. Otherwise single quotes are
    // used, and double quotes inside are left as they are. A backslash doubles, \r, \t and \n
    // become escapes, and an empty answer shows as ''.
    QTest::newRow("quotes, escapes and empty answers")
        << QVector<FailureRow>{{"SET it's\r", 1, ""}, {"a\\b\t", 3, "say \"x\"\n"}}
        << QString("Command       Index  Response\n"
                   "------------  -----  -----------\n"
                   "\"SET it's\\r\"      1  ''\n"
                   "'a\\\\b\\t'          3  'say \"x\"\\n'");
    // The explicit lengths keep the NUL character. Control characters appear as \x followed by two
    // hex digits.
    QTest::newRow("control characters escaped")
        << QVector<FailureRow>{{QString::fromLatin1("\x02X\x03", 3), 0, QString::fromLatin1("\x00", 1)}}
        << QString("Command      Index  Response\n"
                   "-----------  -----  --------\n"
                   "'\\x02X\\x03'      0  '\\x00'");
    // A read-back check adds the value written and the value read back; rows without them leave the two
    // columns empty, an absent value reads None.
    FailureRow verified{"+NAME=Hilltop\r", 0, "+NAME=Valley\r"};
    // compared adds the Written and Read back columns. A compared row with no read_back shows
    // None. A row that was not compared ends after Response.
    verified.compared = true;
    verified.written = QString("Hilltop");
    verified.read_back = QString("Valley");
    FailureRow nothing_back{"+PWR=600\r", 2, ""};
    nothing_back.compared = true;
    nothing_back.written = QString("600");
    QTest::newRow("read-back values")
        << QVector<FailureRow>{verified, nothing_back, {"+DEV=4000\r", 1, "ERROR:2\r"}}
        << QString("Command            Index  Response          Written    Read back\n"
                   "-----------------  -----  ----------------  ---------  ---------\n"
                   "'+NAME=Hilltop\\r'      0  '+NAME=Valley\\r'  'Hilltop'  'Valley'\n"
                   "'+PWR=600\\r'           2  ''                '600'      None\n"
                   "'+DEV=4000\\r'          1  'ERROR:2\\r'");
}

void TestTextTable::report_table() {
    QFETCH(QVector<FailureRow>, rows);
    QFETCH(QString, expected);
    FailureReport report;
    // The rows are assigned directly, with no add_failed_elements step.
    report.rows = rows;
    QCOMPARE(report.detailed_text(), expected);
}

// One row is added for each false in passed, carrying that index's command and response. A
// response list that is too short gives "" for the missing entries.
void TestTextTable::failed_elements_data() {
    QTest::addColumn<QVector<bool>>("passed");
    QTest::addColumn<QStringList>("responses");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QVector<FailureRow>>("expected");

    QTest::newRow("indices 1 and 3 of four failed")
        << QVector<bool>{true, false, true, false} << QStringList{"r0", "r1", "r2", "r3"}
        << QStringList{"c0", "c1", "c2", "c3"} << QVector<FailureRow>{{"c1", 1, "r1"}, {"c3", 3, "r3"}};
    QTest::newRow("all passed") << QVector<bool>{true, true} << QStringList{"a", "b"} << QStringList{"x", "y"}
                                << QVector<FailureRow>{};
    QTest::newRow("no elements") << QVector<bool>{} << QStringList{} << QStringList{}
                                 << QVector<FailureRow>{};
    QTest::newRow("shorter answer list counts as empty")
        << QVector<bool>{false, false} << QStringList{"only"} << QStringList{"c0", "c1"}
        << QVector<FailureRow>{{"c0", 0, "only"}, {"c1", 1, ""}};
}

void TestTextTable::failed_elements() {
    QFETCH(QVector<bool>, passed);
    QFETCH(QStringList, responses);
    QFETCH(QStringList, commands);
    QFETCH(QVector<FailureRow>, expected);

    FailureReport report;
    // A row already present must survive, so new failures are appended and do not replace it.
    report.rows.push_back({"earlier", 9, "kept"});
    report.add_failed_elements(passed, responses, commands);
    QCOMPARE(report.rows.size(), expected.size() + 1);
    QCOMPARE(report.rows.front(), (FailureRow{"earlier", 9, "kept"}));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(report.rows[i + 1], expected[i]);
    }
}

void TestTextTable::failed_elements_of_byte_answers() {
    FailureReport report;
    const QList<bool> passed{false};
    // The lone byte 0xe9 becomes the character U+00E9. The \r stays raw in the stored response and
    // is escaped only when rendered.
    const QList<QByteArray> responses{QByteArray("\xe9\r", 2)};
    const QList<QByteArray> commands{QByteArray("AT")};
    report.add_failed_elements(passed, responses, commands);
    QCOMPARE(report.rows.size(), 1);
    QCOMPARE(report.rows[0].response, QString(QChar(0xe9)) + "\r");
    QVERIFY2(report.detailed_text().endsWith(QString("'AT'         0  '") + QChar(0xe9) + "\\r'"),
             qPrintable(report.detailed_text()));
}

QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_text_table.moc"
