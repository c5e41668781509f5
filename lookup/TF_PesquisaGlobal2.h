#pragma once

// A search dialog; the module keeps one instance, F_PesquisaGlobal2, for its whole life.

#include <QDialog>

class TF_PesquisaGlobal2 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);
};
