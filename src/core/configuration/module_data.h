// The module-wide record of one device: its command lists, groups and menus, what was learnt about the
// device, the module defaults and the attribute store. Module fills it from the definition files, the
// command engine runs its commands, the file codec saves and restores it (class version 1).
#pragma once

#include "module_data_command.h"
#include "module_items.h"
#include "module_messages.h"
#include "versionable.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace mirelo {

class ModuleData : public Versionable, public AttributeStore {
public:
    static constexpr int CLASS_VERSION = 1;

    ModuleData(const QString& tool_version, const QString& tool_hash);
    ~ModuleData() override;
    ModuleData(const ModuleData&) = delete;
    ModuleData& operator=(const ModuleData&) = delete;

    int class_version() const override { return CLASS_VERSION; }

    // A whole number or its decimal text; any other kind throws ValueError "expecting int or str value".
    void set_cmd_wait_ms_default(const QVariant& value);
    void set_response_wait_ms_default(const QVariant& value);
    // Widgets made from now on take this pattern when they name none.
    void set_read_cmd_value_re_default(const QString& pattern);

    SimpleCommand& add_reset_cmd(const CommandOptions& options);
    SimpleCommand& add_setup_read_on_cmd(const CommandOptions& options);
    SimpleCommand& add_setup_read_off_cmd(const CommandOptions& options);
    SimpleCommand& add_setup_write_on_cmd(const CommandOptions& options);
    SimpleCommand& add_setup_write_off_cmd(const CommandOptions& options);
    SimpleCommand& add_setup_tcpip_on_cmd(const CommandOptions& options);
    SimpleCommand& add_setup_tcpip_off_cmd(const CommandOptions& options);
    SimpleCommand& add_device_variant_cmd(const CommandOptions& options, const QString& variant_name,
                                          const QString& variant_dfvn, const QString& variant_sn_re);

    Group& add_group(const QString& name, const std::optional<QString>& label, const QString& section,
                     const QStringList& flags = QStringList(),
                     const std::optional<QString>& parent = std::nullopt);
    Menu& add_menu(const QString& name, const std::optional<QString>& label, const QString& section,
                   const QStringList& flags = QStringList());
    // Removes (and destroys) the group; a group of another model is ignored.
    void remove_group(const Group& group);
    std::vector<std::unique_ptr<Group>>& get_groups() { return groups; }
    const std::vector<std::unique_ptr<Group>>& get_groups() const { return groups; }
    std::vector<std::unique_ptr<Menu>>& get_menus() { return menus; }
    const std::vector<std::unique_ptr<Menu>>& get_menus() const { return menus; }

    // The attribute store. An attribute named like one of the text fields below (device_variant,
    // device_dfvn, device_sn, tool_version, tool_hash) sets that field; a name of any other field is kept
    // in the store only, so that a device answer cannot change the structure of the model.
    void set_attribute(const QString& name, const QString& value);
    std::optional<QString> get_attribute(const QString& name) const override;
    static const QStringList& attribute_field_names();
    static const QStringList& reserved_field_names();

    int cmd_wait_ms_default = CMD_WAIT_MS_DEFAULT;
    int response_wait_ms_default = RESPONSE_WAIT_MS_DEFAULT;
    QString read_cmd_value_re_default = QString::fromUtf8(READ_CMD_VALUE_RE_DEFAULT);

    std::vector<SimpleCommand> reset_cmds;
    std::vector<SimpleCommand> device_variant_cmds;
    std::vector<SimpleCommand> setup_read_on_cmds;
    std::vector<SimpleCommand> setup_read_off_cmds;
    std::vector<SimpleCommand> setup_write_on_cmds;
    std::vector<SimpleCommand> setup_write_off_cmds;
    std::vector<SimpleCommand> setup_tcpip_on_cmds;
    std::vector<SimpleCommand> setup_tcpip_off_cmds;
    std::vector<std::unique_ptr<Group>> groups;
    std::vector<std::unique_ptr<Menu>> menus;

    bool have_setup_for_read_on = false;
    bool have_setup_for_read_off = false;
    bool have_setup_for_write_on = false;
    bool have_setup_for_write_off = false;
    bool have_setup_for_tcpip_on = false;
    bool have_setup_for_tcpip_off = false;

    std::optional<QString> device_variant;
    std::optional<QString> device_dfvn;
    QString device_sn;
    std::vector<SimpleCommand> device_sn_cmds;
    bool have_response = false;
    int timeouts = 0;
    bool is_running_dev_cmds = false;
    std::optional<QString> previous_cmd;
    std::optional<QString> previous_response;
    // Absent only in data converted from files that predate them.
    std::optional<QString> tool_version;
    std::optional<QString> tool_hash;
    // Entries of item attributes that are not fields of the record, by name.
    QMap<QString, QString> attribute_store;

private:
    // Shared with the groups and menus, so that their items see the current default when a widget is made.
    std::shared_ptr<QString> widget_value_re_default_;
};

} // namespace mirelo
