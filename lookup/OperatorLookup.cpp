// The operator lookup dialogs' shared design (see OperatorLookup.h).
#include "lookup/OperatorLookup.h"

#include "platform/dbe/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryTableModel.h"
#include "platform/ui/WaitCursor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>

namespace lookup {

namespace {

// Runs a modal pick list: openLookup opens a query, shows its rows in a grid and returns one field
// of the row the user confirms. The constructor builds the controls for the chosen edition and
// sends clicks, menu items and keys through guarded. Query is the shared state: a search or a
// title click takes its statement lines, changes them and opens it again. FormShow comes from the
// base class's queued call while exec runs, so openLookup has to set Tag and the panel's
// visibility before exec.
const QString kRowId = QStringLiteral("ROWID");
constexpr QPoint kDesignedPosition(192, 114);

} // namespace

OperatorLookup::OperatorLookup(const QString &objectName, Edition edition, const QString &gridName,
                               QWidget *parent)
    : LookupDialog(objectName, parent), m_edition(edition)
{
    const bool newer = edition != Edition::Older;
    if (newer) {
        addToolDivider();
        auto *localiza = addToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                       QStringLiteral("Localiza um registro"));
        QPalette palette = localiza->palette(); // grey while there is nothing to search for
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
        localiza->setPalette(palette);
        // Word_SearchChange enables the button once the search word has text.
        localiza->setEnabled(false);
        searchButton = localiza;
    }

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panel = new QHBoxLayout(Panel1);
    searchRow = SearchRow::build(
        Panel1, panel, newer ? operatorsIniciadoFirst() : operatorsContendoFirst(),
        newer ? SearchRow::RadioOrder::UpperFirst : SearchRow::RadioOrder::LowerFirst);
    ComboBox1 = searchRow.ComboBox1;
    ComboBox2 = searchRow.ComboBox2;
    Word_Search = searchRow.Word_Search;
    RadioMaiuscula = searchRow.RadioMaiuscula;
    RadioMinuscula = searchRow.RadioMinuscula;
    RadioIdentico = searchRow.RadioIdentico;
    // The Older edition has its search button inside the panel and always enabled; searchButton
    // stands for either button from here on.
    if (!newer) {
        auto *pesquisa = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                         QStringLiteral("&Pesquisar"), Panel1);
        pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
        // A push button in a dialog is auto-default, so Enter could press it without going through
        // the key handlers below.
        pesquisa->setAutoDefault(false);
        panel->addWidget(pesquisa);
        searchButton = pesquisa;
    }
    // Added before the grid, because addGrid appends to the same layout and the panel belongs
    // above it.
    formLayout()->addWidget(Panel1);
    grid = addGrid(gridName);

    PopupMenu1 = newMenu(QStringLiteral("PopupMenu1"));
    Pesquisar1 = addMenuItem(PopupMenu1, QStringLiteral("Pesquisar1"),
                             newer ? QStringLiteral("&Localizar") : QStringLiteral("&Pesquisar"),
                             QKeySequence(Qt::Key_F3));
    OK1 = addMenuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                      QKeySequence(Qt::Key_Return));
    Cancela1 = addMenuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                           QKeySequence(Qt::Key_Escape));
    menus->attach(this, PopupMenu1);
    if (edition != Edition::MultiSelect)
        menus->attach(grid, PopupMenu1);

    // Return means OK in PopupMenu1 and search in this menu; the widgets each menu is attached to
    // decide which one applies.
    PopupMenu2 = newMenu(QStringLiteral("PopupMenu2"));
    Localizar1 = addMenuItem(PopupMenu2, QStringLiteral("Localizar1"),
                             newer ? QStringLiteral("Localizar") : QStringLiteral("&Localizar"),
                             QKeySequence(Qt::Key_Return));
    if (newer) {
        menus->attach(Word_Search, PopupMenu2);
    } else {
        // The whole search panel: Enter on any of its controls searches.
        menus->attach(Panel1, PopupMenu2);
        for (QWidget *control : Panel1->findChildren<QWidget *>())
            menus->attach(control, PopupMenu2);
    }

    onClick(searchButton, [this](QObject *s) { searchButtonClick(s); });
    onTrigger(Pesquisar1, [this](QObject *s) { Pesquisar1Click(s); });
    onTrigger(OK1, [this](QObject *s) { OK1Click(s); });
    onTrigger(Cancela1, [this](QObject *s) { Cancela1Click(s); });
    onTrigger(Localizar1, [this](QObject *s) { Localizar1Click(s); });
    connect(grid, &QAbstractItemView::doubleClicked, this,
            [this] { guarded(grid, [this] { DBGrid1DblClick(grid); }); });
    // MultiSelect gets neither the title-click ordering nor, above, PopupMenu1 on the grid itself.
    if (edition != Edition::MultiSelect) {
        connect(grid, &ui::DataGrid::titleClicked, this, [this](int column) {
            guarded(grid, [&] { DBGrid1TitleClick(grid->column(column)); });
        });
    }
    if (newer) {
        connect(Word_Search, &QLineEdit::textChanged, this,
                [this] { guarded(Word_Search, [this] { Word_SearchChange(Word_Search); }); });
    }
    Word_Search->installEventFilter(this);
    // Only here does the grid get the filter, so DBGrid1KeyDown serves the Older edition.
    if (!newer)
        grid->installEventFilter(this);
    setTabOrder(RadioIdentico, grid);
    resize(640, 420);
}

