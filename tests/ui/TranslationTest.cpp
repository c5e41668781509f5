// Language switching of a form's texts, the message dialog texts, and the control-text
// localizer with the shipped sample file.
#include "ui/ControlTextLocalizer.h"
#include "ui/DateEdit.h"
#include "ui/DialogServices.h"
#include "ui/LanguageDispatcher.h"
#include "ui/ScriptedServices.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A form with one widget or action of each kind the tests look at, tied to a dispatcher of three
// languages. The constructor registers the texts; a test then switches the dispatcher and reads
// the results from the form's objects or from the translator. The dispatcher is declared before
// the form, so it is destroyed after the form and its children.
struct FormTranslatorTest : ::testing::Test
{
    // Languages are numbered from 1 in this order, so 2 is Spanish and 3 is English. The texts
    // given to addText and addString follow the same order.
    ui::LanguageDispatcher dispatcher{{"Portuguese", "Spanish", "English"}};
    QDialog form;
    QPushButton *button = new QPushButton("&Sair", &form);
    QLabel *label = new QLabel("Empresa", &form);
    QAction *action = new QAction("Imprime", &form);
    QLineEdit *edit = new QLineEdit(&form);
    ui::FormTranslator *translator = new ui::FormTranslator(&form, &dispatcher);

    FormTranslatorTest()
    {
        // The translator finds its targets by object name, so these names must match the first
        // argument of the addText calls.
        button->setObjectName("B_Sair");
        label->setObjectName("L_Empresa");
        action->setObjectName("Imprime1");
        edit->setObjectName("E_Codigo");
        // An empty name means the form itself, whose caption is the window title.
        translator->addText({}, "caption", {"Relatorio", "Reporte", "Report"});
        translator->addText("B_Sair", "caption", {"&Sair", "&Salir", "E&xit"});
        translator->addText("B_Sair", "hint", {"Fechar a janela", "Cierre la ventana", "Close"});
        translator->addText("L_Empresa", "caption", {"Empresa", "Empresa", "Company"});
        translator->addText("Imprime1", "caption", {"Imprime", "Imprime", "Print"});
        // Strings without a widget: string() returns them, and message boxes take their captions
        // from them.
        translator->addString("warning", {"Warning", "Advertencia", "Warning"});
        translator->addString("cancel", {"Cancel", "Cancelar", "Cancel"});
    }
    // Goes back to language 1 while the form and translator still exist, so that message captions,
    // which are read without naming a translator, do not stay in the language a test ended with.
    ~FormTranslatorTest() override { dispatcher.setActiveLanguage(1); }
};

TEST_F(FormTranslatorTest, followsTheDispatcherAndLeavesFontsAndDataAlone)
{
    QFont font("Liberation Sans", 8);
    button->setFont(font);
    // No text is registered for E_Codigo, so what the user typed must survive the switch.
    edit->setText("123");
    dispatcher.setActiveLanguage(3);
    EXPECT_EQ(form.windowTitle(), "Report");
    EXPECT_EQ(button->text(), "E&xit");
    EXPECT_EQ(button->toolTip(), "Close");
    EXPECT_EQ(label->text(), "Company");
    EXPECT_EQ(action->text(), "Print");
    EXPECT_EQ(button->font(), font);
    EXPECT_EQ(edit->text(), "123");
    EXPECT_EQ(translator->currentLanguage(), 3);

    dispatcher.setActiveLanguage(2);
    EXPECT_EQ(button->text(), "&Salir");
    EXPECT_EQ(translator->string("cancel"), "Cancelar");
}

TEST_F(FormTranslatorTest, languagesItLacksChangeNothing)
{
    dispatcher.setActiveLanguage(2);
    // Valid numbers are 1 to 3. These lie just below, just above and under zero, and each must
    // leave Spanish in force.
    for (int unknown : {0, 4, -1})
        dispatcher.setActiveLanguage(unknown);
    EXPECT_EQ(button->text(), "&Salir");
    EXPECT_EQ(translator->currentLanguage(), 2);
}

TEST_F(FormTranslatorTest, messageBoxesTakeTheLanguagesCaptions)
{
    // Records the message boxes instead of showing them, so it has to exist before the first
    // showMessage.
    ui::ScriptedServices services;
    dispatcher.setActiveLanguage(2);
    ui::showMessage("Data inválida", ui::MessageIcon::Warning);
    EXPECT_EQ(ui::messageDialogText("cancel"), "Cancelar");
    dispatcher.setActiveLanguage(1);
    ui::showMessage("Data inválida", ui::MessageIcon::Warning);
    ASSERT_EQ(services.messages().size(), 2);
    // showMessage was given no title, so the warning icon's caption comes from the "warning"
    // string of the language active at that moment.
    EXPECT_EQ(services.messages().at(0).title, "Advertencia");
    EXPECT_EQ(services.messages().at(1).title, "Warning");
}

