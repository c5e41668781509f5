#pragma once

// The error dialog: the module's exception handler once DBSync has installed it. The database
// server turns a failure's raw text into the message shown; the raw text stays as the
// technical message, which the user can copy with the shown one. A failure of an accounting
// posting (its text carries "CTB_ONLINE") shows the recorded accounting inconsistencies instead.

#include <QDialog>
#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);
    ~TF_Erro() override;

    // The exception handler. Sender is not used; of E only its message text. A failure on the
    // way (the translation query, the accounting blocks, the inconsistency form) leaves it.
    void Translate(QObject *Sender, const std::exception &E);

    // Closes the dialog with the result OK: the OK button, "Fechar" and Enter.
    void SpeedButton1Click(QObject *Sender);
    // Puts the shown and the technical message on the clipboard.
    void Copiarinformaestcnicas1Click(QObject *Sender);

    // The whole content of Memo1, its lines separated by CR LF.
    QString memoText() const;

    // Raw text of the last failure shown, with its secrets masked; kept until the next one.
    QString sMensagemTecnica;

    // The marker of a failed accounting posting in a failure's text.
    static constexpr const char *AccountingMarker = "CTB_ONLINE";

    QLabel *Image1 = nullptr;        // background picture filling the dialog
    QLabel *Image2 = nullptr;        // icon above the message
    QPlainTextEdit *Memo1 = nullptr; // the translated message, read-only
    QPushButton *SpeedButton1 = nullptr;
    QMenu *PopupMenu1 = nullptr; // context menu of Memo1
    QAction *Copiarinformaestcnicas1 = nullptr;
    QAction *Fechar1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showAccountingInconsistencies();
    void showTranslatedMessage(const QString &raw);
};
