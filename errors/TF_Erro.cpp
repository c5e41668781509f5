// The error dialog and the module's exception handler.
#include "errors/TF_Erro.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"
#include "errors/ErrorArt.h"
#include "forms/TF_Global_Form5.h"
#include "forms/ToolbarBand.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Secrets.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogServices.h"
#include "reports/accounting_inconsistency/TF_ProcessarContabilizacaoInconsistencia.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace {

// The dialog's client area and where its controls sit in it (pixels).
constexpr QSize kClientSizePx(479, 208);
constexpr QPoint kIconAtPx(28, 18);
constexpr QRect kMessageBoxPx(96, 18, 367, 136);
constexpr QRect kButtonBoxPx(375, 173, 88, 26);
const QColor kNavy(0, 0, 128);

// A message longer than this shows its beginning only: laying out a very long text (a failure
// text of a megabyte, which the server's default message repeats) would freeze the window for
// minutes. The technical message keeps the whole raw text.
constexpr qsizetype kShownLengthMax = 16 * 1024;

// The server's anonymous blocks of the accounting path, their parts joined with nothing between.
const QString kRecordInconsistencies =
    QStringLiteral("BEGIN") +
    QStringLiteral("  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
    QStringLiteral("END;");
const QString kResetInconsistencies =
    QStringLiteral("BEGIN") +
    QStringLiteral("  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
    QStringLiteral("  DELETE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;");

// Runs one block on a new query on the module's connection; the query goes on every path.
void executeBlock(const QString &block)
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(TDataModule_Library::Alias));
    query.setSql(block);
    query.exec();
}

// Every line break (CR LF, CR or LF) as one paragraph break of the text box.
QString withUnixBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The message as Memo1 shows it: line breaks as paragraphs, a very long text cut.
QString shownText(const QString &message)
{
    QString text = withUnixBreaks(message);
    if (text.size() <= kShownLengthMax)
        return text;
    qsizetype cut = kShownLengthMax;
    if (text.at(cut - 1).isHighSurrogate()) // never half a character
        --cut;
    text.truncate(cut);
    return text + QStringLiteral("\n[…] (mensagem truncada; o texto completo está nas informações "
                                 "técnicas)");
}

} // namespace

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kClientSizePx);
    setModal(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(QPoint(0, 0), kClientSizePx));
    Image1->setPixmap(errors::backgroundPicture(kClientSizePx));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    const QPixmap icon = errors::errorIcon();
    Image2->setGeometry(QRect(kIconAtPx, icon.size()));
    Image2->setPixmap(icon);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(kMessageBoxPx);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, Qt::white);
    memoPalette.setColor(QPalette::Text, kNavy);
    Memo1->setPalette(memoPalette);
    QFont memoFont = Memo1->font();
    memoFont.setPointSize(10);
    Memo1->setFont(memoFont);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(kButtonBoxPx);
    SpeedButton1->setFlat(true);
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    setNavyText(SpeedButton1, true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Enter (the keypad's, shown in the menu, and the main one) closes the dialog from anywhere
    // in it.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    addAction(Fechar1);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });

    ui::Application &app = module::application();
    ui::bindHandler(app, SpeedButton1, &QPushButton::clicked, this,
                    [this](bool) { SpeedButton1Click(SpeedButton1); });
    ui::bindHandler(app, Fechar1, &QAction::triggered, this,
                    [this](bool) { SpeedButton1Click(Fechar1); });
    ui::bindHandler(app, Copiarinformaestcnicas1, &QAction::triggered, this,
                    [this](bool) { Copiarinformaestcnicas1Click(Copiarinformaestcnicas1); });
}

TF_Erro::~TF_Erro() = default;

void TF_Erro::Translate(QObject *, const std::exception &E)
{
    const QString raw = QString::fromUtf8(E.what());
    if (raw.contains(QLatin1String(AccountingMarker), Qt::CaseSensitive))
        showAccountingInconsistencies();
    else
        showTranslatedMessage(raw);
}

void TF_Erro::showAccountingInconsistencies()
{
    executeBlock(kRecordInconsistencies);

    // Whatever happens to the form, the records are reset before a failure leaves.
    std::exception_ptr failure;
    QPointer<TF_ProcessarContabilizacaoInconsistencia> form;
    try {
        form = TF_ProcessarContabilizacaoInconsistencia::create(module::application());
        form->Q_Inconsistencia->close();
        form->Q_Inconsistencia->open();
        if (!form->Q_Inconsistencia->isEmpty())
            form->exec();
    } catch (...) {
        failure = std::current_exception();
    }
    if (form)
        form->deleteLater(); // released: gone once the events queued for it are handled
    executeBlock(kResetInconsistencies);
    if (failure)
        std::rethrow_exception(failure);
}

void TF_Erro::showTranslatedMessage(const QString &raw)
{
    // The technical copy, and what travels to the server, never carry a secret.
    sMensagemTecnica = dbe::withoutSecrets(raw);

    const QString shown = GetMensagemErro(sMensagemTecnica);
    Memo1->setPlainText(shownText(dbe::withoutSecrets(shown)));
    Memo1->moveCursor(QTextCursor::Start);
    exec();
}

QString TF_Erro::memoText() const
{
    return Memo1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TF_Erro::SpeedButton1Click(QObject *)
{
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject *)
{
    const QStringList entries = {QStringLiteral("****** Mensagem Exibida ******"), memoText(),
                                 QString(), QStringLiteral("****** Mensagem Técnica ******"),
                                 sMensagemTecnica};
    QString text;
    for (const QString &entry : entries)
        text += entry + QLatin1String("\r\n");
    ui::DialogServices::instance().setClipboardText(text);
}

void TF_Erro::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        centreOnScreen(this);
        SpeedButton1->setFocus();
    }
}
