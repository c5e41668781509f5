// Names typed without accents find the accented ones, on both backends alike: the host window's
// lookups (the owners' statement of the plain dialog, the towns of the operator dialogs), the
// dialogs' own algorithm unchanged (only a-z become capitals); ZORVA.SEM_ACENTO compares.
#include "LookupFixture.h"

#include "data/ModuleGlobals.h"
#include "host/LookupStatements.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "platform/dbe/Query.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using lookuptest::LookupOnBothBackends;

// Runs every case on SQLite and PostgreSQL and adds names whose accents matter. Their IDs start at
// 20, clear of the rows 1 to 6 and 10 to 13 that the base fixture inserts.
class AccentLookup : public LookupOnBothBackends
{
protected:
    void SetUp() override
    {
        LookupOnBothBackends::SetUp();
        // A skip in the base SetUp leaves only that function. Without this check the inserts would
        // run with no session when PostgreSQL is not available.
        if (IsSkipped())
            return;
        exec(QStringLiteral(
            "INSERT INTO ZORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME, FANTASIA, CPF_CNPJ) VALUES "
            "(20, 'AGROPECUÁRIA ÁGUA LIMPA', NULL, '2020'), (21, 'Aguinaldo Ávila', NULL, "
            "'2121'), (22, 'ÇAKIR ØSTERGAARD', NULL, '2222')"));
        exec(QStringLiteral("INSERT INTO ZORVA_FIN.CIDADE (ID_CIDADE, DESCRICAO, UF, "
                            "CODIGO_IBGE) VALUES (20, 'ÁGUA BOA', 'MT', 5100201), "
                            "(21, 'ARAGUAÍNA', 'TO', 1702109), (22, 'CÁCERES', 'MT', 5102504), "
                            "(23, 'Água Clara', 'MS', 5000203)"));
    }

    template <class T> static T *child(QWidget *dialog, const char *name)
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Sorted so that the order of the rows does not matter on either backend; the tests sort the
    // expected names in the same way. A query that is not open gives an empty list.
    static QStringList names(dbe::Query &query, int column)
    {
        QStringList values;
        for (int row = 0; query.isOpen() && row < query.recordCount(); ++row)
            values << query.value(row, column).toString();
        values.sort();
        return values;
    }
};

