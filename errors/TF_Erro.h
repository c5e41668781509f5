#pragma once

// The error dialog: the module's exception handler once DBSync has installed it.

#include <QDialog>
#include <exception>

class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);

    // Shows the failure's text in an error message box and keeps it as the technical message.
    void Translate(QObject *Sender, const std::exception &E);

    QString sMensagemTecnica; // raw text of the last failure shown
};
