/*
 * Reads a fleet list as CSV and turns it into checked rows. read_csv decodes UTF-8, drops a byte
 * order mark and splits the text into records with CsvReader. read_fleet_list takes the first
 * record as a header of known, unique column names. It maps each later record's cells by name
 * through RowCells and builds each row's link with link_of. check_fleet_rows, which discovered
 * rows also pass through, checks device names, refuses two rows on one link, and resolves or
 * clears each row's file and edits depending on whether the action needs them. Every fault throws
 * FleetListError with its row, column and reason.
 */
#include "fleet_list.h"

#include "app/text_format.h"
#include "ipconnect/ip_address.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>

namespace mirelo::cli::fleet {

namespace {

// The only names the header may hold, in any order and each at most once. Name, and one of serial
// or ethernet, are required.
const QStringList KNOWN_COLUMNS = {COLUMN_NAME, COLUMN_SERIAL, COLUMN_BAUD, COLUMN_ETHERNET,
                                   COLUMN_MODE, COLUMN_LOCAL,  COLUMN_FILE, COLUMN_SET};

// row is the line on which the record starts; column is a header name or "column N".
[[noreturn]] void fault(int row, const QString& column, const QString& reason) {
    throw FleetListError{row, column, reason};
}

QString column_text(const char* column) {
    return QString::fromLatin1(column);
}

// Reads one CSV text character by character: a small state machine, since a quoted field may hold the
// separator, line breaks and doubled quotes.
class CsvReader {
public:
    explicit CsvReader(const QString& text) : text_(text) {}

    // Each read_record consumes one record together with its line break. records_ is moved out, so
    // this is meant to be called once.
    std::vector<CsvRecord> records() {
        while (at_ < text_.size()) {
            read_record();
        }
        return std::move(records_);
    }

private:
    void read_record() {
        CsvRecord record;
        record.line = line_;
        bool any_text = false;
        while (true) {
            const Field field = read_field(record);
            any_text = any_text || field.quoted || !field.text.isEmpty();
            record.fields << field.text;
            // The text may end without a line break. A trailing comma at the end, as in "a,",
            // still adds an empty last field.
            if (at_ >= text_.size()) {
                break;
            }
            const QChar c = text_.at(at_++);
            if (c == QLatin1Char(',')) {
                continue;
            }
            // A line break ends the record ("\r\n" counts as one).
            if (c == QLatin1Char('\r') && at_ < text_.size() && text_.at(at_) == QLatin1Char('\n')) {
                ++at_;
            }
            // A lone '\n' or a lone '\r' counts as one line.
            ++line_;
            break;
        }
        if (any_text) {
            records_.push_back(std::move(record));
        }
    }

    struct Field {
        QString text;
        bool quoted = false;
    };

    static bool ends_field(QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }

    // Leading spaces and tabs are skipped. A field that opens with a quote is read quoted and
    // keeps its inner blanks. Any other field runs to the next comma or line break and is trimmed,
    // so `  x y ,` gives "x y". A quote partway through an unquoted field is a fault.
    Field read_field(const CsvRecord& record) {
        skip_blanks();
        if (at_ < text_.size() && text_.at(at_) == QLatin1Char('"')) {
            return Field{read_quoted(record), true};
        }
        const int start = at_;
        while (at_ < text_.size() && !ends_field(text_.at(at_))) {
            if (text_.at(at_) == QLatin1Char('"')) {
                fault(record.line, column_number(record), QStringLiteral("a quote inside an unquoted cell"));
            }
            ++at_;
        }
        return Field{text_.mid(start, at_ - start).trimmed(), false};
    }

    // A doubled quote stands for one quote, so `"say ""hi"""` gives say "hi". Line breaks inside
    // are kept and counted. If the text ends before a closing quote, the fault names the record's
    // first line. After the closing quote only blanks may come before the next separator.
    QString read_quoted(const CsvRecord& record) {
        const int start_line = line_;
        ++at_; // the opening quote
        QString value;
        while (true) {
            if (at_ >= text_.size()) {
                line_ = start_line;
                fault(record.line, column_number(record), QStringLiteral("a quote that is never closed"));
            }
            const QChar c = text_.at(at_++);
            if (c == QLatin1Char('"')) {
                if (at_ < text_.size() && text_.at(at_) == QLatin1Char('"')) {
                    value += c;
                    ++at_;
                    continue;
                }
                break;
            }
            if (c == QLatin1Char('\n')) {
                ++line_;
            }
            value += c;
        }
        skip_blanks();
        if (at_ < text_.size() && !ends_field(text_.at(at_))) {
            fault(record.line, column_number(record), QStringLiteral("text after the closing quote"));
        }
        return value;
    }

