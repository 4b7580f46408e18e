{
  "format": "mirelo-module-data",
  "root": {
    "record": "ModuleData",
    "_class_version": 1,
    "cmd_wait_ms_default": 0,
    "response_wait_ms_default": 200,
    "read_cmd_value_re_default": "(.*)\\r",
    "reset_cmds": [],
    "device_variant_cmds": [
      {"record": "SimpleCommand", "cmd": "ID?\r", "array": [0, 1, 1], "response": "ID=A",
       "cmd_wait_ms": 10, "response_wait_ms": 400, "may_fail": false, "ignore_on_fail": false,
       "readonly": false, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
       "only_on_tcpip": false, "is_serial_command": false, "is_method_command": false,
       "data": null, "ignore_cmd": false,
       "variant_name": "A", "variant_dfvn": "2", "variant_sn_re": "SN=(\\d+)", "variant_sn": null},
      {"record": "SimpleCommand", "cmd": "ID?\r", "array": [0, 1, 1], "response": "ID=B",
       "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false, "ignore_on_fail": false,
       "readonly": false, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
       "only_on_tcpip": false, "is_serial_command": false, "is_method_command": false,
       "data": null, "ignore_cmd": false,
       "variant_name": "B", "variant_dfvn": "3", "variant_sn_re": "SERIAL:(\\d+)", "variant_sn": null}
    ],
    "setup_read_on_cmds": [],
    "setup_read_off_cmds": [],
    "setup_write_on_cmds": [
      {"record": "SimpleCommand", "cmd": "UNLOCK\r", "array": [0, 1, 1], "response": "",
       "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false, "ignore_on_fail": false,
       "readonly": false, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
       "only_on_tcpip": false, "is_serial_command": false, "is_method_command": false,
       "data": null, "ignore_cmd": false}
    ],
    "setup_write_off_cmds": [],
    "setup_tcpip_on_cmds": [],
    "setup_tcpip_off_cmds": [],
    "groups": [
      {
        "record": "Group", "name": "Identity", "label": null, "section": "identity", "flags": ["GRID"],
        "parent": null, "not_on_serial": false, "only_on_serial": false, "not_on_tcpip": false,
        "only_on_tcpip": false, "setup_tcpip": false, "only_at_home": false,
        "config_items": [
          {
            "record": "ConfigItem", "readonly": true, "value_join": ",", "is_changed": false,
            "attributes": [], "read_array_indexed": null, "read_array_inlined": null,
            "write_array_indexed": null,
            "read_cmd": {"record": "SimpleCommand", "cmd": "SN?\r", "array": [0, 1, 1], "response": "SN",
                         "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false,
                         "ignore_on_fail": false, "readonly": true, "not_on_serial": false,
                         "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                         "is_serial_command": false, "is_method_command": false, "data": null,
                         "ignore_cmd": false},
            "_write_cmd": null,
            "widgets": [
              {"record": "WidgetItem", "label": "Serial Number", "help": null, "value_re": "SN=(\\d+)",
               "widget": "LINEEDIT", "range": null, "map": null, "attr_dict": {}, "readonly": true,
               "value_original": ["987"], "value_current": ["987"], "mapped_value": ["987"], "flags": null,
               "order": 1, "read_array_inlined": null}
            ]
          },
          {
            "record": "ConfigItem", "readonly": false, "value_join": ",", "is_changed": false,
            "attributes": [], "read_array_indexed": null, "read_array_inlined": null,
            "write_array_indexed": null,
            "read_cmd": {"record": "SimpleCommand", "cmd": "SN2?\r", "array": [0, 1, 1], "response": "SN",
                         "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false,
                         "ignore_on_fail": false, "readonly": false, "not_on_serial": false,
                         "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                         "is_serial_command": false, "is_method_command": false, "data": null,
                         "ignore_cmd": false},
            "_write_cmd": {"record": "SimpleCommand", "cmd": "SN2={data}\r", "array": [0, 1, 1],
                           "response": "OK", "cmd_wait_ms": null, "response_wait_ms": null, "may_fail": false,
                           "ignore_on_fail": false, "readonly": false, "not_on_serial": false,
                           "only_on_serial": false, "not_on_tcpip": false, "only_on_tcpip": false,
                           "is_serial_command": false, "is_method_command": false, "data": null,
                           "ignore_cmd": false},
            "widgets": [
              {"record": "WidgetItem", "label": "Serial Number", "help": null, "value_re": "SN=(\\d+)",
               "widget": "LINEEDIT", "range": null, "map": null, "attr_dict": {}, "readonly": false,
               "value_original": ["555"], "value_current": ["555"], "mapped_value": ["555"], "flags": null,
               "order": 2, "read_array_inlined": null}
            ]
          }
        ]
      }
    ],
    "have_setup_for_read_on": false,
    "have_setup_for_read_off": false,
    "have_setup_for_write_on": false,
    "have_setup_for_write_off": false,
    "have_setup_for_tcpip_on": false,
    "have_setup_for_tcpip_off": false,
    "device_variant": "A",
    "device_dfvn": "2",
    "have_response": true,
    "timeouts": 0,
    "previous_cmd": null,
    "previous_response": null,
    "attribute_store": {}
  }
}
