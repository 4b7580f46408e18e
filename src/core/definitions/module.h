// The module data of one device, filled from its definition files: the device list of modules.ini, the
// basic stage (timing defaults, reset, set-up and identification commands) before the device is asked
// anything, and the full stage (groups, items, widgets, attributes, menus) once its variant is known.
//
// Options that enumerate things (group, menu, item, widget names) and stand both in a variant section and
// in its common section are taken once, with the variant's value, so nothing is built twice.
#pragma once

#include "definitions/definition_rules.h"
#include "definitions/module_configparser.h"
#include "model/module_data.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace mirelo {

// How a command's array option is taken (see check_array in the reader).
enum class ArrayUse { Command, ItemRead, ItemWrite };

class Module : public ModuleData {
public:
    Module(const QString& module_dir, const QString& tool_version, const QString& tool_hash);
    ~Module() override;

    // The device names of modules.ini in file order.
    QStringList get_available_devices();
    // The basic stage for a device name; throws ModuleConfigError when the name is not in modules.ini.
    void get_module_basic(const QString& name);
    // The full stage for the variant and dfvn that the engine determined; the parsed files are let go
    // afterwards (a second full stage needs a new basic stage).
    void get_module_full();

    // A group or menu as configuration_groups or configuration_menus lists it.
    struct GroupDefinition {
        QString option;
        QString name;
        std::optional<QString> label;
        QString section;
        std::optional<QString> parent;
        QStringList flags;
    };

    std::unique_ptr<ModuleConfigParser> find_module_config(const QString& name);
    std::unique_ptr<ModuleConfigParser>
    open_config_file(std::unique_ptr<ModuleConfigParser> config, const QString& conf_name,
                     const std::optional<QString>& base_name = std::nullopt);
    void get_module_config_basic(ModuleConfigParser& config);
    void get_module_config_full(ModuleConfigParser& config);
    void get_module_config_parameters(ModuleConfigParser& config);
    void get_module_reset_cmds(ModuleConfigParser& config);
    void get_module_setup_read_on_cmds(ModuleConfigParser& config);
    void get_module_setup_read_off_cmds(ModuleConfigParser& config);
    void get_module_setup_write_on_cmds(ModuleConfigParser& config);
    void get_module_setup_write_off_cmds(ModuleConfigParser& config);
    void get_module_setup_tcpip_on_cmds(ModuleConfigParser& config);
    void get_module_setup_tcpip_off_cmds(ModuleConfigParser& config);
    void get_module_device_cmds(ModuleConfigParser& config);
    std::vector<GroupDefinition> get_available_groups(ModuleConfigParser& config);
    void get_module_groups(ModuleConfigParser& config);
    std::vector<GroupDefinition> get_available_menus(ModuleConfigParser& config);
    void get_module_menus(ModuleConfigParser& config);
    void get_module_group_items(ModuleConfigParser& config, Group& group);
    void get_module_menu_items(ModuleConfigParser& config, Menu& menu);
    // The six common command options of a prefix; the flags are among them.
    CommandOptions get_module_common_options(ModuleConfigParser& config, const QString& section,
                                             const QString& prefix, ArrayUse array_use = ArrayUse::Command);
    static QString decode_unicode_escape(const QString& text);

    QString module_dir;
    // The definition of the device: built by the basic stage, used again by the full stage.
    std::unique_ptr<ModuleConfigParser> module_config;
    // When set, both stages report to it the rules of the format that the definition breaks but that do
    // not stop it from loading (mirelo-cli check). Not owned.
    DefinitionRules* rules = nullptr;

private:
    class SectionOptions;

    // Compiles a pattern that must compile (see compile_definition_pattern).
    void check_pattern(const QString& pattern);
    // Fills a built command's template as a session would; one that cannot be filled is an error of the
    // prefix's _cmd option.
    void check_template(const ModuleConfigParser& config, const QString& section, const QString& prefix,
                        const SimpleCommand& command);
    // A group or menu must name a section that exists; the error is placed at its _section option.
    void check_section_named(const ModuleConfigParser& config, const char* list_section,
                             const GroupDefinition& definition) const;

    QString module_path(const QString& name) const;
    std::unique_ptr<ModuleConfigParser> open_modules_file() const;
    void read_definition_file(ModuleConfigParser& config, const QString& name) const;
    QStringList command_prefixes(ModuleConfigParser& config, const QString& section,
                                 const char* option_re) const;
    void get_setup_cmds(ModuleConfigParser& config, const char* section,
                        SimpleCommand& (ModuleData::*add)(const CommandOptions&), const char* empty_message);
    std::vector<GroupDefinition> list_definitions(ModuleConfigParser& config, const char* section,
                                                  const char* option_re, const char* listed_message,
                                                  const char* file_message);
    void get_config_cmd(ModuleConfigParser& config, Group& group, const SectionOptions& options,
                        const QString& prefix);
    void get_tool_cmd(ModuleConfigParser& config, Menu& menu, const SectionOptions& options,
                      const QString& prefix);
    void get_module_group_item_widgets(ModuleConfigParser& config, WidgetOwner& item,
                                       const SectionOptions& options, const QString& prefix, bool in_menu);
    void check_flags(const ModuleConfigParser& config, const QString& section, const QString& prefix,
                     FlagKind kind, const QStringList& flags);
    void get_module_group_item_attributes(ModuleConfigParser& config, ConfigItem& item,
                                          const SectionOptions& options, const QString& prefix);

    QSet<QString> checked_patterns_;
    // Template fields and range ends already filled without fault (see check_template).
    QSet<QString> checked_templates_;
};

// Compiles a definition pattern; one that does not compile is logged and throws InvalidPatternError.
QRegularExpression compile_definition_pattern(const QString& pattern);

} // namespace mirelo
