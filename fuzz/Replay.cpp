// Replays a fuzz target's corpus with the ordinary compiler: every file of the folders given goes
// through the target once, so the test suite catches a regression of anything fuzzing found.
// Inputs listed in the known-faults file (--known FILE: "target/file  reason" lines) fail
// because of faults being fixed elsewhere; they run in a child process and are reported without
// failing the replay.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

void runInput(const QByteArray &bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                           size_t(bytes.size()));
}

// Runs an input in a child process; true when it still fails.
bool stillFails(const QByteArray &bytes)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(STDERR_FILENO); // its report is the known one
        runInput(bytes);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// "target/file" -> reason, from the known-faults file.
QHash<QString, QString> knownFaults(const QString &path)
{
    QHash<QString, QString> known;
    for (const QByteArray &raw : contents(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype blank = line.indexOf(u' ');
        known.insert(line.left(blank), blank < 0 ? QString() : line.mid(blank).trimmed());
    }
    return known;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    QHash<QString, QString> known;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--known") && i + 1 < argc) {
            known = knownFaults(QString::fromLocal8Bit(argv[++i]));
            continue;
        }
        if (QFileInfo(arg).isDir()) {
            for (const QFileInfo &file :
                 QDir(arg).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                files << file.filePath();
        } else {
            files << arg;
        }
    }

    int replayed = 0, knownStill = 0;
    for (const QString &path : std::as_const(files)) {
        const QFileInfo file(path);
        const QString key = file.dir().dirName() + QLatin1Char('/') + file.fileName();
        const QByteArray bytes = contents(path);
        if (known.contains(key)) {
            if (stillFails(bytes)) {
                ++knownStill;
                std::fprintf(stderr, "known fault, still failing: %s (%s)\n", qPrintable(key),
                             qPrintable(known.value(key)));
            } else {
                std::fprintf(stderr,
                             "known fault did not fail here: %s; once its fault is "
                             "fixed, remove it from the known-faults file\n",
                             qPrintable(key));
            }
            continue;
        }
        std::fprintf(stderr, "replaying %s\n", qPrintable(key));
        runInput(bytes);
        ++replayed;
    }
    std::printf("%d inputs replayed, %d known faults still failing\n", replayed, knownStill);
    return 0;
}
