// The lookup dialogs over a large statement, on SQLite and on PostgreSQL side by side: the time
// from Open to the first painted rows, a search that narrows the rows, and a click on a column
// title (each with the grid painted afterwards); the time and memory of reading every row when
// the user scrolls to the grid's end; the engine's open of the statement reading every row and only
// the first ones. Prints the median of a few runs in milliseconds.
//
//   bench_lookup [--rows N] [--backends sqlite,postgresql]
//                (200,000 rows by default; offscreen unless QT_QPA_PLATFORM says otherwise;
//                 PostgreSQL runs on a throwaway server of the benchmark's own)

#include "data/ModuleGlobals.h"
#include "host/HostSession.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "module/Module.h"
#include "platform/dbe/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ScriptedServices.h"
#include "server/Server.h"
#include "support/PgServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

// Each list of samples in a Figures gets one entry per run. An odd count gives the median a true
// middle value: of 9, 4 and 6 ms it is 6.
constexpr int kRuns = 3;

// Takes its own copy, so sorting leaves the caller's samples in the order they were measured. The
// list must not be empty; for an even count the upper of the two middle values is returned.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

// A line of /proc/self/status in MB ("VmRSS", the resident memory now; "VmHWM", its peak since
// the last resetPeakRss).
double statusMb(const char *name)
{
    // The kernel writes lines such as "VmRSS:   123456 kB". With the name and colon cut off, the
    // first word after trimming is the number, here 123456 / 1024 = 120.6 MB. The colon in the
    // prefix keeps a longer field name from matching. The result is 0 when the file cannot be
    // opened or has no such field.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name) + ':'))
            return line.mid(int(qstrlen(name)) + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Writing 5 to clear_refs sets VmHWM back to the present resident size, so a later reading covers
// only what came after. If the file cannot be opened, nothing is reported and VmHWM still includes
// earlier peaks.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// For statements without a result set. It goes through the "Data_Base" name, so measureBackend
// calls it only after making the session.
void exec(const QString &sql)
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(sql);
    query.exec();
}

// Runs `during` in the modal loop of the next dialog, as soon as it is on screen.
void whileModal(std::function<void(QDialog *)> during)
{
    // Opening a modal dialog blocks its caller, so the work has to come from the event loop the
    // dialog runs itself. A timer of interval 0 fires on each pass of that loop. It lives on the
    // heap because it outlasts this function, and deletes itself once it has found a dialog.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, during = std::move(during)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // No modal dialog yet: the timer keeps running and looks again on the next pass.
        if (!dialog)
            return;
        // Stopped before the callback runs, because the callback may process events itself (the
        // scrolling one does) and the timer would then start it a second time. deleteLater is used
        // since the timer is still emitting its signal here.
        timer->stop();
        timer->deleteLater();
        during(dialog);
    });
    timer->start();
}

// Paints the grid's visible rows now and gives how many the model holds.
int paint(QDialog *dialog, const char *gridName)
{
    auto *grid = dialog->findChild<ui::DataGrid *>(QLatin1String(gridName));
    // Pending layout and update events are delivered first, then repaint() draws at once, where
    // update() would only queue the drawing and leave it out of the measured time. With rows
    // fetched on demand, the count returned is what the model has loaded so far, which may be less
    // than the statement gives.
    QCoreApplication::sendPostedEvents();
    grid->viewport()->repaint();
    return grid->model()->rowCount();
}

// Samples of one dialog on one backend, one entry per run. The click list stays empty for dialogs
// measured without a title click, so its median must not be asked for. The row counts are those of
// the latest run.
struct Figures
{
    std::vector<double> open, search, click;
    int rowsShown = 0;
    int rowsFound = 0;
};

// One use of a dialog: Open until the first rows are painted, a search, a title click.
void measure(Figures &f, const char *gridName, const std::function<void(QDialog *)> &search,
             bool titleClick, const std::function<void()> &open)
{
    // The callback holds references to this function's locals, which works because open() returns
    // only after the dialog is closed. The timer is started after the callback is set up, so that
    // preparation is not counted.
    QElapsedTimer timer;
    whileModal([&](QDialog *dialog) {
        f.rowsShown = paint(dialog, gridName);
        f.open.push_back(ms(timer));
        // A second timer keeps the search and the click apart from the opening time; it is
        // restarted between the two.
        QElapsedTimer step;
        step.start();
        search(dialog);
        f.rowsFound = paint(dialog, gridName);
        f.search.push_back(ms(step));
        if (titleClick) {
            auto *grid = dialog->findChild<ui::DataGrid *>(QLatin1String(gridName));
            step.restart();
            // The header's signal is emitted directly, so the handlers connected to it run without
            // a simulated mouse press. Sections count from 0: this is the second column.
            emit grid->horizontalHeader()->sectionClicked(1);
            paint(dialog, gridName);
            f.click.push_back(ms(step));
        }
        // Ends the dialog's modal loop. Without it open() would not return and the benchmark would
        // hang.
        dialog->reject();
    });
    timer.start();
    open();
}

