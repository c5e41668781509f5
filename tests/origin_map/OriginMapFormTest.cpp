// The origin map filter form on the offscreen platform, with scripted dialogs.
#include "OriginMapFixture.h"

#include "data/ModuleGlobals.h"
#include "forms/TF_Preview.h"
#include "platform/report/Report.h"
#include "platform/report/ScreenViewer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlTextLocalizer.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/LanguageDispatcher.h"
#include "platform/ui/ScriptedServices.h"
#include "reports/origin_map/TF_RMapaProcedencia.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace fixture;

namespace {

class OriginMapForm : public ::testing::Test
{
protected:
    explicit OriginMapForm(Journal journal = Journal::WriteAheadLog)
        : db(testsupport::Backend::Sqlite, journal)
    {
        db.addCompany(2, "FRIGORIFICO DOIS", "99");
        db.addLot({.numero = 11});
        db.addLot({.numero = 22, .empresa = 2});
        app.setExceptionHandler([this](QObject *, const std::exception &error) {
            failures << QString::fromUtf8(error.what());
        });
        form = TF_Print_Form5::create<TF_RMapaProcedencia>(app, &dispatcher);
        form->show();
        form->DATA_INICIO->setDate(QDate(2026, 3, 10));
        form->DATA_FIM->setDate(QDate(2026, 3, 10));
    }
    ~OriginMapForm() override
    {
        delete form;
        EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    }

    void click(const char *button)
    {
        form->findChild<QToolButton *>(QLatin1String(button))->click();
    }
    QStringList lots()
    {
        QStringList result;
        dbe::Query &query = *form->reportRun().Q_RELATORIO;
        for (query.first(); !query.eof(); query.next())
            result << query.fieldByName("LOTE").asString();
        return result;
    }
    QString pdfPath() const { return QFileInfo(db.path()).dir().filePath("printed.pdf"); }