QString OperatorLookup::Predicado(const QString &operador, const QString &valor) const
{
    return predicate(operador, valor);
}

// Shows the dialog for one use and returns the chosen value, or an invalid QVariant when the user
// cancels. The SQL goes inside brackets as a subquery, so it must not end with a semicolon.
// ResultField counts from 1.
QVariant OperatorLookup::openLookup(const QString &SQL, int ResultField, int DefaultField,
                                    int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    const bool newer = m_edition != Edition::Older;
    Query->close();
    // With SQL "SELECT A FROM T" and OrderField "A", the lines are "SELECT * FROM (", the SQL,
    // ")", the two markers and an ORDER BY on the quoted A. The Older edition ignores OrderField.
    QStringList lines = {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"),
                         QLatin1String(kWhereMarker), QLatin1String(kOrderByMarker)};
    const QString orderField = trimBlanks(OrderField);
    if (newer && !orderField.isEmpty())
        lines << QStringLiteral("ORDER BY ") + quotedIdentifier(orderField);
    Query->setSql(lines);
    // Set before open, so the query is closed on every way out: a failed open, a cancel or a
    // normal return.
    const auto closeQuery = qScopeGuard([this] { Query->close(); });
    Query->open();
    grid->resizeColumnsToContents(); // the widths stay for the searches of this use

    if (Style == pgWordSearch) {
        searchButton->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            ComboBox1->addItem(Query->field(i).fieldName());
        // Chosen while the list still holds ROWID, so DefaultField refers to the query's full
        // field list.
        SearchRow::selectPosition(ComboBox1, DefaultField);
        if (newer) {
            int rowId = -1;
            for (int i = 0; i < ComboBox1->count(); ++i) {
                if (ComboBox1->itemText(i).toUpper() == kRowId)
                    rowId = i;
            }
            if (rowId >= 0) {
                // Removing an entry shifts those after it, so the selection is found again by its
                // text. With ROWID at 0 and the selected field at 2, the field ends at 1. If ROWID
                // itself was selected, nothing stays selected.
                const bool wasSelected = ComboBox1->currentIndex() == rowId;
                const QString selected = ComboBox1->currentText();
                ComboBox1->removeItem(rowId);
                ComboBox1->setCurrentIndex(wasSelected ? -1 : ComboBox1->findText(selected));
            }
        }
        SearchRow::selectPosition(ComboBox2, DefaultOperator);
        if (newer)
            Tag = 1;
    } else {
        searchButton->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        if (newer)
            Tag = 0;
    }

    if (newer)
        move(kDesignedPosition);
    else
        centreOnScreen();
    if (exec() != QDialog::Accepted)
        return QVariant();
    // The value is read from the row left current by the dialog, before the scope guard closes the
    // query.
    return Query->field(ResultField - 1).value();
}

