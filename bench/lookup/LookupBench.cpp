// The lookup dialogs over a large statement: the time from Open to the first painted rows, a
// search that narrows the rows, and a click on a column title (each with the grid painted
// afterwards), and the peak resident memory. Prints the median of a few runs in milliseconds.
//
//   bench_lookup [--rows N]   (200,000 rows by default; offscreen unless QT_QPA_PLATFORM says
//                              otherwise)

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

constexpr int kRuns = 3;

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

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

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
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, during = std::move(during)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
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
    QCoreApplication::sendPostedEvents();
    grid->viewport()->repaint();
    return grid->model()->rowCount();
}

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
    QElapsedTimer timer;
    whileModal([&](QDialog *dialog) {
        f.rowsShown = paint(dialog, gridName);
        f.open.push_back(ms(timer));
        QElapsedTimer step;
        step.start();
        search(dialog);
        f.rowsFound = paint(dialog, gridName);
        f.search.push_back(ms(step));
        if (titleClick) {
            auto *grid = dialog->findChild<ui::DataGrid *>(QLatin1String(gridName));
            step.restart();
            emit grid->horizontalHeader()->sectionClicked(1);
            paint(dialog, gridName);
            f.click.push_back(ms(step));
        }
        dialog->reject();
    });
    timer.start();
    open();
}

void print(const char *name, const Figures &f)
{
    std::printf("%-28s open→first paint %7.1f ms   search (%d rows) %7.1f ms", name, median(f.open),
                f.rowsFound, median(f.search));
    if (!f.click.empty())
        std::printf("   title click %7.1f ms", median(f.click));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 200000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rows"));
    if (at >= 0 && at + 1 < args.size())
        rows = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lookup.db"));
    server::initDatabase(path);
    server::registerRoutines();
    host::SessionOptions options;
    options.database = path;
    host::HostSession session(options);
    ui::ScriptedServices services;
    module::startUp();
    module::DBSync(session.handle());
    module::application().setExceptionHandler([](QObject *, const std::exception &error) {
        std::fprintf(stderr, "failure: %s\n", error.what());
    });

    exec(QStringLiteral("CREATE TABLE PRODUTOR_BENCH (ID INTEGER PRIMARY KEY, NOME VARCHAR(60), "
                        "CIDADE VARCHAR(40), UF VARCHAR(2), ATIVO INTEGER)"));
    exec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I "
                        "< %1) INSERT INTO PRODUTOR_BENCH SELECT I, 'PRODUTOR ' || "
                        "printf('%06d', I) || ' DA SILVA', 'CIDADE ' || (I % 500), "
                        "'MS', I % 2 FROM N")
             .arg(rows));
    std::printf("rows: %d (median of %d runs), peak RSS after loading %.1f MB\n", rows, kRuns,
                peakRssMb());

    const QString statement = QStringLiteral("SELECT ID, NOME, CIDADE, UF FROM PRODUTOR_BENCH");
    // The engine alone: every row read at open, and only the first rows (fetch on demand).
    for (bool onDemand : {false, true}) {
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
        std::printf("the engine alone, opening the statement, %-24s %7.1f ms\n",
                    onDemand ? "first rows on demand:" : "every row at open:", median(alone));
    }
    // A search text that leaves about one row in a thousand.
    const QString narrow = QStringLiteral("0123");
    auto operatorSearch = [&](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
        dialog->findChild<QComboBox *>(QStringLiteral("ComboBox2"))
            ->setCurrentIndex(
                dialog->findChild<QComboBox *>(QStringLiteral("ComboBox2"))->findText("Contendo"));
        dialog->findChild<QLineEdit *>(QStringLiteral("Word_Search"))->setText(narrow);
        for (const char *button : {"B_Localiza", "B_Pesquisa"})
            if (auto *b = dialog->findChild<QAbstractButton *>(QLatin1String(button)))
                b->click();
    };

    Figures plain, older, newer, single, multiple;
    for (int run = 0; run < kRuns; ++run) {
        measure(
            plain, "DBGrid1",
            [&](QDialog *dialog) {
                dialog->findChild<QLineEdit *>(QStringLiteral("Word_Search"))->setText(narrow);
                dialog->findChild<QAbstractButton *>(QStringLiteral("B_Pesquisa"))->click();
            },
            true,
            [&] {
                F_PesquisaGlobal->Query->setSql(statement +
                                                QStringLiteral(" WHERE NOME LIKE :WordSearch"));
                F_PesquisaGlobal->WordSearch = true;
                F_PesquisaGlobal->ResultField = 1;
                F_PesquisaGlobal->Open();
            });
        measure(older, "DBGrid1", operatorSearch, true,
                [&] { F_PesquisaGlobal2->Open(statement, 1, 2, 1, pgWordSearch); });
        measure(newer, "DBGrid1", operatorSearch, true, [&] {
            F_PesquisaGlobal5->Open(statement, 1, 2, 3, pgWordSearch, QStringLiteral("ID"));
        });
        for (auto [figures, multipleSelection] :
             {std::pair{&single, false}, std::pair{&multiple, true}}) {
            measure(*figures, "cxGrid1DBTableView1", operatorSearch, false, [&] {
                F_PesquisaGlobal5Report->findChild<QLineEdit *>(QStringLiteral("Word_Search"))
                    ->clear();
                TParametrosPesquisa &p = F_PesquisaGlobal5Report->parametrosPesquisa;
                p.Sql = QStringLiteral("SELECT %1ID, NOME, CIDADE, UF, ATIVO FROM PRODUTOR_BENCH")
                            .arg(multipleSelection ? QStringLiteral("0 AS SEL, ") : QString());
                p.utilizaMultiplasSelecao = multipleSelection;
                p.DefaultField = 2;
                F_PesquisaGlobal5Report->Open();
            });
        }
    }
    print("TF_PesquisaGlobal", plain);
    print("TF_PesquisaGlobal2", older);
    print("TF_PesquisaGlobal5", newer);
    print("TF_PesquisaGlobal5Report", single);
    print("  multiple selection", multiple);
    std::printf("rows shown at first paint: %d of %d; peak RSS %.1f MB\n", plain.rowsShown, rows,
                peakRssMb());
    module::libExit();
    module::unload();
    return 0;
}
