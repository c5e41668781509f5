#pragma once

// The desktop's default application for a file, found by the freedesktop.org rules
// (mimeapps.list associations, desktop entries), and the command that opens the file with it.

#include <QString>
#include <QStringList>

namespace ui {

struct DesktopApplication
{
    QString desktopFile; // the entry's file; empty when the desktop has no application
    QString program;     // the program to start (its path when found on PATH)
    QStringList arguments;

    bool isValid() const { return !desktopFile.isEmpty(); }
};

// The desktop's default application for the file's type (its MIME type by name and content),
// with the command line that opens `path` in it: the first installed entry of the
// [Default Applications] of the mimeapps.list files (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, then the
// applications folders of XDG_DATA_HOME and XDG_DATA_DIRS, each also as
// "<desktop>-mimeapps.list" for XDG_CURRENT_DESKTOP), else of their [Added Associations], else an
// installed entry that lists the type in its MimeType; entries under [Removed Associations] do not
// count. An entry is installed when its desktop file is found, is not Hidden, and its TryExec and
// Exec programs exist. Invalid when there is none: the file would open nowhere.
DesktopApplication defaultApplicationFor(const QString &path);

} // namespace ui
