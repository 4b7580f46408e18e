// What the command engine hands back: per command the pass flags, answers and sent texts of its executed
// indices, and the small records of the set-up, variant and group operations. The session runner turns
// failed elements into the failure report.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

// One command of a list as it ran: three lists of equal length, one element per executed index. An
// answer is absent when none was awaited or the command was skipped; a text is absent only for an absent
// entry of the command list.
struct CommandResult {
    std::vector<bool> passed;
    std::vector<std::optional<QString>> responses;
    std::vector<std::optional<QString>> cmds;
    // Beside the three: whether the answer matched the expected pattern. False only where MAYFAIL or
    // IGNOREONFAIL let a command pass without it; a value pattern may then find nothing in the answer.
    std::vector<bool> matched;

    void append(bool pass, const std::optional<QString>& response, const std::optional<QString>& cmd,
                bool answer_matched = true);
    std::size_t size() const { return passed.size(); }
    // "([True], ['OK\r'], ['AT\r'])", for trace lines.
    QString to_string() const;
};

using CommandResults = std::vector<CommandResult>;

// True when every pass flag of every result is true (an empty list passes).
bool all_passed(const CommandResults& results);
// "[([True], ['OK\r'], ['AT\r']), ...]"
QString results_to_string(const CommandResults& results);

// (passed, results) of the reset and set-up operations; (true, empty) when a set-up was skipped.
struct RunResult {
    bool passed = true;
    CommandResults results;
};

struct VariantResult {
    bool found = false;
    // Whether any command got a non-empty answer: tells "no matching variant" from "no answer".
    bool have_response = false;
};

struct GroupReadResult {
    // The set-up failed: the operation cannot go on.
    bool fatal = false;
    bool passed = false;
    CommandResults results;
};

struct GroupWriteResult {
    bool fatal = false;
    bool passed = false;
    CommandResults results;
    // Whether the group had anything to write.
    bool any_cmds = false;
};

} // namespace mirelo