    Database db;
    ui::ScriptedServices services;
    ui::Application app;
    ui::LanguageDispatcher dispatcher{{"Portuguese", "Spanish", "English"}};
    TF_RMapaProcedencia *form = nullptr;
    QStringList failures;
};

// A period that is empty or ends before it starts is refused with a warning; no query runs.
TEST_F(OriginMapForm, IncompleteOrReversedPeriodIsRefusedWithoutRunningTheQueries)
{
    struct Case
    {
        QDate start, end;
        const char *message;
    };
    const char *missing = "Informe a data inicial e a data final !";
    for (const Case &c :
         {Case{QDate(2026, 3, 11), QDate(2026, 3, 10),
               "A data inicial não pode ser maior que a data final !"},
          Case{QDate(), QDate(2026, 3, 10), missing}, Case{QDate(2026, 3, 10), QDate(), missing},
          Case{QDate(), QDate(), missing}}) {
        SCOPED_TRACE(c.message);
        form->DATA_INICIO->setDate(c.start);
        form->DATA_FIM->setDate(c.end);
        const qsizetype before = services.messages().size();
        click("B_Visualiza");

        ASSERT_EQ(services.messages().size(), before + 1);
        EXPECT_EQ(services.messages().last().text, QString::fromUtf8(c.message));
        EXPECT_EQ(services.messages().last().icon, ui::MessageIcon::Warning);
        EXPECT_EQ(services.messages().last().buttons, int(ui::MessageButton::Ok));
        EXPECT_FALSE(form->reportRun().Q_RELATORIO->isOpen());
        EXPECT_TRUE(services.printRequests().isEmpty());
    }
}

// A clerk clicks into the start date, types it, Enter to the end date, types it, and one Tab
// leaves for the ordering.
TEST_F(OriginMapForm, DatesAreTypedAndLeftWithOneKey)
{
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QLineEdit *start = form->DATA_INICIO;
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(start->width() / 2, start->height() / 2));
    ASSERT_TRUE(form->DATA_INICIO->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "01/03/2026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(form->DATA_FIM->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "31/03/2026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(form->cxOrdenacao->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(form->choice().dataInicio, QDate(2026, 3, 1));
    EXPECT_EQ(form->choice().dataFim, QDate(2026, 3, 31));
}

// Dates typed as a clerk types them over the months the fields showed are the dates both queries
// receive; a text that is no date says "Data inválida", keeps the user in that field, and no
// query runs.
TEST_F(OriginMapForm, TypedDatesAreTheDatesTheQueriesReceive)
{
    ui::ControlTextLocalizer localizer;
    ASSERT_TRUE(localizer.loadFromFile(qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
                                       "/platform/ui/traducaodevexpress.sample.ini"));
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    ui::ControlTextLocalizer::setCurrent(&localizer);
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    services.setPrintAnswer(false);
    const struct
    {
        QDate startShown, endShown;
        const char *start, *end; // typed after a click into each field
        QDate from, to;          // null: no run
    } cases[] = {
        {{2026, 2, 15}, {2026, 2, 15}, "01012026", "31012026", {2026, 1, 1}, {2026, 1, 31}},
        {{2026, 2, 15}, {2026, 2, 15}, "01/01/2026", "31/01/2026", {2026, 1, 1}, {2026, 1, 31}},
        {{2026, 4, 30}, {2026, 4, 30}, "01/05/2026", "31/05/2026", {2026, 5, 1}, {2026, 5, 31}},
        {{2025, 6, 1}, {2025, 6, 1}, "01012025", "31122025", {2025, 1, 1}, {2025, 12, 31}},
        {{2026, 2, 28}, {2026, 2, 28}, "01032026", "31032026", {2026, 3, 1}, {2026, 3, 31}},
        {{2026, 3, 10}, {2026, 3, 10}, "01/02/2028", "29/02/2028", {2028, 2, 1}, {2028, 2, 29}},
        {{2026, 3, 10}, {2026, 3, 10}, "01/02/2026", "31/02/2026", {}, {}},
        {{2026, 3, 10}, {2026, 3, 10}, "00/01/2026", "31/01/2026", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        form->reportRun().Q_RELATORIO->close();
        form->reportRun().Q_ResumoGx->close();
        form->DATA_INICIO->setDate(c.startShown);
        form->DATA_FIM->setDate(c.endShown);
        services.clearRecord();
        for (const auto &[field, keys] :
             {std::pair{form->DATA_INICIO, c.start}, {form->DATA_FIM, c.end}}) {
            QTest::mouseClick(field, Qt::LeftButton, {},
                              QPoint(field->width() / 4, field->height() / 2));
            QTest::keyClicks(field, keys);
        }
        click("B_Imprime"); // a toolbar button: the focus stays in the end date
        QApplication::processEvents();
        if (!c.from.isValid()) {
            QStringList texts;
            for (const auto &m : services.messages())
                texts << m.text;
            EXPECT_EQ(texts.join(" / ").toStdString(), "Data inválida");
            EXPECT_FALSE(form->reportRun().Q_RELATORIO->isOpen());
            EXPECT_TRUE(form->DATA_INICIO->hasFocus() || form->DATA_FIM->hasFocus());
            continue;
        }
        for (dbe::Query *query : {form->reportRun().Q_RELATORIO, form->reportRun().Q_ResumoGx}) {
            ASSERT_TRUE(query->isOpen());
            EXPECT_EQ(query->paramByName("DATA_INICIO").value().toDate(), c.from);
            EXPECT_EQ(query->paramByName("DATA_FIM").value().toDate(), c.to);
        }
        EXPECT_TRUE(services.messages().isEmpty());
    }
    ui::ControlTextLocalizer::setCurrent(nullptr);
}

// The company field shows the company a run is for: the session's current company when the
// user may see it, else the list's first; a company picked with the keys is the next run's.
TEST_F(OriginMapForm, TheCompanyFieldShowsTheCompanyARunIsFor)
{
    db.addCompany(3, "FRIGORIFICO TRES", "77", false); // not the user's to see
    db.addLot({.numero = 33, .empresa = 3});
    const struct
    {
        int session;
        const char *shown;
        const char *lot;
    } cases[] = {
        {2, " 02 - FRIGORIFICO DOIS", "22"},
        {1, " 01 - FRIGORIFICO UM", "11"},
        {3, " 01 - FRIGORIFICO UM", "11"},  // may not see it: the list's first
        {99, " 01 - FRIGORIFICO UM", "11"}, // no such company
    };
    services.setPrintAnswer(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.session);
        form->close();
        db.setCurrentCompany(c.session);
        form->show();
        form->DATA_INICIO->setDate(QDate(2026, 3, 10));
        form->DATA_FIM->setDate(QDate(2026, 3, 10));
        EXPECT_EQ(form->DBLookupComboBox1->currentText(), QString::fromUtf8(c.shown));
        click("B_Imprime");
        EXPECT_EQ(lots(), QStringList{c.lot});
    }

    // The user moves to the next company with the arrow key.
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->DBLookupComboBox1->setFocus();
    QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
    EXPECT_EQ(form->DBLookupComboBox1->currentText(), " 02 - FRIGORIFICO DOIS");
    click("B_Imprime");
    EXPECT_EQ(lots(), QStringList{"22"});
    EXPECT_TRUE(services.messages().isEmpty());
}

TEST_F(OriginMapForm, ImprimeGoesThroughThePrintDialog)
{
    services.setPrintAnswer(false);
    click("B_Imprime");
    EXPECT_EQ(services.printRequests().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(pdfPath()));

    services.setPrintAnswer(true, 0, 0, pdfPath());
    click("B_Imprime");
    EXPECT_EQ(services.printRequests().size(), 2);
    EXPECT_TRUE(QFileInfo(pdfPath()).size() > 0);
}

// While the preview is open a second click on either button is dropped; closing the preview
// releases it.
TEST_F(OriginMapForm, VisualizaShowsThePreviewAndDropsClicksMeanwhile)
{
    bool previewSeen = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(F_Preview);
        previewSeen = F_Preview->isVisible();
        EXPECT_EQ(F_Preview->viewer()->report(), &form->reportRun().ppRelatorio());
        click("B_Imprime");
        click("B_Visualiza");
        F_Preview->close();
    });
    click("B_Visualiza");

