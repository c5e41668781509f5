// The export dialog as a user drives it, on the offscreen platform with scripted dialogs: its
// controls, the save in each format with the path typed or chosen, several saves in one
// showing, and the release of the dialog and of its hidden report form template.
#include "ExportFixture.h"
#include "support/XlsxReader.h"

#include "data/ModuleGlobals.h"
#include "forms/TF_RelatorioExportar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace exporttest;

namespace {

const QString kNoPath =
    QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");

// The dialog's controls by their names.
struct Controls
{
    explicit Controls(QWidget *dialog)
        : window(dialog),
          format(dialog->findChild<QComboBox *>(QStringLiteral("cxComboFormaExportar"))),
          path(dialog->findChild<QLineEdit *>(QStringLiteral("caminho"))),
          fileButton(dialog->findChild<QToolButton *>(QStringLiteral("b_arquivo"))),
          save(dialog->findChild<QToolButton *>(QStringLiteral("B_Localiza")))
    {}
    bool complete() const { return format && path && fileButton && save; }
    bool activate() const
    {
        QApplication::setActiveWindow(window);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    // Types a format into the combo's text, as a user would.
    void typeFormat(const QString &text) const
    {
        format->lineEdit()->selectAll();
        QTest::keyClicks(format->lineEdit(), text);
    }
    void typePath(const QString &text) const
    {
        path->setFocus();
        path->selectAll();
        QTest::keyClicks(path, text);
    }

    QWidget *window;
    QComboBox *format;
    QLineEdit *path;
    QToolButton *fileButton;
    QToolButton *save;
};

class ExportDialog : public ExportTest
{
protected:
    // Shows the dialog through exportar_relatorio and runs `script` on it once it is up; the
    // script closes it (or it is closed after the script).
    void runDialog(const std::function<void(Controls &)> &script)
    {
        query = lines();
        // The dialog's creation processes waiting events, so the script waits for it to show.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = F_RelatorioExportar;
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            Controls controls(dialog);
            EXPECT_TRUE(controls.complete());
            if (controls.complete()) {
                EXPECT_TRUE(controls.activate());
                script(controls);
            }
            if (F_RelatorioExportar)
                F_RelatorioExportar->close();
        });
        poll.start();
        form->exportar_relatorio(query.get(), &report, 7);
        EXPECT_FALSE(poll.isActive()) << "the dialog never showed";
    }

    std::unique_ptr<dbe::Query> query;
};

TEST_F(ExportDialog, ShowsFormatPathAndSaveAndReleasesItselfWhenClosed)
{
    bool checked = false;
    runDialog([&](Controls &c) {
        auto *dialog = static_cast<TF_RelatorioExportar *>(c.window);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->objectName(), QStringLiteral("F_RelatorioExportar"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Exportar"));
        EXPECT_EQ(dialog->Q_Registro, query.get());
        EXPECT_EQ(dialog->ppRelatorio, &report);
        EXPECT_EQ(dialog->NumeroTotalColunas, 7);
        ASSERT_NE(F_Print_Form5, nullptr) << "the dialog's own report form template";
        EXPECT_FALSE(F_Print_Form5->isVisible());

        EXPECT_EQ(c.save->text(), QStringLiteral("&Salvar"));
        EXPECT_EQ(c.save->statusTip(), QStringLiteral("Salvar"));
        EXPECT_TRUE(c.save->isVisible());
        for (const char *hidden : {"b_detalhe", "b_imprime", "b_grafico"})
            EXPECT_FALSE(dialog->findChild<QToolButton *>(QLatin1String(hidden))->isVisible())
                << hidden;
        EXPECT_TRUE(dialog->findChild<QToolButton *>(QStringLiteral("B_Sair"))->isVisible());
        EXPECT_TRUE(c.format->isEditable());
        EXPECT_EQ(c.format->count(), 2);
        EXPECT_EQ(c.format->itemText(0), QStringLiteral("Excel"));
        EXPECT_EQ(c.format->itemText(1), QStringLiteral("PDF"));
        EXPECT_EQ(c.format->currentIndex(), 0) << "Excel is selected when shown";
        EXPECT_TRUE(c.path->text().isEmpty());
        QStringList labels;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->alignment() & Qt::AlignRight)
                labels << label->text();
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Formato"), QStringLiteral("Caminho")}));

        // Tab order after the toolbar: format, path, file button.
        c.format->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), c.path);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), c.fileButton);

        // Esc closes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        checked = true;
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(F_RelatorioExportar, nullptr) << "released when it closes";
    EXPECT_EQ(F_Print_Form5, nullptr) << "its hidden template goes with it";
    EXPECT_TRUE(services.messages().isEmpty());
}

struct SaveCase
{
    const char *name;
    QString format;     // typed into the format's text; empty: left at "Excel"
    QString typedPath;  // under the output folder; {out} stands for it
    QString chosenPath; // answered by the file dialog instead, when set
    QStringList files;  // the output folder's files afterwards
    QString message;    // the only message shown
    ui::MessageIcon icon;
};

