// How the front end prints the rows of the safety net: the review of a write (write --dry-run, fleet write
// --dry-run) and the differences of two configurations (diff, fleet diff), as tab-separated lines and as
// JSON objects, the same wherever they appear.
#pragma once

#include "safety/config_diff.h"
#include "safety/write_review.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace mirelo::cli {

// group, label, position, value read, value to write.
QString review_line(const ReviewRow& row);
QJsonObject review_json(const ReviewRow& row);
// "Dry run: N element(s) to write, M of them changed; nothing sent".
QString dry_run_summary(const std::vector<ReviewRow>& rows);

// group, label, position, value in A, value in B ("(missing)" where one lacks the element).
QString diff_line(const DiffRow& row);
QJsonObject diff_json(const DiffRow& row);

} // namespace mirelo::cli
