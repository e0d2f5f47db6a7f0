"""A value that appeared at the end: one the stores did not hold at the
settled read and hold after the end (the program wrote it at its end, or a
fault put it there). It must be what the program reads when it is absent,
as its source reads it:
  - a setting: its default where the program reads it (the table below);
    the program's own bookkeeping (update checks, the feedback queue, the
    first-start marks, its launcher's path) may hold anything, a window's
    place any place (where the window showed, when it showed), the box
    border's the theme's;
  - a member of wallpaper.json: the default of wallpaper.json's reader; a
    screen's own entry, which the program reads as the default wallpaper
    while it is absent, the default wallpaper's value; a screen's name
    (the program names each screen it knows) any name;
  - a desktop item (one of the program's grid in a desk layout): a file of
    the Desktop folders that no box holds, or the Recycle Bin (the grid
    shows each of them in some cell);
  - a tab, an item in a box's tab, a Desktop file, a user tool: nothing
    (none is there while it is absent), but the program's own launcher.
Each judge here says whether a value is right; None where none is."""
import json
import re

# Settings and the value the program reads while each is absent, as the
# settings file writes it ("true"/"false" for a switch). Found where the
# program reads each (core/data/DataConfig.cpp, the settings centre's pages,
# the desktop layer, the toolbox, the weather and news windows).
SETTING_DEFAULTS = {
    "DVDesktopWindow/dbl_click_hide": False,
    "DVToolboxWindow/collapsed": False,
    "box/color-index": 0,
    "box/color-trans": 65,
    "box/drop_append": True,
    "desk/auto-arrange": False,
    "general/create-desktop-icon": True,
    "general/tray-double-click": "settings",
    "settings/display_lan": 0,
    "settings/quit_confirm": True,
    "settings/todo_reminder_enable": True,
    "settings/icon_select_badge": True,
    "settings/shortcut_no_suffix": False,
    "settings/todo_window_alpha": 180,
    "toolbox/visible": False,
    "update/auto-check": True,
    "wallpaper/dynamic": False,
    "wallpaper/video": "",
    "DVNewsWindow/alpha": 204,
    "DVNewsWindow/max_rows": 20,
    "DVNewsWindow/board": "",
    "DVNewsWindow/source": "baidu-hot",
    "DVNewsWindow/is_open": False,
    "DVNewsWindow/is_top": False,
    "DVNewsWindow/collapsed": False,
    "DVWeatherWindow/alpha": 204,
    "DVWeatherWindow/anim": True,
    "DVWeatherWindow/quake": True,
    "DVWeatherWindow/is_open": False,
    "DVWeatherWindow/is_top": False,
    "DVWeatherWindow/collapsed": False,
    "DVWeatherWindow/cities": "",
    "DVWeatherWindow/city_index": 0,
    "DVWeatherWindow/city_name": "",
    "DVWeatherWindow/city_admin": "",
    "DVWeatherWindow/city_lat": 0,
    "DVWeatherWindow/city_lon": 0,
    "DVWeatherWindow/city_tz": "",
}
# Settings whose value is the program's own (or, for the box border, the
# theme's while absent): any value is right.
OWN_SETTINGS = re.compile(r"^(feedback/|update/(?!auto-check$)|settings/hotkey_defaults$"
                          r"|settings/todo_default_tags_created$|toolbox/created$|%?general/desktop-icon-path$"
                          r"|box/border-|desk/icon-size$)")
# A hot key ("settings/hootkey\<name>"): none while absent (the one a first
# start sets is there from then on).
HOTKEY = re.compile(r"^settings/hootkey[\\/]")
# A window's place.
PLACE = re.compile(r"/geometry(_global)?$")
FALSE_TEXTS = ("false", "0", "")


def setting_text(value):
    """A settings file's text without the quotes it may put around it."""
    value = (value or "").strip()
    return value[1:-1] if len(value) >= 2 and value[0] == value[-1] == '"' else value


def setting_judge(key, shown_judge=None):
    """The judge of a setting that appeared at the end; `shown_judge` judges
    a window's place by where the window showed (None when it did not)."""
    name = key[1:] if key.startswith("%") else key  # "%general": the file's name for the group "general"
    if OWN_SETTINGS.search(key):
        return lambda value: value is not None
    if PLACE.search(name):
        return shown_judge or (lambda value: value is not None)
    if HOTKEY.search(name):
        return lambda value: setting_text(value) == ""
    if name not in SETTING_DEFAULTS:
        return None
    default = SETTING_DEFAULTS[name]
    if isinstance(default, bool):
        return lambda value: value is not None and (setting_text(value).lower() not in FALSE_TEXTS) == default
    if isinstance(default, int):
        def number(value):
            try:
                return float(setting_text(value)) == default
            except ValueError:
                return False
        return number
    return lambda value: setting_text(value) == default


# wallpaper.json's members and what its reader takes while each is absent,
# as the snapshot holds them (JSON texts), by their path in the document.
WALLPAPER_DEFAULTS = {
    "dim": 0, "blur": 0, "fps": 24, "pause-fullscreen": True,
}
SCREEN_DEFAULTS = {
    "mode": "off", "images": [], "folders": [], "interval": 30, "shuffle": False, "video": "",
    "solid": "#101014", "gradient-from": "#1b2735", "gradient-to": "#090a0f",
}
_SCREEN = re.compile(r"^monitors/([^/]+)/(.+)$")


def _same_json(value, default):
    try:
        return json.loads(value) == default
    except (TypeError, ValueError):
        return False


def wallpaper_judge(key, after):
    """The judge of a member of wallpaper.json that appeared at the end;
    `after`: the wallpaper's values after the end (a screen's own entry
    must be the default wallpaper then)."""
    if key == "schema" or key.startswith("labels/"):
        return lambda value: value is not None
    if key in WALLPAPER_DEFAULTS:
        return lambda value: _same_json(value, WALLPAPER_DEFAULTS[key])
    m = _SCREEN.match(key)
    member = m.group(2) if m else key[len("default/"):] if key.startswith("default/") else None
    if member is None:
        return None
    if m:
        # The screen's entry is the default wallpaper's copy, member by member.
        def copy(value):
            default = after.get("default/" + member)
            if default is not None:
                return value == default
            base = member.split("[")[0]
            if any(k.startswith("default/%s[" % base) for k in after):
                return False  # the default wallpaper's list has more in it
            return base in SCREEN_DEFAULTS and _same_json(value, SCREEN_DEFAULTS[base])
        return copy
    if member in SCREEN_DEFAULTS:
        return lambda value: _same_json(value, SCREEN_DEFAULTS[member])
    return None


def desktop_item_judge(path, on_desktop, in_boxes):
    """The judge of a desktop item that appeared at the end (the item's
    value; its cell is judged with it): right for the Recycle Bin ("") and
    for a file or folder `on_desktop` (a function of the path) that no box
    holds (`in_boxes`: the paths the boxes hold after the end)."""
    right = path == "" or (on_desktop(path) and path not in in_boxes)
    return lambda value: right and value is not None