TEST_F(ExportDialog, EachSaveWritesTheFileItsFormatAndPathName)
{
    const SaveCase cases[] = {
        {"empty path", {}, {}, {}, {}, kNoPath, ui::MessageIcon::Information},
        {"PDF with the path typed",
         QStringLiteral("PDF"),
         QStringLiteral("{out}/mapa"),
         {},
         {QStringLiteral("mapa.pdf")},
         kExported,
         ui::MessageIcon::Information},
        {"PDF with the path chosen",
         QStringLiteral("pdf"),
         {},
         QStringLiteral("{out}/mapa.xlsx"),
         {QStringLiteral("mapa.xlsx.pdf")},
         kExported,
         ui::MessageIcon::Information},
        {"a typed text that names no format",
         QStringLiteral("Word"),
         QStringLiteral("{out}/w"),
         {},
         {QStringLiteral("w.pdf")},
         kExported,
         ui::MessageIcon::Information},
        {"Excel under an .xls name",
         {},
         QStringLiteral("{out}/linhas.xls"),
         {},
         {QStringLiteral("linhas.xls")},
         kViewQuestion,
         ui::MessageIcon::Question},
        {"PDF into a missing folder",
         QStringLiteral("PDF"),
         QStringLiteral("{out}/nada/m"),
         {},
         {},
         QStringLiteral("the folder does not exist"),
         ui::MessageIcon::Error},
    };
    for (const SaveCase &sc : cases) {
        for (const QString &file : entries(out))
            QFile::remove(path(file));
        services.clearRecord();
        services.setSaveFileName(QString(sc.chosenPath).replace(QStringLiteral("{out}"), out));
        if (sc.icon == ui::MessageIcon::Question)
            services.queueAnswer(ui::MessageButton::No); // not to view the spreadsheet
        bool focusInPath = false;
        bool stillOpen = false;
        runDialog([&](Controls &c) {
            if (!sc.format.isEmpty())
                c.typeFormat(sc.format);
            if (!sc.typedPath.isEmpty())
                c.typePath(QString(sc.typedPath).replace(QStringLiteral("{out}"), out));
            if (!sc.chosenPath.isEmpty()) {
                c.fileButton->click();
                EXPECT_EQ(c.path->text(),
                          QString(sc.chosenPath).replace(QStringLiteral("{out}"), out))
                    << sc.name;
            }
            c.format->setFocus(); // the save takes the focus away from the edited control
            c.save->click();
            focusInPath = QApplication::focusWidget() == c.path;
            stillOpen = c.window->isVisible();
        });
        EXPECT_EQ(entries(out), sc.files) << sc.name;
        ASSERT_EQ(services.messages().size(), 1) << sc.name;
        EXPECT_TRUE(services.messages()[0].text.contains(sc.message))
            << sc.name << ": " << services.messages()[0].text.toStdString();
        EXPECT_EQ(services.messages()[0].icon, sc.icon) << sc.name;
        EXPECT_TRUE(stillOpen) << sc.name << ": the dialog stays open after a save";
        EXPECT_TRUE(services.openedDocuments().isEmpty()) << sc.name;
        if (QLatin1String(sc.name) == QLatin1String("empty path")) {
            EXPECT_TRUE(focusInPath);
        }
        if (!sc.chosenPath.isEmpty()) {
            ASSERT_EQ(services.saveFileRequestList().size(), 1);
            const auto &request = services.saveFileRequestList()[0];
            EXPECT_EQ(request.defaultSuffix, QStringLiteral("xlsx"));
            EXPECT_TRUE(request.initialPath.isEmpty());
            EXPECT_FALSE(request.askOverwrite) << "no overwrite prompt in the file dialog";
        }
    }
}

// Saves in one showing: the workbook grows by a worksheet each time and an existing
// spreadsheet is replaced without a question; an existing PDF is not replaced without one.
TEST_F(ExportDialog, SeveralSavesInOneShowingAskOnlyBeforeReplacingAPdf)
{
    const QString book = path(QStringLiteral("a.xlsx"));
    const QString pdf = path(QStringLiteral("m"));
    writeFile(pdf + QStringLiteral(".pdf"), "kept");
    services.queueAnswer(ui::MessageButton::No);  // view? no
    services.queueAnswer(ui::MessageButton::No);  // view? no
    services.queueAnswer(ui::MessageButton::No);  // replace the PDF? no
    services.queueAnswer(ui::MessageButton::Yes); // replace the PDF? yes
    runDialog([&](Controls &c) {
        c.typePath(book);
        c.save->click();
        c.save->click();
        c.typeFormat(QStringLiteral("PDF"));
        c.typePath(pdf);
        c.save->click();
        EXPECT_EQ(readAll(pdf + QStringLiteral(".pdf")), "kept");
        c.save->click();
    });
    EXPECT_EQ(messageTexts(), (QStringList{kViewQuestion, kViewQuestion, kOverwriteQuestion,
                                           kOverwriteQuestion, kExported}));
    EXPECT_TRUE(readAll(pdf + QStringLiteral(".pdf")).startsWith("%PDF-"));
    const xlsxtest::Book read = xlsxtest::readBook(book);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.sheetNames, (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2"),
                                            QStringLiteral("Sheet3")}));
    EXPECT_EQ(read.sheets[0].rows, 4) << "titles and the three rows, once";
}

} // namespace
