// Saving through the office suite's spreadsheet program, run headless.
#include "OfficeSuite.h"

#include "io/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <stdexcept>

namespace xlsx {

namespace {

// Export filters by suffix: "suffix:filter name[:options]" as --convert-to takes them.
struct Format
{
    const char *suffix;
    const char *filter;
};

// The first entry is the fallback in filterFor. The part before the first colon also gives saveAs
// the suffix of the file to look for.
constexpr Format kFormats[] = {
    {"xlsx", "xlsx:Calc MS Excel 2007 XML"},
    {"xls", "xls:MS Excel 97"},
    {"ods", "ods:calc8"},
    // Comma separated, double-quoted texts, UTF-8.
    {"csv", "csv:Text - txt - csv (StarCalc):44,34,76"},
};

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The last lines the program wrote, for the error message.
QString outputOf(QProcess &process)
{
    // Both channels are read, errors first, and cut to the last 400 characters. Silence gives an
    // empty string, so the message does not end in a bare colon.
    const QString text =
        QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput())
            .trimmed();
    return text.isEmpty() ? QString() : QStringLiteral(": ") + text.right(400);
}

} // namespace

QString OfficeSuite::program()
{
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString OfficeSuite::filterFor(const QString &fileName)
{
    // Only the part after the last dot counts, in any letter case: "report.v2.ODS" gives the ods
    // filter.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const Format &format : kFormats)
        if (suffix == QLatin1String(format.suffix))
            return QLatin1String(format.filter);
    return QLatin1String(kFormats[0].filter);
}

void OfficeSuite::saveAs(const QString &source, const QString &target, int timeoutMs)
{
    const QString office = program();
    if (office.isEmpty())
        fail(QStringLiteral("the office suite's spreadsheet program (LibreOffice Calc: soffice) "
                            "is not installed"));
    // Holds the profile and the converted file, and is removed on every way out. Declared before
    // the process so that it is destroyed after it.
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(work.errorString()));
    const QString outDir = work.filePath(QStringLiteral("out"));
    const QString filter = filterFor(target);

    QProcess process;
    process.setProgram(office);
    process.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
         QStringLiteral("--nologo"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
         QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
         QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir,
         QFileInfo(source).absoluteFilePath()});
    process.start();
    if (!process.waitForStarted())
        fail(QStringLiteral("cannot start %1: %2").arg(office, process.errorString()));
    // A negative timeout waits without limit.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed program to be gone before its folder is removed.
        process.waitForFinished();
        fail(QStringLiteral("%1 did not finish saving %2 within %3 s")
                 .arg(office, QDir::toNativeSeparators(target))
                 .arg(timeoutMs / 1000));
    }
    // The program names its output after the source, with the filter's suffix.
    const QString produced = QDir(outDir).filePath(QFileInfo(source).completeBaseName() +
                                                   QLatin1Char('.') + filter.section(u':', 0, 0));
    // For source "book.v2.xlsx" and target "sales.ods" this is "book.v2.ods" in the out folder;
    // the target's own name plays no part until the copy.
    QFile in(produced);
    // An exit code of 0 is not enough: the file must also exist and have content. The target has
    // not been touched up to this point.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !in.open(QIODevice::ReadOnly) || in.size() == 0)
        fail(QStringLiteral("%1 could not save %2 (exit code %3)%4")
                 .arg(office, QDir::toNativeSeparators(target))
                 .arg(process.exitCode())
                 .arg(outputOf(process)));

    io::OutputFile out(target);
    // Copies 1 MiB at a time, so memory use does not grow with the workbook; 2.5 MiB takes three
    // rounds.
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // An empty chunk alone could just mean the end of the file; only with an error set is it a
        // failure.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            fail(QStringLiteral("cannot read %1: %2").arg(produced, in.errorString()));
        out.write(chunk);
    }
    // Must come last: an exception in the loop skips it, so a partial copy is not put in place.
    out.commit();
}

QStringList OfficeSuite::viewArguments(const QString &path)
{
    return {QStringLiteral("--calc"),
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)};
}

bool OfficeSuite::showsDocuments()
{
    const QString found = program();
    if (found.isEmpty())
        return false;
    // The program found on PATH may be a link; the plugins lie beside the real file, so links are
    // resolved first.
    const QDir folder = QFileInfo(QFileInfo(found).canonicalFilePath()).dir();
    // One plugin other than svp is enough. A folder with only libvclplug_svplo.so gives false, as
    // does one with no plugins; adding libvclplug_gtk3lo.so gives true.
    for (const QString &plugin :
         folder.entryList({QStringLiteral("libvclplug_*")}, QDir::Files | QDir::System))
        if (!plugin.startsWith(QLatin1String("libvclplug_svp")))
            return true;
    return false;
}

} // namespace xlsx
