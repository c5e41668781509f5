// The lookup dialogs' common frame (see LookupDialog.h).
#include "lookup/LookupDialog.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "forms/ToolbarBand.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DialogServices.h"
#include "platform/ui/QueryTableModel.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace lookup {

namespace {

constexpr int kToolButtonWidthPx = 65;
constexpr int kDividerWidthPx = 8;

} // namespace

LookupDialog::LookupDialog(const QString &objectName, QWidget *parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Pesquisa ")); // the trailing blank is part of the caption
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    Query = new dbe::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QLatin1String(TDataModule_Library::Alias));
    // A large result shows its first rows at once; the grid reads the others as it goes.
    Query->setFetchOnDemand(true);

    // The white toolbar band of the module's windows, the dialog's controls below it.
    m_band = ToolbarBand::build(this);
    ToolBar1 = m_band.ToolBar1;
    m_layout = new QVBoxLayout(m_band.clientArea);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    B_OK = addToolButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), QString());
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString());
    onClick(B_OK, [this](QObject *s) { B_OKClick(s); });
    onClick(B_Cancela, [this](QObject *s) { B_CancelaClick(s); });

    menus = new PopupMenus(this);
}

LookupDialog::~LookupDialog()
{
    // The query and the model go with the children, after the derived dialog is gone: nothing
    // they signal may reach its handlers any more.
    Query->disconnect(this);
    if (DataSource1)
        DataSource1->disconnect(this);
}

void LookupDialog::FormShow(QObject *) {}

void LookupDialog::B_OKClick(QObject *)
{
    done(QDialog::Accepted);
}

void LookupDialog::B_CancelaClick(QObject *)
{
    done(QDialog::Rejected);
}

void LookupDialog::OK1Click(QObject *)
{
    B_OKClick(B_OK);
}

void LookupDialog::Cancela1Click(QObject *)
{
    B_CancelaClick(B_Cancela);
}

void LookupDialog::guarded(QObject *Sender, const std::function<void()> &f)
{
    if (module::hasApplication()) {
        ui::runGuarded(module::application(), Sender, f);
        return;
    }
    // Outside the module's life (a host showing the dialog itself): the standard error box.
    try {
        f();
    } catch (const ui::Abort &) {
    } catch (const std::exception &error) {
        ui::showMessage(QString::fromUtf8(error.what()), ui::MessageIcon::Error);
    }
}

void LookupDialog::onClick(QAbstractButton *button, std::function<void(QObject *)> handler)
{
    connect(button, &QAbstractButton::clicked, this, [this, button, handler = std::move(handler)] {
        guarded(button, [&] { handler(button); });
    });
}

void LookupDialog::onTrigger(QAction *item, std::function<void(QObject *)> handler)
{
    connect(item, &QAction::triggered, this,
            [this, item, handler = std::move(handler)] { guarded(item, [&] { handler(item); }); });
}

QToolButton *LookupDialog::addToolButton(const QString &objectName, const QString &caption,
                                         const QString &hint)
{
    return m_band.addButton(objectName, caption, hint, kToolButtonWidthPx);
}

void LookupDialog::addToolDivider()
{
    m_band.addGap(QStringLiteral("ToolButton1"), kDividerWidthPx);
}

ui::DataGrid *LookupDialog::addGrid(const QString &objectName)
{
    DataSource1 = new ui::QueryTableModel(Query, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    auto *grid = new ui::DataGrid(this);
    grid->setObjectName(objectName);
    grid->setModel(DataSource1);
    QFont titleFont = grid->horizontalHeader()->font();
    titleFont.setBold(true);
    grid->horizontalHeader()->setFont(titleFont);
    grid->setMinimumSize(480, 240);
    m_layout->addWidget(grid, 1);
    // Rows the grid could not read (the statement failed in a later row, the connection went)
    // reach the user as any failure of the dialog does.
    connect(DataSource1, &ui::QueryTableModel::readFailed, this,
            [this, grid](const QString &text) { guarded(grid, [&] { throw dbe::Error(text); }); });
    return grid;
}

void LookupDialog::showFirstRowAsCurrent(ui::DataGrid *grid)
{
    if (!Query->isOpen() || Query->isEmpty())
        return;
    Query->first();
    const int column = std::max(0, grid->selectedColumn());
    grid->setCurrentIndex(DataSource1->index(0, std::min(column, DataSource1->columnCount() - 1)));
}

void LookupDialog::centreOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    ensurePolished();
    if (layout())
        layout()->activate(); // the size the dialog will show with
    const QSize size = this->size().expandedTo(minimumSizeHint());
    move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}

QMenu *LookupDialog::newMenu(const QString &objectName)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(objectName);
    return menu;
}

void LookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // FormShow runs once the dialog is on screen and its modal loop runs, so that it may close
    // the dialog at once (a search that finds one row confirms it).
    QPointer<LookupDialog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible())
                self->guarded(self, [&] { self->FormShow(self); });
        },
        Qt::QueuedConnection);
}

} // namespace lookup
