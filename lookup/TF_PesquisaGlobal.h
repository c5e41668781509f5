#pragma once

// A search dialog; the module keeps one instance, F_PesquisaGlobal, for its whole life.

#include <QDialog>

class TF_PesquisaGlobal : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);
};
