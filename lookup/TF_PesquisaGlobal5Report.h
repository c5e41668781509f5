#pragma once

// A search dialog; the module keeps one instance, F_PesquisaGlobal5Report, for its whole life.

#include <QDialog>

class TF_PesquisaGlobal5Report : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);
};