    EXPECT_TRUE(previewSeen);
    EXPECT_TRUE(services.printRequests().isEmpty());
    EXPECT_EQ(F_Preview, nullptr);
    EXPECT_EQ(lots(), QStringList{"11"});
}

// The form's own caption wins over the template's translated "Relatorio"; the template's
// buttons still follow the language.
TEST_F(OriginMapForm, LanguageSwitchKeepsTheFormsOwnCaption)
{
    const QString title =
        QStringLiteral("Mapa Demonstrativo Procedência  com Peso Morto de Bovinos");
    for (const auto &[language, view] : {std::pair{2, "&Ver"}, {3, "&View"}, {1, "&Visualiza"}}) {
        dispatcher.setActiveLanguage(language);
        EXPECT_EQ(form->windowTitle(), title) << language;
        EXPECT_EQ(form->findChild<QToolButton *>("B_Visualiza")->text(), view) << language;
    }
}

// Pages are produced under the busy cursor; the print dialog and the open preview wait for the
// user without it.
TEST_F(OriginMapForm, ARunShowsTheBusyCursorWhileItWorks)
{
    QList<bool> busyWhileProducing;
    auto isBusy = [] {
        return QGuiApplication::overrideCursor() &&
               QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    report::Report &report = form->reportRun().ppRelatorio();
    report.beforePrint = [&, userLabel = report.beforePrint](report::Report &r) {
        busyWhileProducing << isBusy();
        userLabel(r);
    };
    services.setPrintAnswer(false);
    services.setOnMessage([&](const auto &) { ADD_FAILURE() << "no message expected"; });
    click("B_Imprime");
    bool busyInPreview = true;
    QTimer::singleShot(0, [&] {
        busyInPreview = isBusy();
        F_Preview->close();
    });
    click("B_Visualiza");

    EXPECT_EQ(busyWhileProducing, QList<bool>({true, true}));
    EXPECT_FALSE(busyInPreview);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "restored after the run";
}

// A desk file in rollback-journal mode, where a transaction can keep readers out.
class OriginMapFormInRollbackJournal : public OriginMapForm
{
protected:
    OriginMapFormInRollbackJournal() : OriginMapForm(Journal::Rollback) {}
};

// A user who may see no company gets a form without one, and a run says so instead of
// printing a blank page; on both backends.
class OriginMapFormWithoutCompany : public ::testing::TestWithParam<testsupport::Backend>
{
};

TEST_P(OriginMapFormWithoutCompany, SaysThereIsNoCompanyInsteadOfABlankPage)
{
    Database db(GetParam());
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    db.addLot({.numero = 11});
    db.exec(QStringLiteral("DELETE FROM ZORVA.PERMISSAO_EMPRESA"));
    db.setCurrentCompany(1);
    ui::ScriptedServices services;
    ui::Application app;
    QStringList failures;
    app.setExceptionHandler([&failures](QObject *, const std::exception &error) {
        failures << QString::fromUtf8(error.what());
    });
    std::unique_ptr<TF_RMapaProcedencia> form(
        TF_Print_Form5::create<TF_RMapaProcedencia>(app, nullptr));
    form->show();
    form->DATA_INICIO->setDate(QDate(2026, 3, 10));
    form->DATA_FIM->setDate(QDate(2026, 3, 10));
    EXPECT_EQ(form->DBLookupComboBox1->count(), 0);
    EXPECT_EQ(form->DBLookupComboBox1->currentText(), "");

    for (const char *button : {"B_Visualiza", "B_Imprime"}) {
        SCOPED_TRACE(button);
        services.clearRecord();
        form->findChild<QToolButton *>(QLatin1String(button))->click();
        ASSERT_EQ(services.messages().size(), 1);
        EXPECT_EQ(services.messages()[0].text, origin_map::noCompanyMessage());
        EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Warning);
        EXPECT_FALSE(form->reportRun().Q_RELATORIO->isOpen());
        EXPECT_EQ(F_Preview, nullptr);
        EXPECT_TRUE(services.printRequests().isEmpty());
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, OriginMapFormWithoutCompany,
                         ::testing::Values(testsupport::Backend::Sqlite,
                                           testsupport::Backend::Postgres),
                         [](const auto &info) {
                             return std::string(testsupport::backendName(info.param));
                         });

// Another connection holding the database: the run gives up at the first wait that outlasts
// the busy timeout (5 s), with the database's text, which the error handler translates; the
// form is ready for the next run. The lock is let go after 12 s: a run that waited out the
// timeout more than once would get through instead.
TEST_F(OriginMapFormInRollbackJournal, LockedDatabaseGivesUpAndTheFormStaysUsable)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::seconds(12));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    services.setPrintAnswer(false);
    click("B_Imprime");
    EXPECT_EQ(failures, QStringList{"database is locked"});
    failures.clear();
    EXPECT_FALSE(form->isActionRunning());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    release.join();
    sqlite3_close(other);
    click("B_Imprime");
    EXPECT_EQ(lots(), QStringList{"11"});
    EXPECT_EQ(services.printRequests().size(), 1);
}

TEST_F(OriginMapForm, ShowingResetsTheDatesToTodayAndClosingClosesTheCompanyList)
{
    form->close();
    EXPECT_FALSE(form->Q_Empresa->isOpen());
    form->show();
    EXPECT_TRUE(form->Q_Empresa->isOpen());
    EXPECT_EQ(form->DATA_INICIO->date(), QDate::currentDate());
    EXPECT_EQ(form->DATA_FIM->date(), QDate::currentDate());
}

} // namespace
