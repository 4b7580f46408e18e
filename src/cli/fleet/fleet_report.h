// What a fleet run shows: while it runs, one status line per device on standard error (redrawn in place on
// a terminal, plain lines as things change otherwise); at the end, the table of results (or the same as
// JSON) on standard output.
#pragma once

#include "fleet_list.h"
#include "fleet_session.h"

#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace mirelo::cli::fleet {

// "completed", "completed with failures: ...", "failed: ...", "skipped", or a running row's stage.
QString state_text(const RowView& view);
// The word for the result alone, as JSON carries it.
QString state_word(RowState state);

class StatusDisplay {
public:
    // `terminal`: redraw in place; otherwise plain lines. Quiet shows nothing.
    StatusDisplay(const std::vector<FleetRow>& rows, FILE* stream, bool terminal, bool quiet);

    // Shows what changed since the last call.
    void update(const std::vector<RowView>& views);
    // The final state of every row; the block on a terminal stays as the last picture.
    void finish(const std::vector<RowView>& views);
    // Something else was written below the block (a message of the front end): the next picture starts
    // below it instead of over it.
    void start_afresh() { drawn_ = 0; }

private:
    QString line(std::size_t row, const RowView& view) const;
    void redraw(const std::vector<RowView>& views);
    void print_changes(const std::vector<RowView>& views);

    const std::vector<FleetRow>& rows_;
    FILE* stream_;
    bool in_place_;
    bool quiet_;
    int width_ = 0;
    int drawn_ = 0;
    std::vector<QString> shown_;
};

// The table of results: device, link, serial number, result, time, file, back-up; then, under the table,
// the details of each row that has some (what a dry run would send, the differences of a diff, tool
// answers), in the columns of `write --dry-run` and `diff`.
QString result_table(const std::vector<FleetRow>& rows, const std::vector<RowView>& views);
// The same as a JSON array of one object per row.
QJsonDocument result_json(const std::vector<FleetRow>& rows, const std::vector<RowView>& views);
// The rows of a discovered fleet, one line each.
QString fleet_list_text(const std::vector<FleetRow>& rows);

// The size of the terminal behind the stream (columns, lines); zero where it cannot be told.
struct TerminalSize {
    int columns = 0;
    int lines = 0;
};
TerminalSize terminal_size(FILE* stream);

} // namespace mirelo::cli::fleet
