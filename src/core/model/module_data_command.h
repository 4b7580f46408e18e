// One text command of a device module: its template, index range, expected answer, waits, keyword flags,
// the data a write sends and the operations that run after it. Commands are built from the common command
// options of a definition and run by the command engine of ModuleData.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mirelo {

// The most indices (or inlined values) one array may have. Definitions and saved files are held to the same
// limit, so whatever a definition loads can be saved and restored again.
inline constexpr int MAX_ARRAY_INDICES = 65536;

// The indices a command runs for: first, first + step, ... up to stop (excluded).
struct IndexRange {
    int first = 0;
    int stop = 1;
    int step = 1;

    // How many indices the range holds, for any first, stop and step (no overflow).
    qint64 count() const;
    // The index at a position, 0 <= position < count().
    int at(qint64 position) const;
    // What makes the range unfit for a command, or an empty text: a step of zero, more indices than
    // MAX_ARRAY_INDICES, or a stop of the smallest whole number (the range has no last index to write
    // as an option).
    QString fault() const;
    std::vector<int> indices() const;
    // "(first, stop, step)"
    QString to_string() const;
    bool operator==(const IndexRange& other) const {
        return first == other.first && stop == other.stop && step == other.step;
    }
};

// The six common command options as a definition gives them.
struct CommandOptions {
    QString cmd;
    QStringList flags;
    std::optional<QStringList> array; // the array option split at commas
    std::optional<QString> response;  // absent: the answer is not awaited at all
    QVariant cmd_wait_ms;             // invalid: absent; else a whole number or its decimal text
    QVariant response_wait_ms;
};

// What a write sends: one (position, data text) pair per position written.
using WriteData = std::vector<std::pair<int, QString>>;

// A whole number given as a number or as decimal text; anything else throws ValueError.
int whole_number(const QVariant& value);
// The same, with an invalid (default-constructed) value giving absent.
std::optional<int> optional_whole_number(const QVariant& value);
// Decimal text (blanks around it allowed) as a whole number; throws ValueError otherwise.
int whole_number(const QString& text);

// The method a tool command flagged ISMETHODCOMMAND names ("<suffix>.<method>"): its text without the line
// end ("\r", "\n") that a command flagged for the device as well carries.
QString method_command_name(const QString& cmd);

// Whether `flags` holds `keyword` (exact, case-sensitive).
bool has_keyword(const QStringList& flags, const char* keyword);
bool has_keyword(const std::optional<QStringList>& flags, const char* keyword);

// The compiled pattern; one that does not compile throws InvalidPatternError "Invalid regex '<pattern>'".
QRegularExpression compile_pattern(const QString& pattern);

class SimpleCommand {
public:
    SimpleCommand() = default;
    explicit SimpleCommand(const CommandOptions& options);
    SimpleCommand(const QString& cmd, const QStringList& flags, const std::optional<QStringList>& array,
                  const std::optional<QString>& response, const QVariant& cmd_wait_ms = QVariant(),
                  const QVariant& response_wait_ms = QVariant());

    // The index range of an array option: absent or empty gives the single index 0; otherwise the
    // keyword is dropped and first, last (included) and an optional step follow.
    static IndexRange parse_array_indexed(const std::optional<QStringList>& array);

    void set_flags(const QStringList& flags);
    void set_data(std::optional<WriteData> data);
    void set_write_callbacks(std::vector<std::function<void()>> callbacks);
    // When passed, runs every write callback in order; the list is emptied either way.
    void run_write_callbacks(bool passed);
    // A failed command flagged IGNOREONFAIL is ignored from now on.
    void run_read_callbacks(bool passed);

    // "SimpleCommand(cmd:'..' response:'..' array:(0, 1, 1) data:None)", for trace lines.
    QString to_string() const;
    // The data as "[(0, 'a,b')]" or "None".
    static QString data_to_string(const std::optional<WriteData>& data);

    QString cmd;
    IndexRange array;
    std::optional<QString> response;
    std::optional<int> cmd_wait_ms;
    std::optional<int> response_wait_ms;
    bool may_fail = false;
    bool ignore_on_fail = false;
    bool readonly = false;
    bool not_on_serial = false;
    bool only_on_serial = false;
    bool not_on_tcpip = false;
    bool only_on_tcpip = false;
    bool is_serial_command = false;
    bool is_method_command = false;
    bool is_calibration_item = false;
    std::optional<WriteData> data;
    std::vector<std::function<void()>> write_callbacks;
    bool ignore_cmd = false;

    // Only on the commands that identify the device variant.
    std::optional<QString> variant_name;
    std::optional<QString> variant_dfvn;
    std::optional<QString> variant_sn_re;
    std::optional<QString> variant_sn;
};

} // namespace mirelo
