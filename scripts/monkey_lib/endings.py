"""What a right end looks like when a run's own action ends the program: the
quit entry of the desktop menu (and of the tray menu) asks first only while
the setting "settings/quit_confirm" is on, and a run may turn it off (the
settings centre's "显示退出确认框", the quit dialog's "不再显示"); the host
window's own menu, whose only entries are "设置中心" and "退出", quits at once."""

QUIT_CONFIRM = "settings/quit_confirm"
QUIT_ENTRY = "退出"
HOST_MENU = ("设置中心", "退出")


def quit_asks(settings):
    """True when the quit entry asks before it quits, as the settings file
    holds it (section/key -> text); the setting is on when it is absent."""
    value = settings.get(QUIT_CONFIRM)
    return value is None or value.strip().lower() not in ("false", "0")


def right_quit(chosen, settings, labels):
    """Why an end with 0 right after an action is the user's own quit, or
    None when it is not. `chosen`: the menus the action chose an entry of,
    each as (the texts of the menu's entries, the text chosen); `labels`
    gives every form of a text (its translations)."""
    quit_forms = labels(QUIT_ENTRY)
    host_forms = [labels(t) for t in HOST_MENU]
    for entries, text in chosen:
        if text not in quit_forms:
            continue
        if len(entries) == len(HOST_MENU) and all(entries & forms for forms in host_forms):
            return "the host window's own menu, whose quit entry quits at once"
        if not quit_asks(settings):
            return "the quit entry, which asks nothing while %s is off" % QUIT_CONFIRM
    return None
