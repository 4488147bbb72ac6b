#pragma once
// What the program knows of the workstation: the user's name and desktop
// folder. Tests inject both.

#include <QString>

namespace rt {

// The name of the user running the program (the login name).
QString userName();
// The user's desktop folder (the XDG desktop directory: the DESKTOP entry
// of ~/.config/user-dirs.dirs, else $HOME/Desktop), without a trailing '/'.
QString desktopFolder();

namespace test {
// An empty text goes back to the real value.
void setUserName(const QString& name);
void setDesktopFolder(const QString& folder);
} // namespace test

} // namespace rt