    void skip_blanks() {
        while (at_ < text_.size() &&
               (text_.at(at_) == QLatin1Char(' ') || text_.at(at_) == QLatin1Char('\t'))) {
            ++at_;
        }
    }

    // The field being read, for a fault found before the header's names are known.
    QString column_number(const CsvRecord& record) const {
        // The cell being read is the one after the fields already taken, so the third cell reads
        // as "column 3".
        return QStringLiteral("column %1").arg(record.fields.size() + 1);
    }

    // A reference: the string given to the constructor must outlive the reader. read_csv passes a
    // local that lives through records().
    const QString& text_;
    int at_ = 0;
    int line_ = 1;
    std::vector<CsvRecord> records_;
};

bool is_baud_setting(const QString& text) {
    // The rate, then data bits, parity and stop bits as the setup dialog writes them, each optional.
    static const QRegularExpression form(QStringLiteral("^[1-9][0-9]{0,6}(,[78](,[NEO](,[12])?)?)?$"));
    return form.match(text).hasMatch();
}

// Text before the first non-blank character dropped: a "; " between edits is not part of the next one.
QString without_leading_blanks(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    return text.mid(i);
}

// Splits on EDIT_SEPARATOR and strips blanks from the front of each piece only, so trailing blanks
// stay part of the edit. Blank pieces are dropped, so a cell that ends in the separator adds no
// empty edit.
QStringList split_edits(const QString& cell) {
    QStringList edits;
    for (const QString& piece : cell.split(QLatin1Char(EDIT_SEPARATOR))) {
        const QString edit = without_leading_blanks(piece);
        if (!edit.trimmed().isEmpty()) {
            edits << edit;
        }
    }
    return edits;
}

// The cells of one record by column name; cells the header has no name for are refused.
class RowCells {
public:
    // A record with more cells than the header is a fault at the first extra column. Shorter
    // records are allowed. Empty cells, quoted or not, are not stored, so value() sees them as
    // absent.
    RowCells(const QStringList& header, const CsvRecord& record) : row_(record.line) {
        if (record.fields.size() > header.size()) {
            fault(row_, QStringLiteral("column %1").arg(header.size() + 1),
                  format(QStringLiteral("the row has {} cells, the header {}"), int(record.fields.size()),
                         int(header.size())));
        }
        for (int i = 0; i < record.fields.size(); ++i) {
            if (!record.fields.at(i).isEmpty()) {
                cells_[header.at(i)] = record.fields.at(i);
            }
        }
    }

