#include "platform/fs/UserDirs.h"

#include <gtest/gtest.h>

#include <string>

using platform::userDirFromText;

// The file as xdg-user-dirs writes it and as people and other programs edit
// it; every row reads XDG_DESKTOP_DIR with $HOME = /home/me.
TEST(UserDirs, EntriesAreReadAsTheShellTextTheyAre)
{
    struct Case {
        const char *why;
        std::string text;
        const char *desktop;
    } cases[] = {
        {"as xdg-user-dirs writes it", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/me/Schreibtisch"},
        {"an absolute folder", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"unquoted, normalised", "XDG_DESKTOP_DIR=/srv//desk/./\n", "/srv/desk"},
        {"blanks before the name, CR LF ends", "  \tXDG_DESKTOP_DIR=\"$HOME/D\"\r\n", "/home/me/D"},
        {"text after the closing quote", "XDG_DESKTOP_DIR=\"$HOME/D\" # moved\n", "/home/me/D"},
        {"escapes as the shell takes them", "XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\" \\$c \\\\d \\`e\"\n",
         "/home/me/a \"b\" $c \\d `e"},
        {"$HOME alone is home", "XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/me"},
        {"$HOMEX is no variable, and relative", "XDG_DESKTOP_DIR=\"$HOMEX/D\"\n", ""},
        {"relative", "XDG_DESKTOP_DIR=\"Desktop\"\n", ""},
        {"a quote that does not close", "XDG_DESKTOP_DIR=\"$HOME/D\n", ""},
        {"a raw NUL", std::string("XDG_DESKTOP_DIR=\"/srv/a\0b\"\n", 27), ""},
        {"the last usable entry counts", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\nXDG_DESKTOP_DIR=\"rel\"\n", "/b"},
        {"another name, a longer name", "XDG_DOCUMENTS_DIR=\"/docs\"\nXDG_DESKTOP_DIRS=\"/x\"\n", ""},
        {"an entry without its line end", "XDG_DESKTOP_DIR=\"/last\"", "/last"},
        // A path's readers trim its ends: a last name ending in a blank would
        // name another folder for them, so the entry is not used.
        {"a last name that ends in a blank", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"$HOME/x \\$a /\"\n", "/a"},
        {"a blank inside names", "XDG_DESKTOP_DIR=\"$HOME/my desk /d\"\n", "/home/me/my desk /d"},
        {"nothing", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(userDirFromText(c.text, "DESKTOP", "/home/me"), c.desktop) << c.why;
    }
}
