/*
 * Records and prints what a command list returned. append grows the four per-index lists of a
 * CommandResult together. all_passed scans every pass flag of every result. The to_string helpers
 * print results as tuples and lists, with True/False for flags and None for absent answers or
 * texts.
 */
#include "model/module_data_result.h"

#include "app/text_format.h"

#include <QStringList>

namespace mirelo {

namespace {

QString optional_texts(const std::vector<std::optional<QString>>& texts) {
    QStringList parts;
    for (const auto& text : texts) {
        parts << (text ? quoted(*text) : QStringLiteral("None"));
    }
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace

void CommandResult::append(bool pass, const std::optional<QString>& response,
                           const std::optional<QString>& cmd, bool answer_matched) {
    // All four lists are pushed together, so element i of each describes the same executed index;
    // size() reads passed alone.
    passed.push_back(pass);
    responses.push_back(response);
    cmds.push_back(cmd);
    matched.push_back(answer_matched);
}

QString CommandResult::to_string() const {
    QStringList flags;
    for (const bool pass : passed) {
        flags << (pass ? QStringLiteral("True") : QStringLiteral("False"));
    }
    // Prints flags, then answers, then sent texts; matched is left out of the trace text.
    return QStringLiteral("([") + flags.join(QLatin1String(", ")) + QStringLiteral("], ") +
           optional_texts(responses) + QStringLiteral(", ") + optional_texts(cmds) + QLatin1Char(')');
}

bool all_passed(const CommandResults& results) {
    for (const CommandResult& result : results) {
        for (const bool pass : result.passed) {
            if (!pass) {
                return false;
            }
        }
    }
    return true;
}

QString results_to_string(const CommandResults& results) {
    QStringList parts;
    for (const CommandResult& result : results) {
        parts << result.to_string();
    }
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace mirelo