// The figures of one backend.
struct Backend
{
    const char *name;
    double wholeOpen = 0, firstRowsOpen = 0;
    Figures plain, older, newer, single, multiple;
    int rowsShown = 0;
    double scrollMs = 0;
    double readingPeakMb = 0, keptMb = 0; // above the memory before Open
};

// Takes one backend from an empty database to module shutdown. The steps depend on each other:
// session, module start, connection handed to the module, test table, measurements, shutdown. The
// memory figures come before the timings, since rows read earlier would leave memory behind that
// the process could reuse.
Backend measureBackend(const char *name, const QString &database, int rows)
{
    Backend b{name};
    const bool postgres = dbe::isPostgresUrl(database);
    server::initDatabase(database);
    host::SessionOptions options;
    options.database = database;
    host::HostSession session(options);
    module::startUp();
    module::DBSync(session.handle());
    // Failures reach stderr, apart from the table printed on stdout.
    module::application().setExceptionHandler([](QObject *, const std::exception &error) {
        std::fprintf(stderr, "failure: %s\n", error.what());
    });

    exec(QStringLiteral("CREATE TABLE PRODUTOR_BENCH (ID INTEGER PRIMARY KEY, NOME VARCHAR(60), "
                        "CIDADE VARCHAR(40), UF VARCHAR(2), ATIVO INTEGER)"));
    // Both statements make the same rows: number 1234 becomes 'PRODUTOR 001234 DA SILVA' in
    // 'CIDADE 234'. The names agree on both backends up to 999,999 rows, the most that six digits
    // hold.
    exec(postgres ? QStringLiteral("INSERT INTO PRODUTOR_BENCH SELECT I, 'PRODUTOR ' || "
                                   "lpad(I::text, 6, '0') || ' DA SILVA', 'CIDADE ' || (I % "
                                   "500), 'MS', I % 2 FROM generate_series(1, %1) I")
                        .arg(rows)
                  : QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM "
                                   "N WHERE I < %1) INSERT INTO PRODUTOR_BENCH SELECT I, "
                                   "'PRODUTOR ' || printf('%06d', I) || ' DA SILVA', 'CIDADE ' || "
                                   "(I % 500), 'MS', I % 2 FROM N")
                        .arg(rows));
    // Gives the planner statistics of the freshly filled table now, rather than whenever
    // autovacuum gets to it during the measurements.
    if (postgres)
        exec(QStringLiteral("ANALYZE PRODUTOR_BENCH"));

    const QString statement = QStringLiteral("SELECT ID, NOME, CIDADE, UF FROM PRODUTOR_BENCH");
    // First, while the process has read no rows: the user scrolls the grid to its end, every row
    // read; the memory the rows take, and the most the process took on while reading them.
    QCoreApplication::processEvents();
    // The peak is reset just before the base value is read, so both memory figures are differences
    // from the same starting point.
    resetPeakRss();
    const double before = statusMb("VmRSS");
    QElapsedTimer timer;
    whileModal([&](QDialog *dialog) {
        auto *grid = dialog->findChild<ui::DataGrid *>(QStringLiteral("DBGrid1"));
        // Each jump to the bottom makes the grid ask for more rows, and processing events lets
        // that happen. The loop ends when the model has nothing left to fetch.
        while (grid->model()->canFetchMore({})) {
            grid->scrollToBottom();
            QCoreApplication::processEvents();
        }
        grid->viewport()->repaint();
        // The time is taken before the memory files are read, so reading them is not counted. It
        // includes opening the dialog. The memory is read before reject(), while the dialog still
        // holds its rows.
        b.scrollMs = ms(timer);
        b.keptMb = statusMb("VmRSS") - before;
        b.readingPeakMb = statusMb("VmHWM") - before;
        dialog->reject();
    });
    timer.start();
    F_PesquisaGlobal5->Open(statement, 1, 2, 3, pgWordSearch, QString());

    // The engine alone: every row read at open, and only the first rows (fetch on demand).
    for (bool onDemand : {false, true}) {
        // A new query object for each run, so no rows of the previous one are reused. Its
        // destruction falls after the time is taken and is not measured.
        std::vector<double> alone;
        for (int run = 0; run < kRuns; ++run) {
            dbe::Query query;
            query.setDatabaseName(QStringLiteral("Data_Base"));
            query.setFetchOnDemand(onDemand);
            query.setSql(QStringLiteral("SELECT * FROM (\n") + statement + QStringLiteral("\n)"));
            QElapsedTimer timer;
            timer.start();
            query.open();
            alone.push_back(ms(timer));
        }
        (onDemand ? b.firstRowsOpen : b.wholeOpen) = median(alone);
    }

    // A search text that leaves about one row in a thousand.
    const QString narrow = QStringLiteral("0123");
    // In six-digit numbers up to 200,000, "0123" occurs in 012300 to 012399, in 001230 to 001239
    // and 101230 to 101239, and at the end of 20 more: 140 names, or 0.7 in a thousand.
    auto operatorSearch = [&](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
        // The operator is chosen by its text, so its position in the list does not matter.
        dialog->findChild<QComboBox *>(QStringLiteral("ComboBox2"))
            ->setCurrentIndex(
                dialog->findChild<QComboBox *>(QStringLiteral("ComboBox2"))->findText("Contendo"));
        dialog->findChild<QLineEdit *>(QStringLiteral("Word_Search"))->setText(narrow);
        // The dialogs sharing this search do not all name their button alike; a name that a dialog
        // lacks is skipped.
        for (const char *button : {"B_Localiza", "B_Pesquisa"})
            if (auto *b = dialog->findChild<QAbstractButton *>(QLatin1String(button)))
                b->click();
    };

    // The dialogs take turns within each run, so a slow spell of the machine spreads over them
    // instead of falling on one.
    for (int run = 0; run < kRuns; ++run) {
        measure(
            b.plain, "DBGrid1",
            [&](QDialog *dialog) {
                dialog->findChild<QLineEdit *>(QStringLiteral("Word_Search"))->setText(narrow);
                dialog->findChild<QAbstractButton *>(QStringLiteral("B_Pesquisa"))->click();
            },
            true,
            [&] {
                // This dialog's statement already carries its condition with a parameter, so its
                // search only fills in the text. The other dialogs get a statement without a
                // condition and have column and operator chosen in the form.
                F_PesquisaGlobal->Query->setSql(statement +
                                                QStringLiteral(" WHERE NOME LIKE :WordSearch"));
                F_PesquisaGlobal->WordSearch = true;
                F_PesquisaGlobal->ResultField = 1;
                F_PesquisaGlobal->Open();
            });
        measure(b.older, "DBGrid1", operatorSearch, true,
                [&] { F_PesquisaGlobal2->Open(statement, 1, 2, 1, pgWordSearch); });
        measure(b.newer, "DBGrid1", operatorSearch, true, [&] {
            F_PesquisaGlobal5->Open(statement, 1, 2, 3, pgWordSearch, QStringLiteral("ID"));
        });
        for (auto [figures, multipleSelection] :
             {std::pair{&b.single, false}, std::pair{&b.multiple, true}}) {
            measure(*figures, "cxGrid1DBTableView1", operatorSearch, false, [&] {
                // The same form object serves both selection modes and all runs, and
                // operatorSearch leaves its text in the field. It is cleared so that an opening
                // does not begin with the previous search.
                F_PesquisaGlobal5Report->findChild<QLineEdit *>(QStringLiteral("Word_Search"))
                    ->clear();
                TParametrosPesquisa &p = F_PesquisaGlobal5Report->parametrosPesquisa;
                // For multiple selection a constant column SEL comes first, moving the other
                // columns one place to the right.
                p.Sql = QStringLiteral("SELECT %1ID, NOME, CIDADE, UF, ATIVO FROM PRODUTOR_BENCH")
                            .arg(multipleSelection ? QStringLiteral("0 AS SEL, ") : QString());
                p.utilizaMultiplasSelecao = multipleSelection;
                p.DefaultField = 2;
                F_PesquisaGlobal5Report->Open();
            });
        }
    }
    b.rowsShown = b.plain.rowsShown;

    // The module is shut down while the session still exists, since the session is destroyed only
    // on return. The next backend can then start the module afresh.
    module::libExit();
    module::unload();
    return b;
}

