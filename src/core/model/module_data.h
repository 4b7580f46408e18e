// The module-wide record of one device: its command lists, groups and menus, what was learnt about the
// device, the module defaults and the attribute store. Module fills it from the definition files, the
// command engine runs its commands, the file codec saves and restores it (class version 1).
//
// The command engine is a set of operations of ModuleData, declared here and defined in
// module_data_engine.cpp: its state (set-up flags, silent-answer count, last command and answer, what was
// learnt about the device) is part of this record and is saved with it, so the engine has no object of its
// own. The record operations stay in module_data.cpp.
#pragma once

#include "model/module_data_command.h"
#include "model/module_data_result.h"
#include "model/module_items.h"
#include "model/module_messages.h"
#include "model/versionable.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirelo {

class Device;

// Polling interval while waiting for an answer, ms.
inline constexpr int READ_RESPONSE_WAIT_MS = 8;
// Serial number when none could be read.
inline constexpr const char INVALID_SN[] = "invalid_sn";
// Commands in a row with an empty answer before the link counts as dead.
inline constexpr int SILENT_ANSWER_LIMIT = 4;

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

    // ---- Command engine (module_data_engine.cpp) ----
    // Every operation talks to the device only through `device`; link failures pass out unchanged, and
    // SerialLinkError "Communication port timed out" ends a session after four silent answers in a row.

    // Runs a list of commands; a null entry stands for an item with nothing to do (one passing element).
    // One result per entry, in order.
    CommandResults run_cmds(const std::vector<SimpleCommand*>& cmds, Device& device,
                            bool reuse_duplicate_command = false);
    CommandResults run_cmds(std::vector<SimpleCommand>& cmds, Device& device,
                            bool reuse_duplicate_command = false);
    // Throws LinkTextError for the first text of the list, as it would be sent, that the device link cannot
    // carry. run_cmds checks its whole list before it sends anything of it.
    static void check_link_texts(const std::vector<SimpleCommand*>& cmds);
    // Waits up to `wait_ms` for an answer that contains `expected` (a pattern; empty: no answer wanted),
    // polling every READ_RESPONSE_WAIT_MS. Returns the pass flag and everything received.
    std::pair<bool, QString> run_cmd(const QString& expected, int wait_ms, Device& device,
                                     bool reuse_response = false);
    // A command template with "{index}" and "{data}" filled (format specifications allowed, "{{" and "}}"
    // for braces). Without data (a read) "{data}" gives the empty text. Any other field throws KeyError,
    // a malformed template ValueError.
    static QString fill_cmd(const QString& cmd, int index, const std::optional<QString>& data);
    // Fills a command's template for the first and the last index of its range, so that a template that
    // cannot be filled is found when the definition is read, never in a device session. Whether a field
    // can be filled depends only on its specification and, for an index, on the index's size, so the two
    // ends of the range stand for all of it. Throws ModuleConfigError naming the template and the reason.
    static void check_cmd_template(const SimpleCommand& command);
    // What of a template decides whether it can be filled: its fields and brace escapes, in order, without
    // the literal text between them (which is copied as it is and never fails). Empty for a template
    // without braces, which always fills. Two templates with the same fields fill alike for one range.
    static QString template_fields(const QString& cmd);

    // Forgets what the engine knew of the device at the other end of a link: the set-up flags of all three
    // pairs, the silent-answer count and the last command and answer. A new link may reach a device that
    // was reset, swapped, or left half set up by a link that failed, so every session starts from here.
    void start_link_session();

    RunResult run_reset_cmds(Device& device);
    RunResult run_setup_read_on_cmds(Device& device);
    RunResult run_setup_read_off_cmds(Device& device);
    RunResult run_setup_write_on_cmds(Device& device);
    RunResult run_setup_write_off_cmds(Device& device);
    // How a session that used the write set-up ends it: with the write clean-up when a group write sent
    // a write command since the set-up ran; otherwise (nothing changed, a serial-number read, a tool
    // command) with the read clean-up's commands in its place, so that a session that wrote nothing never
    // stores. The write pair's state follows as after the write clean-up.
    RunResult finish_write_setup(Device& device);
    RunResult run_setup_tcpip_on_cmds(Device& device);
    RunResult run_setup_tcpip_off_cmds(Device& device);

    // Reset (optional), read set-up, variant commands, read clean-up.
    VariantResult find_device_variant(Device& device, bool reset = true);
    bool run_device_variant_cmds(Device& device);
    void add_sn_command(const SimpleCommand& variant_cmd);
    std::vector<SimpleCommand>& get_sn_commands() { return device_sn_cmds; }
    // The serial number in an answer: the first group of the serial-number pattern, when the pattern is
    // found and that group takes part in the match.
    static std::optional<QString> serial_from_answer(const QString& pattern, const QString& answer);

    // Read set-up (once per pair state), the group's read commands, attributes into the store, widgets
    // filled. The read clean-up is left to the caller, after the last group.
    GroupReadResult run_group_read_cmds(Group& group, Device& device,
                                        const std::optional<QString>& item_filter = std::nullopt);
    // The answer build-up of a group read: the results of the group's read commands, one per item in
    // order, fill the attributes (into the attribute store) and the widgets. An answer that an item cannot
    // take is refused first, and its result turned into that of a failed command.
    void fill_group_from_results(Group& group, CommandResults& results);
    GroupWriteResult run_group_write_cmds(Group& group, Device& device, bool write_all,
                                          const std::optional<QString>& item_filter = std::nullopt);

    // Visibility rules; `device` is null for a configuration that came from a file.
    static bool should_read(const Group& group, const Device* device, bool at_home = false,
                            const std::optional<QString>& group_filter = std::nullopt);
    static bool should_write(const Group& group, const Device* device, bool at_home = false,
                             const std::optional<QString>& group_filter = std::nullopt);
    static bool should_show_group(const Group& group, const Device* device, bool at_home = false);
    static bool should_show_menu(const Menu& menu, bool at_home = false);

    // Called at every poll for an answer and every READ_RESPONSE_WAIT_MS of a pause after a command, so a
    // session can keep its window alive and end a long wait: the hook may throw (OperationAbortedError on
    // Cancel), which passes out of the engine. Not saved. The session runner sets it for the length of a
    // session (see KeepAliveScope) and must not leave one behind that refers to objects it destroys.
    using KeepAlive = std::function<void()>;
    void set_keep_alive(KeepAlive hook) { keep_alive_ = std::move(hook); }
    const KeepAlive& keep_alive() const { return keep_alive_; }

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
    void poll_keep_alive() const;
    // Sleeps `ms`, calling the keep-alive hook at least every READ_RESPONSE_WAIT_MS.
    void pause(int ms) const;
    RunResult run_setup_pair_on(std::vector<SimpleCommand>& cmds, bool& on, bool& off, const char* running,
                                const char* skipping, Device& device);
    // Runs every command of the list; passed when all of them did.
    RunResult run_all(std::vector<SimpleCommand>& cmds, Device& device);
    // Clears the read and write set-up pairs, as a reset of the device does.
    void forget_setup();
    RunResult run_setup_toggle(std::vector<SimpleCommand>& cmds, bool& done, bool& other, const char* running,
                               const char* skipping, Device& device);
    RunResult run_setup_pair_off(std::vector<SimpleCommand>& cmds, bool& on, bool& off, const char* running,
                                 const char* skipping, Device& device);
    // How one index of a command went: whether it was sent (or its answer re-used) and whether its answer
    // matched before MAYFAIL and IGNOREONFAIL had their say.
    struct IndexOutcome {
        bool executed = false;
        bool answered = true;
    };
    IndexOutcome execute_index(SimpleCommand& command, int index, const std::optional<QString>& data,
                               Device& device, bool reuse_duplicate_command, CommandResult& result);
    // Refuses an answer that a widget of the item cannot take (see WidgetItem::answer_fault): logged, and
    // the item's result becomes that of a failed command. True when it was refused.
    static bool refuse_invalid_answer(ConfigItem& item, CommandResult& result);

    KeepAlive keep_alive_;
    // Whether a group write sent a write command since the write set-up last ran. Not saved.
    bool written_since_write_setup_ = false;
    // Shared with the groups and menus, so that their items see the current default when a widget is made.
    std::shared_ptr<QString> widget_value_re_default_;
};

// Sets a module's keep-alive hook for one session and restores the one before when it ends, also when an
// error ends the session.
class KeepAliveScope {
public:
    KeepAliveScope(ModuleData& module, ModuleData::KeepAlive hook)
        : module_(module), previous_(module.keep_alive()) {
        module_.set_keep_alive(std::move(hook));
    }
    ~KeepAliveScope() { module_.set_keep_alive(std::move(previous_)); }
    KeepAliveScope(const KeepAliveScope&) = delete;
    KeepAliveScope& operator=(const KeepAliveScope&) = delete;

private:
    ModuleData& module_;
    ModuleData::KeepAlive previous_;
};

} // namespace mirelo
