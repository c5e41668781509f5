#include "errors/TF_Erro.h"

#include "platform/ui/DialogServices.h"

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
}

void TF_Erro::Translate(QObject *, const std::exception &E)
{
    sMensagemTecnica = QString::fromUtf8(E.what());
    ui::showMessage(sMensagemTecnica, ui::MessageIcon::Error, int(ui::MessageButton::Ok),
                    windowTitle());
}