QString sampleFile()
{
    return qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR", QT_TESTCASE_SOURCEDIR "/..") +
           "/platform/ui/traducaodevexpress.sample.ini";
}

struct LocalizerCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Counts from 0 in the file's order, English, Portuguese, Spanish, unlike the dispatcher's
    // numbers, which start at 1.
    int index;
    bool active;
    const char *key;
    const char *expected;
};

class LocalizerTexts : public ::testing::TestWithParam<LocalizerCase>
{
};

TEST_P(LocalizerTexts, fromTheSelectedLanguageOrBuiltIn)
{
    const LocalizerCase &c = GetParam();
    ui::ControlTextLocalizer localizer;
    ASSERT_TRUE(localizer.loadFromFile(sampleFile())) << qPrintable(localizer.errorString());
    EXPECT_EQ(localizer.languages(), QStringList({"English", "Portuguese", "Spanish"}));
    // An index past the last language, such as 7 of three, is accepted and makes text() fall back
    // to the built-in English.
    localizer.setLanguageIndex(c.index);
    localizer.setActive(c.active);
    EXPECT_EQ(localizer.text(c.key), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizerTexts,
    ::testing::Values(LocalizerCase{"Portuguese", 1, true, "DateEdit.Today", "Hoje"},
                      LocalizerCase{"Spanish", 2, true, "DateEdit.Clear", "Borrar"},
                      LocalizerCase{"English", 0, true, "Grid.Total", "Total"},
                      LocalizerCase{"InactiveIsBuiltIn", 1, false, "DateEdit.Today", "Today"},
                      LocalizerCase{"IndexBeyondIsBuiltIn", 7, true, "DateEdit.Clear", "Clear"},
                      LocalizerCase{"UnknownKeyIsEmpty", 1, true, "No.Such.Key", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The build puts the control-text file beside the host, so the date edits of a Brazilian desk
// say "Hoje" and "Limpar".
TEST(ControlTextLocalizerTest, builtHostHasThePortugueseTextsBesideIt)
{
    const QString beside = qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + "/bin";
    ASSERT_TRUE(QFile::exists(beside + "/zorva-host")) << "build the host first";
    ui::ControlTextLocalizer localizer;
    ASSERT_TRUE(localizer.loadFromFile(beside + "/traducaodevexpress.ini"))
        << qPrintable(localizer.errorString());
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    EXPECT_EQ(localizer.text("DateEdit.Today"), "Hoje");
    EXPECT_EQ(localizer.text("DateEdit.Clear"), "Limpar");
}

TEST(ControlTextLocalizerTest, missingOrForeignFileLoadsNothing)
{
    QTemporaryDir dir;
    QFile foreign(dir.filePath("other.ini"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("[Something]\nKey=Value\n");
    // Closing flushes the buffered bytes, so the localizer reads the complete file.
    foreign.close();
    ui::ControlTextLocalizer localizer;
    for (const QString &path : {dir.filePath("missing.ini"), foreign.fileName()}) {
        EXPECT_FALSE(localizer.loadFromFile(path));
        EXPECT_FALSE(localizer.errorString().isEmpty());
        EXPECT_TRUE(localizer.languages().isEmpty());
    }
}

TEST(DateEditTest, dateOnlyWithEmptyStateAndLocalizedActions)
{
    ui::ControlTextLocalizer localizer;
    ASSERT_TRUE(localizer.loadFromFile(sampleFile()));
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    // The date edit takes its texts from this shared pointer. It is set after the last ASSERT, so
    // no early return can leave it pointing at a destroyed localizer.
    ui::ControlTextLocalizer::setCurrent(&localizer);

    ui::DateEdit edit;
    edit.setDate(QDate(2024, 2, 29));
    EXPECT_EQ(edit.text(), "29/02/2024");
    edit.clearAction()->trigger();
    // Clearing gives a state of its own with no valid date, not some default day.
    EXPECT_TRUE(edit.isNull());
    EXPECT_FALSE(edit.date().isValid());
    edit.retranslate();
    EXPECT_EQ(edit.todayAction()->text(), "Hoje");
    EXPECT_EQ(edit.clearAction()->text(), "Limpar");
    // The localizer dies with this test, so the shared pointer must be reset first.
    ui::ControlTextLocalizer::setCurrent(nullptr);
}

} // namespace
