#pragma once

// A search dialog; the module keeps one instance, F_PesquisaGlobal5, for its whole life.

#include <QDialog>

class TF_PesquisaGlobal5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
};
