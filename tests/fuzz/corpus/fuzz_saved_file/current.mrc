{
  "format": "mirelo-module-data",
  "root": {
    "record": "ModuleData",
    "_class_version": 1,
    "cmd_wait_ms_default": 5,
    "response_wait_ms_default": 100,
    "read_cmd_value_re_default": "(.*)\\r",
    "reset_cmds": [],
    "device_variant_cmds": [
      {"record": "SimpleCommand", "cmd": "ID?\r", "array": [0, 1, 1], "response": "ID=TX2",
       "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false, "ignore_on_fail": false,
       "readonly": false, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
       "only_on_tcpip": false, "is_serial_command": false, "is_method_command": false,
       "is_calibration_item": false, "data": null, "ignore_cmd": false,
       "variant_name": "TX2", "variant_dfvn": "13", "variant_sn_re": "SN=(\\d+)", "variant_sn": "31337"}
    ],
    "device_sn_cmds": [
      {"record": "SimpleCommand", "cmd": "ID?\r", "array": [0, 1, 1], "response": "SN=(\\d+)",
       "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false, "ignore_on_fail": false,
       "readonly": false, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
       "only_on_tcpip": false, "is_serial_command": false, "is_method_command": false,
       "is_calibration_item": false, "data": null, "ignore_cmd": false,
       "variant_name": null, "variant_dfvn": null, "variant_sn_re": null, "variant_sn": null}
    ],
    "setup_read_on_cmds": [],
    "setup_read_off_cmds": [],
    "setup_write_on_cmds": [],
    "setup_write_off_cmds": [],
    "setup_tcpip_on_cmds": [],
    "setup_tcpip_off_cmds": [],
    "groups": [
      {
        "record": "Group", "name": "Channels", "label": "Channel table", "section": "channels", "flags": [],
        "parent": "Main", "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": true,
        "only_on_tcpip": false, "setup_tcpip": false, "only_at_home": false, "is_calibration_group": true,
        "config_items": [
          {
            "record": "ConfigItem", "readonly": false, "value_join": ";", "is_changed": true,
            "attributes": [],
            "read_array_indexed": ["INDEXED", "1", "4"], "read_array_inlined": null,
            "write_array_indexed": ["INDEXED", "1", "4"],
            "read_cmd": {"record": "SimpleCommand", "cmd": "CH{index}?\r", "array": [1, 5, 1], "response": "CH",
                         "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false,
                         "ignore_on_fail": false, "readonly": false, "not_on_serial": false,
                         "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                         "is_serial_command": false, "is_method_command": false, "is_calibration_item": true,
                         "data": null, "ignore_cmd": false},
            "_write_cmd": {"record": "SimpleCommand", "cmd": "CH{index}={data}\r", "array": [1, 5, 1],
                           "response": "", "cmd_wait_ms": 30, "response_wait_ms": null, "may_fail": false,
                           "ignore_on_fail": false, "readonly": false, "not_on_serial": false,
                           "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                           "is_serial_command": false, "is_method_command": false, "is_calibration_item": false,
                           "data": [[2, "1;5"]], "ignore_cmd": false},
            "widgets": [
              {"record": "WidgetItem", "label": "State", "help": "", "value_re": "CH\\d=(\\d),",
               "widget": "COMBOBOX", "range": ["0", "1"], "map": ["Off", "On"], "attr_dict": {"mask": "channel_mask"},
               "readonly": false, "value_original": ["Off", "On", "Off", null],
               "value_current": ["Off", "On", "On", null], "mapped_value": ["0", "1", "1", null],
               "flags": null, "order": 100, "read_array_inlined": null},
              {"record": "WidgetItem", "label": "Level", "help": null, "value_re": ",(\\d+)",
               "widget": "LINEEDIT", "range": null, "map": null, "attr_dict": {}, "readonly": true,
               "value_original": ["3", "", "5", "7"], "value_current": ["3", "", "5", "7"],
               "mapped_value": ["3", "", "5", "7"], "flags": ["READONLY", " SCROLL"], "order": 20,
               "read_array_inlined": null}
            ]
          },
          {
            "record": "ConfigItem", "readonly": false, "value_join": ",", "is_changed": false,
            "attributes": [{"record": "AttributeItem", "name": "channel_mask", "value_re": "MASK=(\\d+)",
                            "value_original": null}],
            "read_array_indexed": null, "read_array_inlined": [0, 3], "write_array_indexed": null,
            "read_cmd": {"record": "SimpleCommand", "cmd": "LIST?\r", "array": [0, 1, 1], "response": null,
                         "cmd_wait_ms": null, "response_wait_ms": 500, "may_fail": false,
                         "ignore_on_fail": true, "readonly": false, "not_on_serial": false,
                         "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                         "is_serial_command": false, "is_method_command": false, "is_calibration_item": false,
                         "data": null, "ignore_cmd": true},
            "_write_cmd": {"record": "SimpleCommand", "cmd": "LIST={data}\r", "array": [0, 1, 1],
                           "response": "OK", "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false,
                           "ignore_on_fail": false, "readonly": false, "not_on_serial": false,
                           "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                           "is_serial_command": false, "is_method_command": false, "is_calibration_item": false,
                           "data": null, "ignore_cmd": false},
            "widgets": [
              {"record": "WidgetItem", "label": "List", "help": null, "value_re": "",
               "widget": "LINEEDIT", "range": null, "map": null, "attr_dict": {}, "readonly": false,
               "value_original": ["a", "b", "c"], "value_current": ["a", "x", "c"],
               "mapped_value": ["a", "x", "c"], "flags": ["SCROLL"], "order": 100, "read_array_inlined": [0, 3]}
            ]
          }
        ]
      }
    ],
    "menus": [
      {
        "record": "Menu", "name": "Tools", "label": "&Tools", "section": "tools", "flags": ["ONLYATHOME"],
        "only_at_home": true,
        "tool_items": [
          {
            "record": "ToolItem", "readonly": true, "read_array_inlined": null,
            "cmd": {"record": "SimpleCommand", "cmd": "REBOOT\r", "array": [0, 1, 1], "response": "OK\\r",
                    "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false, "ignore_on_fail": false,
                    "readonly": false, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
                    "only_on_tcpip": false, "is_serial_command": true, "is_method_command": false,
                    "is_calibration_item": false, "data": null, "ignore_cmd": false},
            "widgets": [
              {"record": "WidgetItem", "label": "Reboot", "help": "Restart the unit", "value_re": "(.*)\\r",
               "widget": "TOOLMENUENTRY", "range": null, "map": null, "attr_dict": {}, "readonly": false,
               "value_original": [], "value_current": [], "mapped_value": [], "flags": null, "order": 100,
               "read_array_inlined": null}
            ]
          }
        ]
      }
    ],
    "have_setup_for_read_on": false,
    "have_setup_for_read_off": true,
    "have_setup_for_write_on": false,
    "have_setup_for_write_off": false,
    "have_setup_for_tcpip_on": false,
    "have_setup_for_tcpip_off": false,
    "device_variant": "TX2",
    "device_dfvn": "13",
    "device_sn": "31337",
    "have_response": true,
    "timeouts": 1,
    "is_running_dev_cmds": false,
    "previous_cmd": "LIST?\r",
    "previous_response": "",
    "tool_version": "2.1.0",
    "tool_hash": "abc1234",
    "attribute_store": {"channel_mask": "15"}
  }
}