    // None when the header lacks the column, the record is too short for it, or its cell is empty.
    std::optional<QString> value(const char* column) const {
        const auto it = cells_.find(column_text(column));
        return it == cells_.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    int row() const { return row_; }

private:
    int row_;
    std::map<QString, QString> cells_;
};

// A row needs exactly one of serial or ethernet. Serial rows may not fill mode or local, and
// ethernet rows may not fill baud. The ethernet address must parse as HOST:PORT with a port other
// than 0. The local address only has to parse. An empty mode cell leaves link.mode unset.
FleetLink link_of(const RowCells& cells) {
    const int row = cells.row();
    const std::optional<QString> port = cells.value(COLUMN_SERIAL);
    const std::optional<QString> host = cells.value(COLUMN_ETHERNET);
    if (port && host) {
        fault(row, column_text(COLUMN_ETHERNET),
              QStringLiteral("a row has a serial port or an ethernet address, not both"));
    }
    if (!port && !host) {
        fault(row, column_text(COLUMN_SERIAL),
              QStringLiteral("a row needs a serial port or an ethernet address"));
    }
    FleetLink link;
    link.serial = bool(port);
    const auto only_for = [&cells, row](const char* column, const char* kind) {
        if (cells.value(column)) {
            fault(row, column_text(column),
                  format(QStringLiteral("{} applies to {} links only"), column_text(column),
                         QString::fromLatin1(kind)));
        }
    };
    if (link.serial) {
        only_for(COLUMN_MODE, "ethernet");
        only_for(COLUMN_LOCAL, "ethernet");
        link.port = *port;
        link.baud = cells.value(COLUMN_BAUD);
        if (link.baud && !is_baud_setting(*link.baud)) {
            fault(row, column_text(COLUMN_BAUD),
                  format(QStringLiteral("expected a baud setting such as 9600,8,N,1, not {}"),
                         quoted(*link.baud)));
        }
        return link;
    }
    only_for(COLUMN_BAUD, "serial");
    const std::optional<HostPort> address = parse_address_text(*host);
    if (!address || address->port == 0) {
        fault(row, column_text(COLUMN_ETHERNET),
              format(QStringLiteral("expected HOST:PORT, not {}"), quoted(*host)));
    }
    link.host = *host;
    if (const std::optional<QString> mode = cells.value(COLUMN_MODE)) {
        link.mode = member_from_value_text<DeviceIpMode>(*mode);
        if (!link.mode) {
            fault(row, column_text(COLUMN_MODE),
                  format(QStringLiteral(
                             "expected \"UDP Client\", \"TCP Client\", \"UDP Server\" or \"TCP Server\", "
                             "not {}"),
                         quoted(*mode)));
        }
    }
    link.local = cells.value(COLUMN_LOCAL);
    if (link.local && !parse_address_text(*link.local)) {
        fault(row, column_text(COLUMN_LOCAL),
              format(QStringLiteral("expected HOST:PORT, not {}"), quoted(*link.local)));
    }
    return link;
}

// Two rows that would open the same link at once.
QString link_key(const FleetLink& link) {
    // The host is lowercased and the mode is part of the key, so "PLC:502" and "plc:502" with the
    // same mode clash, while one host under two modes does not. Serial ports are compared exactly
    // as written.
    if (link.serial) {
        return QStringLiteral("serial\n") + link.port;
    }
    const QString mode = link.mode ? value_text(*link.mode) : QString();
    return QStringLiteral("ethernet\n") + link.host.toLower() + QLatin1Char('\n') + mode;
}

// A row's own file resolves against base_dir, must exist, and is stored as a clean absolute path.
// A row without one takes the default file, which is not checked for existence here. Default edits
// come before the row's own in the list. Every edit passes through edit_fault. A row left with
// neither a file nor edits is a fault.
void check_configuration(FleetRow& row, const FleetListRules& rules) {
    const int number = row.row;
    if (row.file) {
        const QString path = QDir(rules.base_dir).absoluteFilePath(*row.file);
        if (!QFileInfo(path).isFile()) {
            fault(number, column_text(COLUMN_FILE),
                  format(QStringLiteral("no such file {}"), quoted(*row.file)));
        }
        row.file = QDir::cleanPath(path);
    } else if (rules.default_file) {
        row.file = QDir::cleanPath(QDir(rules.base_dir).absoluteFilePath(*rules.default_file));
    }
    row.edits = rules.default_edits + row.edits;
    if (rules.edit_fault) {
        for (const QString& edit : row.edits) {
            if (const std::optional<QString> reason = rules.edit_fault(edit)) {
                fault(number, column_text(COLUMN_SET), *reason);
            }
        }
    }
    if (!row.file && row.edits.isEmpty()) {
        fault(number, column_text(COLUMN_FILE), QStringLiteral("a write needs a file or edits (set)"));
    }
}

// The device name must be one of the definitions. links keeps the first row for each link key, and
// a later row with the same key is refused, naming the earlier row when its number is positive.
// For actions other than write, the file and edits are cleared so no session sees them.
void check_row(FleetRow& row, const FleetListRules& rules, std::map<QString, int>& links) {
    if (!rules.device_names.contains(row.name)) {
        fault(row.row, column_text(COLUMN_NAME),
              format(QStringLiteral("{} is not a device name of the definitions; they are {}"),
                     quoted(row.name), quoted_list(rules.device_names)));
    }
    const QString key = link_key(row.link);
    const auto [it, added] = links.emplace(key, row.row);
    if (!added) {
        const char* column = row.link.serial ? COLUMN_SERIAL : COLUMN_ETHERNET;
        fault(row.row, column_text(column),
              it->second > 0 ? format(QStringLiteral("the same link as row {}"), it->second)
                             : QStringLiteral("the same link as another row"));
    }
    if (rules.needs_configuration) {
        check_configuration(row, rules);
    } else {
        row.file.reset();
        row.edits.clear();
    }
}

} // namespace

// The serial port for serial links; the address as written, port included, for ethernet links.
QString FleetLink::text() const {
    return serial ? port : host;
}

// A row of 0 or less gives the bare reason, and no column gives "row N: reason". Otherwise a
// header name gets "column " put in front, so row 3 with column x reads "row 3, column x: reason",
// while "column 4" is used as it is.
QString FleetListError::text() const {
    if (row <= 0) {
        return reason;
    }
    if (column.isEmpty()) {
        return format(QStringLiteral("row {}: {}"), row, reason);
    }
    return format(QStringLiteral("row {}, {}: {}"), row,
                  column.startsWith(QLatin1String("column ")) ? column : QStringLiteral("column ") + column,
                  reason);
}

std::vector<CsvRecord> read_csv(const QByteArray& data) {
    QString text = QString::fromUtf8(data);
    // The byte order mark is removed so that the first header name matches a known column.
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    return CsvReader(text).records();
}

std::vector<FleetRow> read_fleet_list(const QByteArray& data, const FleetListRules& rules) {
    const std::vector<CsvRecord> records = read_csv(data);
    if (records.empty()) {
        fault(1, QString(), QStringLiteral("the list is empty; its first row names the columns"));
    }
    const CsvRecord& header = records.front();
    QStringList names;
    for (int i = 0; i < header.fields.size(); ++i) {
        const QString name = header.fields.at(i);
        const QString place = QStringLiteral("column %1").arg(i + 1);
        if (!KNOWN_COLUMNS.contains(name)) {
            fault(header.line, place,
                  format(QStringLiteral("unknown column {}; the columns are {}"), quoted(name),
                         quoted_list(KNOWN_COLUMNS)));
        }
        if (names.contains(name)) {
            fault(header.line, place, format(QStringLiteral("column {} twice"), quoted(name)));
        }
        names << name;
    }
    if (!names.contains(column_text(COLUMN_NAME))) {
        fault(header.line, column_text(COLUMN_NAME), QStringLiteral("the header lacks this column"));
    }
    if (!names.contains(column_text(COLUMN_SERIAL)) && !names.contains(column_text(COLUMN_ETHERNET))) {
        fault(header.line, column_text(COLUMN_SERIAL),
              QStringLiteral("the header needs a column serial or ethernet"));
    }
    std::vector<FleetRow> rows;
    // Starts after the header. Blank records were already dropped by the reader.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const RowCells cells(names, records[i]);
        FleetRow row;
        row.row = records[i].line;
        const std::optional<QString> name = cells.value(COLUMN_NAME);
        if (!name) {
            fault(row.row, column_text(COLUMN_NAME), QStringLiteral("the device name is missing"));
        }
        row.name = *name;
        row.link = link_of(cells);
        row.file = cells.value(COLUMN_FILE);
        row.edits = split_edits(cells.value(COLUMN_SET).value_or(QString()));
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        // A header with no device rows under it is reported on the line after the header.
        fault(header.line + 1, QString(), QStringLiteral("the list has no devices"));
    }
    check_fleet_rows(rows, rules);
    return rows;
}

// One links map serves every row, so duplicate links are found across the whole list. Rows are
// changed in place (file and edits resolved or cleared), and the first fault throws.
void check_fleet_rows(std::vector<FleetRow>& rows, const FleetListRules& rules) {
    std::map<QString, int> links;
    for (FleetRow& row : rows) {
        check_row(row, rules, links);
    }
}

QString fleet_file_name(const QString& device_name, const QString& serial, const FleetLink& link,
                        const QString& extension) {
    // Letters, digits, '.', '-' and '_' stay; every other run of characters becomes one '-', so that a
    // path, an address or a port name cannot lead out of the folder or clash with a file system's rules.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    const auto safe = [](QString text) {
        text.replace(unsafe, QStringLiteral("-"));
        while (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('-'))) {
            text.remove(0, 1);
        }
        return text.isEmpty() ? QStringLiteral("unnamed") : text;
    };
    const QString link_part = link.serial ? QStringLiteral("serial-") + safe(link.port)
                                          : QStringLiteral("ethernet-") + safe(link.host);
    return safe(device_name) + QLatin1Char('_') + safe(serial) + QLatin1Char('_') + link_part + extension;
}

} // namespace mirelo::cli::fleet
