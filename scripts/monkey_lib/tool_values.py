"""The toolbox's user tools (the data folder's Modules/Modules.json): each
tab's name, each tool's fields (its name, program, icon, parameters, start
folder, the run as administrator and start with the program switches, ...)
and the order of the tabs and of the tools in each tab. A member a tool file
leaves out reads as the program reads it (an empty text, a switch off), so
a member written later with that value is the same. Read into a snapshot's
"tools", judged by value (an order: no two turned round), and planted by
--self-test."""
import json
import os

PATH = os.path.join("Modules", "Modules.json")
# A tool's members as the program reads them, each with its value when absent.
TOOL_TEXTS = ("name", "path", "icon", "param", "version", "new_days", "start_folder", "id", "tips")
TOOL_FLAGS = ("admin", "auto_start")
TABS_ORDER = "order of the tabs"
ORDER = "order "  # + a tab's key: the order of its tools
PLANTS = ("a user tool",)


def _text(node, name):
    value = node.get(name, "") if isinstance(node, dict) else ""
    return value if isinstance(value, str) else json.dumps(value)


def tool_fields(tool):
    """A tool's members as the program reads them, as one text."""
    fields = {name: _text(tool, name) for name in TOOL_TEXTS}
    fields.update({name: bool(tool.get(name, False)) if isinstance(tool, dict) else False for name in TOOL_FLAGS})
    return json.dumps(fields, ensure_ascii=False, sort_keys=True)


def _key(node, n, kind):
    """A tab's or a tool's key: its id, else its place among its kind."""
    ident = _text(node, "id")
    return "%s %s" % (kind, ident) if ident else "%s #%d" % (kind, n + 1)


def values(path, tools):
    """Adds the tool file at `path` to a snapshot's "tools" (a dict)."""
    with open(path, "rb") as f:
        doc = json.loads(f.read().decode("utf-8-sig"))
    if not isinstance(doc, dict):
        raise ValueError("the tool file is not an object")
    tools["version"] = _text(doc, "version")
    tabs = doc.get("tabs") if isinstance(doc.get("tabs"), list) else []
    order = []
    for n, tab in enumerate(tabs):
        tab_key = _key(tab, n, "tab")
        order.append(tab_key)
        tools[tab_key] = _text(tab, "name")
        tool_order = []
        for m, tool in enumerate(tab.get("tools") or [] if isinstance(tab, dict) else []):
            tool_key = "%s/%s" % (tab_key, _key(tool, m, "tool"))
            tool_order.append(tool_key)
            tools[tool_key] = tool_fields(tool)
        tools[ORDER + tab_key] = json.dumps(tool_order, ensure_ascii=False)
    tools[TABS_ORDER] = json.dumps(order, ensure_ascii=False)


def order_kept(before, after):
    """True when every two keys in both orders (JSON lists) that stood one
    before the other still do (keys that came or went are judged as keys)."""
    try:
        was, now = json.loads(before), json.loads(after)
    except (TypeError, ValueError):
        return False
    common = [k for k in was if k in now]
    return [k for k in now if k in common] == common


def judge(key, before):
    """The judge of an order after the end (`before`: its value at the
    settled read), or None where a value must stay the same."""
    if is_part(key):
        return lambda value: value is not None and order_kept(before, value)
    return None


def is_part(key):
    """True for a key that is part of another (an order): a row is named by its own key."""
    return key == TABS_ORDER or key.startswith(ORDER)


# ---------------------------------------------------------------- plants

def plant(name, data_root, settled):
    """A user tool's program changed in the tool file; (what was done, what
    the report must name), or None when the file holds no tool."""
    path = os.path.join(data_root, PATH)
    tools = sorted(k for k in settled["tools"] if "/tool " in k and not is_part(k))
    if not tools or not os.path.exists(path):
        return None
    with open(path, encoding="utf-8-sig") as f:
        doc = json.load(f)
    for n, tab in enumerate(doc.get("tabs") or []):
        for m, tool in enumerate(tab.get("tools") or []):
            key = "%s/%s" % (_key(tab, n, "tab"), _key(tool, m, "tool"))
            if key == tools[0]:
                tool["path"] = str(tool.get("path", "")) + ".planted"
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(doc, f, ensure_ascii=False)
                return "%s: its program changed" % key, "%s changed" % key
    return None
