// The rules of the definition format that a definition can break and still load. The reader takes what it
// knows and passes over the rest, so a mistyped keyword, a child group whose parent cannot hold it or a
// method command that no operations class offers shows only later, as something that quietly does not
// happen or a page that cannot be built. Module reports to a DefinitionRules while it reads, when it is
// given one; mirelo-cli check prints what was found beside the errors of reading.
#pragma once

#include "model/module_items.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace mirelo {

class ModuleConfigParser;

// One broken rule: where (FILE:LINE of the option, or of the section) and what.
struct RuleBreak {
    QString place;
    QString message;
    bool operator==(const RuleBreak& other) const { return place == other.place && message == other.message; }
};

// Which keyword list a flag option is.
enum class FlagKind { Group, Menu, ItemRead, ItemWrite, Tool, Command };

class DefinitionRules {
public:
    // `method_commands`: every method command the program offers, as "<suffix>.<method>".
    explicit DefinitionRules(QStringList method_commands = QStringList());

    // Every entry of the flag option `option` of `section` is a keyword of its kind.
    void check_flags(const ModuleConfigParser& config, const QString& section, const QString& option,
                     FlagKind kind, const QStringList& flags);
    // A widget as read from the options of prefix `w`: its type, its flags and their values, its attribute
    // keys, the field of a bit item.
    void check_widget(const ModuleConfigParser& config, const QString& section, const QString& w,
                      const WidgetOptions& widget, bool in_menu);
    // A tool command flagged ISMETHODCOMMAND names a method command of the program.
    void check_method_command(const ModuleConfigParser& config, const QString& section, const QString& prefix,
                              const SimpleCommand& command);
    // A group's parent is the label of a group before it whose page holds a TABBAR widget.
    // `parent_option` is the group's _parent option in configuration_groups.
    void check_parent(const ModuleConfigParser& config, const QString& parent_option, const Group& group,
                      const std::vector<const Group*>& groups_before);

    // What was found, in the order found; each break once, however often it was found.
    const std::vector<RuleBreak>& breaks() const { return breaks_; }

private:
    void add(const QString& place, const QString& message);

    QStringList method_commands_;
    std::vector<RuleBreak> breaks_;
};

} // namespace mirelo
