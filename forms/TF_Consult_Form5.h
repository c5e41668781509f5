#pragma once

// The consultation template: the buttons of a consultation screen, a printer dialog and the
// reordering of a grid's rows by a click on a column title.

#include "TF_Single_Form5.h"

#include <QPrinter>

namespace ui {
class DataGrid;
struct GridColumn;
} // namespace ui

// On TF_Single_Form5, whose "&Sair" hint becomes "Fechar a janela": a maximise box, the caption
// placeholder "F_Consult_Form5", and in the toolbar a divider, "&Localizar" (B_LocalizaClick),
// "&Detalhes" and "&Imprime" (no handler; a derived form binds them) and the hidden "&Gráfico".
//
// The template has no grid of its own: a derived form hands each of its grids to
// bindTitleClick, so that a click on a title runs CliqueTitulo with the clicked column.
class TF_Consult_Form5 : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Consult_Form5(ui::Application &app, QWidget *parent = nullptr);

protected:
    // Focus leaves the control that had it (its exit handling runs); nothing else.
    virtual void B_LocalizaClick(QObject *Sender);

    // Orders the rows of the column's grid by that column, ascending: the statement's lines
    // from the last "/* Clausula ORDER BY */" on are replaced by that marker and
    // ORDER BY "<field>" (with "/* Clausula WHERE */" appended first when there was no ORDER BY
    // marker), and the query is opened again under the hourglass. A search condition between
    // the two markers stays. For a grid that does not show a query, nothing happens. A failed
    // reopening is raised; the statement keeps the new ordering and the grid is empty.
    virtual void CliqueTitulo(const ui::GridColumn &Column);

    // Title clicks of grid run CliqueTitulo; a failure reaches the application's handler.
    void bindTitleClick(ui::DataGrid *grid);

    // The printer dialog on PrintDialog1; false when cancelled.
    bool executePrintDialog1();

    QWidget *ToolButton1 = nullptr; // divider
    QToolButton *B_Localiza = nullptr;
    QToolButton *b_detalhe = nullptr;
    QToolButton *b_imprime = nullptr;
    QToolButton *b_grafico = nullptr;
    QPrinter PrintDialog1; // the printer that the printer dialog sets up
};
