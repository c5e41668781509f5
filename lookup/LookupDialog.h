#pragma once

// What the lookup dialogs share: the caption, the toolbar with "&OK" and "&Cancela", the query
// on the module's connection, the pop-up menus with their shortcuts, handlers that run under the
// module's failure handling, and FormShow once the dialog is on screen.

#include "forms/ToolbarBand.h"
#include "lookup/PopupMenus.h"

#include <QDialog>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace dbe {
class Query;
}
namespace ui {
class DataGrid;
class QueryTableModel;
} // namespace ui

namespace lookup {

class LookupDialog : public QDialog
{
    Q_OBJECT
public:
    // The rows the user picks from; it runs on the alias "Data_Base".
    dbe::Query *Query = nullptr;

    // 1 when the dialog was prepared by a search-style Open; read by FormShow.
    int Tag = 0;

protected:
    explicit LookupDialog(const QString &objectName, QWidget *parent = nullptr);
    ~LookupDialog() override;

    // Handlers common to the dialogs.
    virtual void FormShow(QObject *Sender);
    virtual void B_OKClick(QObject *Sender);
    virtual void B_CancelaClick(QObject *Sender);
    virtual void OK1Click(QObject *Sender);
    virtual void Cancela1Click(QObject *Sender);

    // Runs f under the module's failure handling: a failure goes to the module's exception
    // handler (the silent abort shows nothing) and never leaves this call.
    void guarded(QObject *Sender, const std::function<void()> &f);
    // Connects a button's click, or a menu item, to a handler that runs guarded.
    void onClick(QAbstractButton *button, std::function<void(QObject *)> handler);
    void onTrigger(QAction *item, std::function<void(QObject *)> handler);

    // A toolbar button with a caption and a hint.
    QToolButton *addToolButton(const QString &objectName, const QString &caption,
                               const QString &hint);
    void addToolDivider();

    // A read-only grid over Query's rows (the model is DataSource1), bold titles that can be
    // clicked, laid out below what the form has so far.
    ui::DataGrid *addGrid(const QString &objectName);
    // The grid's current row: the first row, shown as current.
    void showFirstRowAsCurrent(ui::DataGrid *grid);

    void centreOnScreen();

    QVBoxLayout *formLayout() const { return m_layout; }
    QMenu *newMenu(const QString &objectName);

    void showEvent(QShowEvent *event) override;

    QWidget *ToolBar1 = nullptr;
    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    PopupMenus *menus = nullptr;
    ui::QueryTableModel *DataSource1 = nullptr;

private:
    ToolbarBand m_band;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace lookup
