#pragma once

// What every zorva-host command does the same way with its command line: the help options and
// the usage line that names the command, messages prefixed with the command's name, the
// database argument, and a batch command's quiet output.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace host {

// Prints "zorva-host COMMAND: text" on stderr.
void fail(const char *command, const QString &text);

// Parses a command's arguments with the help options added (-h, --help, -?, and --help-all,
// which is the same as --help: no command takes Qt's own options). Returns the exit code when
// the command ends here: 0 after printing the help ("Usage: zorva-host COMMAND [options]"), 2
// after printing the problem (an unknown option, a missing value, an unexpected argument).
// Needs no application object and no display.
std::optional<int> parseCommandLine(QCommandLineParser &parser, const char *command,
                                    const QString &description, const QStringList &args);

// The arguments of the process (without the program name) as Qt strings, or nothing after
// printing the problem when one is not valid UTF-8: Qt would carry such bytes as U+FFFD, and a
// file name would silently name another file.
std::optional<QStringList> processArguments(int argc, char **argv);

// Who a command's session logs on as. A PostgreSQL URL may name a user of its own
// (dbe::postgresUrlUser), and then the server logs that user on whatever else is said: a user
// named beside it (`given`, from `givenAs`: "--user") that is another one (letter case aside)
// is refused, printing both with exit 2 (nothing returned). Otherwise the URL's user, else
// `given`, else `fallback`.
struct GivenUser
{
    QString name;   // empty: none given
    QString source; // how the message names where it came from ("--user")
};
std::optional<QString> sessionUser(const char *command, const QString &database,
                                   const GivenUser &given, const QString &fallback);

// The SQLite file that a database argument names ("sqlite:PATH" or a plain path); nothing for
// a server URL. An empty result means the argument names no file at all.
std::optional<QString> sqliteFile(const QString &database);

// Where the first byte that is not valid UTF-8 lies in a text read from a file: its line (from
// 1) and its offset in the bytes (from 0). Nothing when the whole text is valid.
struct BytePosition
{
    int line = 1;
    qsizetype offset = 0;
};
std::optional<BytePosition> firstInvalidUtf8(const QByteArray &bytes);

// A failure as a command tells it: its message, or "out of memory" for an allocation that failed.
QString failureText(const std::exception &error);

// Batch commands print only their own messages: Qt's debug, information and warning messages
// (a missing XDG_RUNTIME_DIR, font set-up notes) are dropped; critical and fatal ones still
// print. ZORVA_QT_MESSAGES=1 keeps them all, for diagnosis.
void quietQtMessages();

} // namespace host
