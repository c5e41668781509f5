#pragma once

// The office suite's spreadsheet program (LibreOffice Calc), for what only it does: saving a
// workbook in the format a file name asks for (.xls, .ods, ...), run without a window, and
// opening a spreadsheet for the user to look at.

#include <QString>
#include <QStringList>

namespace xlsx {

class OfficeSuite
{
public:
    // The suite's program ("soffice", else "libreoffice") found on PATH; empty when neither is
    // installed.
    static QString program();

    // The export filter the program saves a file of this name with, chosen by its suffix:
    // .xlsx, .xls, .ods, .csv; any other name (or none) gets the default xlsx format and keeps
    // its name.
    static QString filterFor(const QString &fileName);

    // Has the program load the workbook `source` and save it as `target` in the format of
    // target's name, through a temporary file beside it renamed into place. The program runs
    // headless with a profile of its own, so neither a running office nor a parallel save
    // interferes. Throws std::runtime_error (no program, a failed or timed-out conversion) or
    // io::WriteError (the target cannot be written).
    static void saveAs(const QString &source, const QString &target, int timeoutMs = 180000);

    // The arguments that open a spreadsheet file in the program for viewing: the file as a
    // URL, so no file name can read as an option.
    static QStringList viewArguments(const QString &path);

    // Whether the installed program can show a file at all: a build without a user interface
    // (Debian's -nogui packages, made for servers) only converts files, and started on one for
    // viewing it fails after a while, showing nothing. Told by the window-system plugins
    // (libvclplug_*, other than the headless one) beside the program.
    static bool showsDocuments();
};

} // namespace xlsx