// The owners' statement of the host window in the plain dialog, in "Conteúdo" mode.
TEST_P(AccentLookup, TheOwnersLookupIgnoresAccentsAndLetterCase)
{
    // The expected names include rows of the base fixture, such as both Josés. "agua" leaves out
    // Aguinaldo, whose name has agui, and "pecuaria agua" matches across the space in AGROPECUÁRIA
    // ÁGUA.
    const struct
    {
        const char *typed;
        QStringList found;
    } cases[] = {
        {"agua", {"AGROPECUÁRIA ÁGUA LIMPA"}},
        {"AGUA", {"AGROPECUÁRIA ÁGUA LIMPA"}},
        {"água", {"AGROPECUÁRIA ÁGUA LIMPA"}},
        {"ÁGUA", {"AGROPECUÁRIA ÁGUA LIMPA"}},
        {"pecuaria agua", {"AGROPECUÁRIA ÁGUA LIMPA"}},
        {"avila", {"Aguinaldo Ávila"}},
        {"jose", {"JOSÉ PEREIRA", "José da Silva"}},
        {"josé", {"JOSÉ PEREIRA", "José da Silva"}},
        {"sao", {}}, // "São João" is a trade name, not a name
        {"cakir ostergaard", {"ÇAKIR ØSTERGAARD"}},
        {"joao o'brien", {"João O'Brien"}},
    };
    TF_PesquisaGlobal &dialog = *F_PesquisaGlobal;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The dialog is one global object used again for each case, so the statement and the
        // settings are given before each Open().
        dialog.Query->setSql(host::ownersLookupStatement());
        dialog.WordSearch = true;
        dialog.ResultField = 2;
        QStringList found;
        // Armed before Open(), which blocks until the dialog ends. The names are read before
        // Escape, while the dialog still runs.
        whileModal([&] {
            child<QRadioButton>(&dialog, "RadioButton1")->setChecked(true);
            child<QLineEdit>(&dialog, "Word_Search")->setText(QString::fromUtf8(c.typed));
            press(child<QLineEdit>(&dialog, "Word_Search"), Qt::Key_Return);
            found = names(*dialog.Query, 1);
            press(child<QWidget>(&dialog, "DBGrid1"), Qt::Key_Escape);
        });
        // Escape cancels, so no key comes back.
        EXPECT_TRUE(dialog.Open().isNull());
        QStringList expected = c.found;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
    // A failure that the module's handler received did not stop the test when it happened; this
    // check makes it visible.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The towns' statement in the operator dialog, searched by DESCRICAO with each letter case.
TEST_P(AccentLookup, TheTownsLookupIgnoresAccentsAndLetterCase)
{
    // ARAGUAÍNA contains AGUA but does not begin with it, so Contendo finds three towns and
    // Iniciado two. For < with b, the three towns in A sort before B once Á counts as A; the rest
    // begin with C, G or S.
    const struct
    {
        const char *op;
        const char *letterCase;
        const char *typed;
        QStringList found;
    } cases[] = {
        {"Contendo", "RadioMaiuscula", "agua", {"ARAGUAÍNA", "Água Clara", "ÁGUA BOA"}},
        {"Iniciado", "RadioMaiuscula", "agua", {"Água Clara", "ÁGUA BOA"}},
        {"Iniciado", "RadioMaiuscula", "água", {"Água Clara", "ÁGUA BOA"}},
        {"Iniciado", "RadioMinuscula", "ÁGUA", {"Água Clara", "ÁGUA BOA"}},
        {"Iniciado", "RadioMaiuscula", "cac", {"CÁCERES"}},
        {"Finalizado", "RadioMaiuscula", "ina", {"ARAGUAÍNA"}},
        {"Contendo", "RadioMaiuscula", "goiania", {"Goiânia"}},
        {"=", "RadioMaiuscula", "cuiaba", {"Cuiabá"}},
        {"<", "RadioMaiuscula", "b", {"Água Clara", "ÁGUA BOA", "ARAGUAÍNA"}},
        // Idêntico compares exactly, accents and letter case included.
        {"Iniciado", "RadioIdentico", "agua", {}},
        {"Iniciado", "RadioIdentico", "Água", {"Água Clara"}},
    };
    const QString towns = host::townsLookupStatement(backend() == testsupport::Backend::Postgres);
    QList<QStringList> found;
    // All searches run in one showing of the dialog; their results are collected here and compared
    // after it has closed.
    whileModal([&] {
        for (const auto &c : cases) {
            auto *columns = child<QComboBox>(F_PesquisaGlobal2, "ComboBox1");
            columns->setCurrentIndex(columns->findText(QStringLiteral("DESCRICAO")));
            auto *operators = child<QComboBox>(F_PesquisaGlobal2, "ComboBox2");
            operators->setCurrentIndex(operators->findText(QLatin1String(c.op)));
            child<QRadioButton>(F_PesquisaGlobal2, c.letterCase)->setChecked(true);
            child<QLineEdit>(F_PesquisaGlobal2, "Word_Search")->setText(QString::fromUtf8(c.typed));
            child<QAbstractButton>(F_PesquisaGlobal2, "B_Pesquisa")->click();
            found << names(*F_PesquisaGlobal2->Query, 2);
        }
        press(child<QWidget>(F_PesquisaGlobal2, "DBGrid1"), Qt::Key_Escape);
    });
    EXPECT_TRUE(F_PesquisaGlobal2->Open(towns, 2, 3, 1, pgWordSearch).isNull());
    // The loop indexes found by case, so a count that differs must stop the test first.
    ASSERT_EQ(found.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        QStringList expected = cases[i].found;
        expected.sort();
        EXPECT_EQ(found[int(i)], expected)
            << cases[i].op << " " << cases[i].letterCase << " " << cases[i].typed;
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The newer dialog confirms a search that finds one town at once: "cac" confirms CÁCERES, and
// "agua" no longer confirms ARAGUAÍNA alone, it finds the two ÁGUAs too.
TEST_P(AccentLookup, TheNewerDialogConfirmsOnlyWhatOneTownMatches)
{
    const QString towns = host::townsLookupStatement(backend() == testsupport::Backend::Postgres);
    // A confirmed search returns the key, 22 for CÁCERES; a cancelled one returns a null QVariant.
    for (const auto &[typed, confirmed] :
         {std::pair{"cac", QVariant(qint64(22))}, std::pair{"agua", QVariant()}}) {
        SCOPED_TRACE(typed);
        // typed = typed copies the value because a structured binding cannot be captured directly
        // in C++17.
        whileModal([&, typed = typed] {
            child<QLineEdit>(F_PesquisaGlobal5, "Word_Search")->setText(QString::fromUtf8(typed));
            press(child<QLineEdit>(F_PesquisaGlobal5, "Word_Search"), Qt::Key_Return);
            // The search for "cac" has closed the dialog by now, so only "agua" comes here; its
            // three rows are ÁGUA BOA, ARAGUAÍNA and Água Clara.
            if (F_PesquisaGlobal5->isVisible()) { // more than one: the first current, cancel
                EXPECT_EQ(F_PesquisaGlobal5->Query->recordCount(), 3);
                F_PesquisaGlobal5->reject();
            }
        });
        EXPECT_EQ(
            F_PesquisaGlobal5->Open(towns, 2, 3, 3, pgWordSearch, QStringLiteral("DESCRICAO")),
            confirmed);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, AccentLookup,
                         ::testing::Values(testsupport::Backend::Sqlite,
                                           testsupport::Backend::Postgres),
                         [](const auto &info) {
                             // The backend's name becomes the suffix of each test's name in place
                             // of an index. GoogleTest accepts only letters, digits and
                             // underscores there.
                             return std::string(testsupport::backendName(info.param));
                         });

} // namespace
