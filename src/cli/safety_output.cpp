/*
 * Turns review rows (what a write would send) and diff rows into one tab-separated text line or
 * one JSON object each, plus the one-line dry-run summary. The text forms use placeholder words
 * where a value is absent, while the JSON forms use null. In the diff output the first
 * configuration is "a" and the second is "b".
 */
#include "safety_output.h"

#include "app/text_format.h"
#include "safety/safety_messages.h"

#include <QJsonValue>

#include <algorithm>

namespace mirelo::cli {

namespace {

QJsonValue json_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The JSON words for the difference kinds; a value outside the three kinds gives an empty string.
QString kind_text(DiffKind kind) {
    switch (kind) {
    case DiffKind::Changed:
        return QStringLiteral("changed");
    case DiffKind::OnlyInFirst:
        return QStringLiteral("only_in_a");
    case DiffKind::OnlyInSecond:
        return QStringLiteral("only_in_b");
    }
    return QString();
}

// A value as the text lines show it: "(missing)" where the configuration lacks the element.
QString diff_cell(const DiffRow& row, const std::optional<QString>& value, DiffKind lacking) {
    // Tells an element the configuration lacks from one that is present with no value. For
    // example, for an OnlyInFirst row the second column reads "(missing)", and the first shows its
    // value, or REVIEW_NO_VALUE when it has none.
    if (row.kind == lacking) {
        return QStringLiteral("(missing)");
    }
    return value ? *value : QString::fromUtf8(REVIEW_NO_VALUE);
}

} // namespace

QString review_line(const ReviewRow& row) {
    return format(QStringLiteral("{}\t{}\t{}\t{}\t{}"), row.group, row.label, row.position,
                  review_read_text(row), review_value_text(row.value));
}

QJsonObject review_json(const ReviewRow& row) {
    QJsonObject object;
    object.insert(QStringLiteral("group"), row.group);
    object.insert(QStringLiteral("tab"), row.tab);
    object.insert(QStringLiteral("label"), row.label);
    object.insert(QStringLiteral("position"), row.position);
    object.insert(QStringLiteral("read_known"), row.read_known);
    // "read" is null whenever read_known is false, whatever read_value holds; read_known itself
    // tells an unread value from one read as absent.
    object.insert(QStringLiteral("read"), row.read_known ? json_text(row.read_value) : QJsonValue());
    object.insert(QStringLiteral("value"), json_text(row.value));
    object.insert(QStringLiteral("device_value"), json_text(row.device_value));
    object.insert(QStringLiteral("command"), row.command);
    object.insert(QStringLiteral("changed"), row.changed);
    return object;
}

QString dry_run_summary(const std::vector<ReviewRow>& rows) {
    // For example, 5 rows of which 2 are changed give "Dry run: 5 element(s) to write, 2 of them
    // changed; nothing sent".
    const auto changed =
        std::count_if(rows.begin(), rows.end(), [](const ReviewRow& r) { return r.changed; });
    return format(QStringLiteral("Dry run: {} element(s) to write, {} of them changed; nothing sent"),
                  int(rows.size()), int(changed));
}

QString diff_line(const DiffRow& row) {
    // The first configuration's cell shows "(missing)" for OnlyInSecond rows, and the second's for
    // OnlyInFirst rows.
    return format(QStringLiteral("{}\t{}\t{}\t{}\t{}"), row.group, row.label, row.position,
                  diff_cell(row, row.first, DiffKind::OnlyInSecond),
                  diff_cell(row, row.second, DiffKind::OnlyInFirst));
}

QJsonObject diff_json(const DiffRow& row) {
    QJsonObject object;
    object.insert(QStringLiteral("group"), row.group);
    object.insert(QStringLiteral("tab"), row.tab);
    object.insert(QStringLiteral("label"), row.label);
    object.insert(QStringLiteral("position"), row.position);
    object.insert(QStringLiteral("difference"), kind_text(row.kind));
    object.insert(QStringLiteral("a"), json_text(row.first));
    object.insert(QStringLiteral("b"), json_text(row.second));
    return object;
}

} // namespace mirelo::cli
