"""The settings file edited as text, from outside the program: what the
self-test's plants write into it (a value set back, a section taken out)."""


def set_ini_value(path, key, value):
    """Sets section/key in an INI file as text (a planted change)."""
    section, name = key.rsplit("/", 1) if "/" in key else ("", key)
    lines = open(path, encoding="utf-8").read().splitlines()
    current = ""
    for i, line in enumerate(lines):
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            current = s[1:-1]
        elif current == section and "=" in s and s.split("=", 1)[0].strip() == name:
            lines[i] = "%s=%s" % (name, value)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def remove_ini_section(path, section):
    """Takes a whole section out of an INI file as text (a planted loss)."""
    out, current = [], ""
    for line in open(path, encoding="utf-8").read().splitlines():
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            current = s[1:-1]
        if current != section:
            out.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")



def put_ini_value(path, key, value):
    """Sets section/key in an INI file as text, adding the key (and its
    section) where the file has none (a planted change)."""
    section, name = key.rsplit("/", 1) if "/" in key else ("", key)
    lines = open(path, encoding="utf-8").read().splitlines()
    current, found, end_of_section = "", False, None
    for i, line in enumerate(lines):
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            current = s[1:-1]
            continue
        if current == section:
            end_of_section = i + 1 if s else end_of_section or i
            if "=" in s and s.split("=", 1)[0].strip() == name:
                lines[i] = "%s=%s" % (name, value)
                found = True
    if not found:
        if end_of_section is None:
            lines += ["", "[%s]" % section, "%s=%s" % (name, value)]
        else:
            lines.insert(end_of_section, "%s=%s" % (name, value))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
