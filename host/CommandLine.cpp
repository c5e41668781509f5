// The command-line conventions every zorva-host command shares.
#include "host/CommandLine.h"
#include "platform/dbe/Session.h"

#include "host/Command.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cstdio>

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
    QCommandLineOption helpAll(QStringLiteral("help-all"), QStringLiteral("The same as --help."));
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(helpAll);

    const QString name = QStringLiteral("zorva-host %1").arg(QLatin1String(command));
    if (!parser.parse(QStringList{name} + args)) {
        fail(command, parser.errorText());
        return BadUsage;
    }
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

std::optional<QStringList> processArguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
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

std::optional<QString> sqliteFile(const QString &database)
{
    if (dbe::isPostgresUrl(database))
        return std::nullopt;
    return database.startsWith(QLatin1String("sqlite:")) ? database.mid(7) : database;
}

void quietQtMessages()
{
    if (qEnvironmentVariableIntValue("ZORVA_QT_MESSAGES") != 0)
        return;
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
                return;
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        });
}

} // namespace host