// Prints one line with a cell per backend, in the order of the list. A cell is 13 characters wide,
// like the heading cells in main, so a unit longer than two characters would shift the columns.
void printRow(const char *what, const std::vector<Backend> &backends,
              const std::function<double(const Backend &)> &figure, const char *unit = "ms")
{
    std::printf("  %-46s", what);
    for (const Backend &b : backends)
        std::printf(" %9.1f %-2s", figure(b), unit);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because its constructor picks the platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 200000;
    QStringList wanted = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    const QStringList args = app.arguments();
    // Options are read as name and value pairs. An unknown name is skipped with its value, and a
    // last argument without a value is ignored. A row count that is not a number becomes 0 and is
    // raised to 1.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            rows = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--backends"))
            wanted = args[i + 1].split(QLatin1Char(','));
    }
    server::registerRoutines();
    ui::ScriptedServices services;
    std::vector<Backend> backends;
    QTemporaryDir dir;
    if (wanted.contains(QLatin1String("sqlite")))
        backends.push_back(
            measureBackend("SQLite", dir.filePath(QStringLiteral("lookup.db")), rows));
    if (wanted.contains(QLatin1String("postgresql"))) {
        testsupport::PgServer *server = testsupport::PgServer::instance();
        // Without a PostgreSQL server the reason is printed and the table shows the remaining
        // backends.
        if (!server) {
            std::printf("PostgreSQL: %s\n", qPrintable(testsupport::PgServer::reason()));
        } else {
            const QString name = server->createDatabase();
            backends.push_back(
                measureBackend("PostgreSQL", server->url(name, QStringLiteral("postgres")), rows));
        }
    }

    std::printf("rows: %d (median of %d runs)\n  %-46s", rows, kRuns, "");
    for (const Backend &b : backends)
        std::printf(" %12s", b.name);
    std::printf("\n");
    printRow("engine alone: every row read at open", backends,
             [](const Backend &b) { return b.wholeOpen; });
    printRow("engine alone: first rows on demand", backends,
             [](const Backend &b) { return b.firstRowsOpen; });
    // Pointers to members let one loop print each dialog from any Backend. The click flag must
    // match the titleClick passed to measure, or the median would be taken of an empty list.
    const struct
    {
        const char *name;
        Figures Backend::*figures;
        bool click;
    } dialogs[] = {{"TF_PesquisaGlobal", &Backend::plain, true},
                   {"TF_PesquisaGlobal2", &Backend::older, true},
                   {"TF_PesquisaGlobal5", &Backend::newer, true},
                   {"TF_PesquisaGlobal5Report", &Backend::single, false},
                   {"TF_PesquisaGlobal5Report, multiple selection", &Backend::multiple, false}};
    for (const auto &d : dialogs) {
        std::printf("%s\n", d.name);
        printRow("  open to the first painted rows", backends,
                 [&](const Backend &b) { return median((b.*d.figures).open); });
        // The row count in the label comes from the first backend; both hold the same data.
        printRow(qPrintable(QStringLiteral("  search (%1 rows)")
                                .arg(backends.empty() ? 0 : (backends[0].*d.figures).rowsFound)),
                 backends, [&](const Backend &b) { return median((b.*d.figures).search); });
        if (d.click)
            printRow("  title click", backends,
                     [&](const Backend &b) { return median((b.*d.figures).click); });
    }
    printRow("open, then scroll to the last row", backends,
             [](const Backend &b) { return b.scrollMs; });
    printRow(
        "memory the rows keep (above before Open)", backends,
        [](const Backend &b) { return b.keptMb; }, "MB");
    printRow(
        "most memory while reading them", backends,
        [](const Backend &b) { return b.readingPeakMb; }, "MB");
    if (backends.size() > 1)
        std::printf("(the memory of a backend measured after another reuses what the other "
                    "freed: run --backends with one backend for it)\n");
    std::printf("rows shown at first paint: %d of %d; peak RSS %.1f MB\n",
                backends.empty() ? 0 : backends[0].rowsShown, rows, peakRssMb());
    return 0;
}