void OperatorLookup::FormShow(QObject *)
{
    if (isOlder()) {
        // Without the word search the panel is hidden, and the focus stays where it is.
        if (Word_Search->isVisible() && Word_Search->isEnabled())
            Word_Search->setFocus();
        return;
    }
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        grid->setFocus();
    }
}

QStringList OperatorLookup::searchStatement() const
{
    return Query->sql();
}

// Adds nothing here. search calls it after the condition is in the lines and before they reach the
// query, so a change made at this point takes effect.
void OperatorLookup::completeSearch(QStringList &) const {}

// Reopens the query with the condition from the search row. In the newer editions one row accepts
// the dialog, no row leaves it open, and more rows leave it open on the first of them.
void OperatorLookup::search(QObject *)
{
    if (!searchAllowed())
        return;
    {
        // The inner block ends the wait cursor before the rows are counted and the dialog may
        // close.
        ui::WaitCursor wait;
        QStringList lines = searchStatement();
        setSearchCondition(lines, searchRow.condition());
        completeSearch(lines);
        Query->setSql(lines); // closes the query
        Query->open();
    }
    if (isOlder())
        return;
    // Counting stops at two: one row confirms itself, more end the action that searched.
    const int rows = Query->recordCountUpTo(2);
    if (rows == 1) {
        B_OKClick(searchButton);
    } else if (rows == 2) {
        showFirstRowAsCurrent(grid);
        // Leaves the calling handler as well; guarded absorbs the abort without a message.
        throw ui::Abort();
    }
}

void OperatorLookup::Localizar1Click(QObject *)
{
    searchButtonClick(searchButton);
    // Not reached when search throws: with several rows in a newer edition, the focus does not
    // move by this line.
    grid->setFocus();
}

void OperatorLookup::Pesquisar1Click(QObject *)
{
    searchButtonClick(searchButton); // also while the button is disabled
}

void OperatorLookup::DBGrid1DblClick(QObject *)
{
    B_OKClick(B_OK);
}

void OperatorLookup::DBGrid1TitleClick(const ui::GridColumn &Column)
{
    ui::WaitCursor wait;
    // Starts from the current statement, so the condition of an earlier search is in the lines
    // being reordered.
    QStringList lines = Query->sql();
    setOrdering(lines, QStringLiteral("ORDER BY ") + quotedIdentifier(Column.fieldName()));
    Query->setSql(lines);
    Query->open();
}

void OperatorLookup::Word_SearchKeyDown(QObject *, int &Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Cleared before the search, so that the key still counts as handled when the search
        // throws.
        Key = 0;
        searchButtonClick(searchButton);
    }
}

void OperatorLookup::DBGrid1KeyDown(QObject *, int &Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Key = 0;
        B_OKClick(B_OK);
    }
}

void OperatorLookup::Word_SearchChange(QObject *)
{
    searchButton->setEnabled(!Word_Search->text().isEmpty());
}

// The key handlers report through their reference argument: 0 means handled, and the filter then
// returns true to keep the key from the widget. guarded stops exceptions, so the check after it
// runs in any case.
bool OperatorLookup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        guarded(Word_Search, [&] { Word_SearchKeyDown(Word_Search, key); });
        return key == 0;
    }
    if (watched == grid && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        guarded(grid, [&] { DBGrid1KeyDown(grid, key); });
        return key == 0;
    }
    return LookupDialog::eventFilter(watched, event);
}

} // namespace lookup
