#pragma once
// Where the screen saver's pages come from: a downloaded preset's folder, a
// "web" folder beside the program, or the built-in pages written out to
// $XDG_DATA_HOME/VXGlimra/web.
#include <string>
#include <vector>

namespace vx {

struct SaverSettings;

// The folder of the program's own file; empty when the path is 260 characters
// or longer or cannot be had.
std::string ProgramFolder();

// "web" beside the program; empty when the program folder is unknown (a
// relative "web" would depend on the current folder).
std::string SideWebFolder();

// Folder and name joined with one "/" (the name alone for an empty folder).
std::string JoinPath(const std::string &folder, const std::string &name);

// The six built-in pages, in the order they are written.
const std::vector<std::string> &BuiltinPageNames();

// The built-in folder, after (re)writing all six pages into it.
std::string BuiltinWebRoot();

// The web root of a full-screen or preview run.
std::string ResolveWebRoot(const SaverSettings &settings);

// The start page to open inside the chosen web root: the configured page when
// that root holds it, otherwise "index.html" (every fallback root has one).
std::string ResolveStartPage(const SaverSettings &settings, const std::string &webRoot);

// The web root of the configuration window.
std::string ResolveConfigWebRoot();

} // namespace vx
