// The command-line conventions every zorva-host command shares.
#include "host/CommandLine.h"
#include "platform/dbe/Session.h"

#include "host/Command.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cstdio>
#include <new>

namespace host {

void fail(const char *command, const QString &text)
{
    std::fprintf(stderr, "zorva-host %s: %s\n", command, qPrintable(text));
}

std::optional<int> parseCommandLine(QCommandLineParser &parser, const char *command,
                                    const QString &description, const QStringList &args)
{
    parser.setApplicationDescription(description);
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
        QStringLiteral("Displays this help."));
    // A separate option rather than another name of help, because the hidden flag applies to a
    // whole option and the help text should still list the first one.
    QCommandLineOption helpAll(QStringLiteral("help-all"), QStringLiteral("The same as --help."));
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(helpAll);

    const QString name = QStringLiteral("zorva-host %1").arg(QLatin1String(command));
    // parse() returns false on a bad option, where process() would end the program itself. It
    // takes the first string as the program's name, so one is put before the arguments.
    if (!parser.parse(QStringList{name} + args)) {
        fail(command, parser.errorText());
        return BadUsage;
    }
    // Tested before the positional arguments, so "--help extra" prints the help and returns
    // Success. An unknown option has already failed above, even beside --help.
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        // Without an application object the parser names "<executable_name>", with one the
        // executable alone; the usage line names the command.
        static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
        QString text = parser.helpText();
        text.replace(usage, QStringLiteral("Usage: ") + name);
        std::printf("%s", qPrintable(text));
        return Success;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail(command,
             QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
        return BadUsage;
    }
    return std::nullopt;
}

std::optional<QString> sessionUser(const char *command, const QString &database,
                                   const GivenUser &given, const QString &fallback)
{
    const QString urlUser = dbe::postgresUrlUser(database);
    if (urlUser.isEmpty())
        return given.name.isEmpty() ? fallback : given.name;
    // With the URL user "app", a given "APP" passes and the result is "app", as the URL spells it;
    // a given "other" is refused. The fallback is not compared, so it never causes a refusal.
    if (!given.name.isEmpty() && given.name.compare(urlUser, Qt::CaseInsensitive) != 0) {
        fail(command, QStringLiteral("the database URL logs on as '%1' and %2 names '%3': give "
                                     "one user, in the URL or in %2")
                          .arg(urlUser, given.source, given.name));
        return std::nullopt;
    }
    return urlUser;
}

std::optional<QStringList> processArguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        // A new decoder for each argument keeps one argument's error from counting against the
        // next. Stateless makes a sequence cut off at the end of the argument an error, instead of
        // being held back for more input. hasError() means something only after the conversion to
        // QString below has run.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString arg = utf8(QByteArrayView(argv[i]));
        if (utf8.hasError()) {
            std::fprintf(stderr,
                         "zorva-host: argument %d is not valid UTF-8 ('%s'); name files and "
                         "values in UTF-8\n",
                         i, qPrintable(arg));
            return std::nullopt;
        }
        args << arg;
    }
    return args;
}

std::optional<BytePosition> firstInvalidUtf8(const QByteArray &bytes)
{
    // Read as unsigned, since plain char may be signed and bytes from 0x80 up would then compare
    // as negative.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    int line = 1;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        int follow = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the first continuation byte
        if (c < 0x80) {
            line += c == '\n';
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. They
        // end in the last branch, as do stray continuation bytes and anything above 0xF4.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                low = 0xA0; // no overlong forms
            else if (c == 0xED)
                high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // nothing beyond U+10FFFF
        } else {
            return BytePosition{line, i};
        }
        // A sequence cut short or broken is told at the byte that starts it.
        for (int k = 1; k <= follow; ++k) {
            // Checked before b[i + k] is read, so a sequence cut off by the end of the text is
            // never read past it.
            if (i + k >= n)
                return BytePosition{line, i};
            const unsigned char next = b[i + k];
            // Only the first continuation byte has the narrowed range. ED A0 80, a surrogate,
            // fails at k = 1 because A0 is above 9F; in ED 9F A0 the same byte passes at k = 2.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return BytePosition{line, i};
        }
        // The skipped bytes are all 0x80 or above, so no newline is missed in the line count.
        i += follow + 1;
    }
    return std::nullopt;
}

QString failureText(const std::exception &error)
{
    // The cast to a pointer gives null for other exceptions instead of throwing, and it also
    // matches classes derived from bad_alloc.
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("out of memory");
    return QString::fromUtf8(error.what());
}

std::optional<QString> sqliteFile(const QString &database)
{
    if (dbe::isPostgresUrl(database))
        return std::nullopt;
    // The prefix is 7 characters long and matched with its letter case: "sqlite:a.db" gives
    // "a.db", and "sqlite:" alone gives an empty string.
    return database.startsWith(QLatin1String("sqlite:")) ? database.mid(7) : database;
}

void quietQtMessages()
{
    // An unset variable, or one that is not a number, reads as 0 and so leaves the messages
    // dropped.
    if (qEnvironmentVariableIntValue("ZORVA_QT_MESSAGES") != 0)
        return;
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
                return;
            // An installed handler replaces Qt's own output, so the message is formatted here to
            // keep Qt's message pattern. After a fatal message Qt still aborts once the handler
            // returns.
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        });
}

} // namespace host
