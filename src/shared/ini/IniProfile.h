#pragma once
// One key of a settings text as a text, read and set without Qt by the rules
// of IniSyntax.h, for a program that keeps a few texts in the desktop
// program's settings file (the updater's "update" keys). What `findText`
// gives is what the desktop program's settings store gives as that key's
// text, and what `setText` makes reads back in the desktop program with
// every key it held and the new value.
//
// Keys are full names, the group and "/" before the name ("update/cid"),
// compared as the desktop compares them: letter case counts, "[%General]"
// is the group "general", the last line of a key wins. Texts are UTF-8. A
// line with a NUL byte inside the text is read as if it were not there, as
// the desktop reads it.
#include <string>

namespace ini {

enum class Lookup {
    Missing, // the text holds no such key
    Text,    // a text, a list (as an empty text), a value whose text is empty (@Invalid(), @Rect(...)),
             // or ASCII bytes (@ByteArray(...), up to a NUL byte)
    NoText,  // a streamed value (@Variant, @DateTime) or bytes that are no UTF-8 text
};

// The value of the key (see above); `value` is set only for Lookup::Text.
Lookup findText(const std::string &text, const std::string &key, std::string &value);

// The text with the key `group`/`name` set to `value`: the value of the
// key's last line is replaced in place, or a line is added after the last
// entry of the group's last section, or the section is added at the end
// (also where either of the first two would not read back, a line before
// it carried on over the edit, and the section does).
// Everything else keeps its bytes; a tail of NUL bytes (IniSyntax.h) goes.
// A line with a NUL byte inside (which the desktop program does not read)
// keeps its bytes; the edit goes where the lines that can be read put it.
// False, with `out` untouched, when the result would not read back as the
// text with only this key changed (say after an open quote at the end), or
// when the text is no settings text at all (NUL bytes and no line that
// reads as a key: IniSyntax.h, ReadableLines).
bool setText(const std::string &text, const std::string &group, const std::string &name, const std::string &value,
             std::string &out);

} // namespace ini
