// The entry and consultation templates: window and toolbar, Enter as a field-to-field key, Esc,
// creation, the search button, the printer dialog and the ordering by a title click.
#include "TemplatesFixture.h"
#include "forms/TF_Consult_Form5.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryTableModel.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

using templatestest::TemplatesTest;

// Focus and key events reach a control as they do for a user only in the active window. The result
// is false when the window does not become active in time, so callers assert it before sending
// keys.
bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The controls every probe form lays out: an edit, a grid over a query, a memo, an edit.
template <class Template> class ProbeForm : public Template
{
public:
    // Adding a control to the layout gives it the form as its window and owner, and the order of
    // these calls is the tab order: Enter in the edit is expected to reach the grid.
    explicit ProbeForm(ui::Application &app) : Template(app)
    {
        auto *layout = new QVBoxLayout(this->clientArea());
        layout->addWidget(edit);
        layout->addWidget(grid);
        layout->addWidget(memo);
        layout->addWidget(lastEdit);
        grid->setModel(&model);
    }

    // The template keyword is needed because the base class depends on a template parameter. The
    // result is null when no button has that name.
    QToolButton *button(const char *name) { return this->template findChild<QToolButton *>(name); }
    QWidget *area() const { return this->clientArea(); }

    // Names of the handlers that ran, in order, so tests can check both the sequence and the
    // number of calls.
    QStringList events;
    // Runs at the end of FormCreate. A form made through create() has to set it in its
    // constructor, because FormCreate has already run when create() returns.
    std::function<void()> onCreate;
    QLineEdit *edit = new QLineEdit;
    ui::DataGrid *grid = new ui::DataGrid;
    QPlainTextEdit *memo = new QPlainTextEdit;
    QLineEdit *lastEdit = new QLineEdit;
    ui::QueryTableModel model;

protected:
    void FormCreate(QObject *sender) override
    {
        // The event is recorded before the template's own work. An exception from onCreate passes
        // straight out of this method, which is how a test makes the creation fail.
        events << "create";
        Template::FormCreate(sender);
        if (onCreate)
            onCreate();
    }
    // Records only; the template's FormShow is not called.
    void FormShow(QObject *) override { events << "show"; }
    void B_SairClick(QObject *sender) override
    {
        // Recorded first, then the template's handler closes the form, so tests can tell a close
        // through the exit button from another one.
        events << "sair";
        Template::B_SairClick(sender);
    }
};

using SingleProbe = ProbeForm<TF_Single_Form5>;

// The consultation probe; the using declarations make the template's members public, so that tests
// can call them directly.
class ConsultProbe : public ProbeForm<TF_Consult_Form5>
{
public:
    using ProbeForm::ProbeForm;
    using TF_Consult_Form5::bindTitleClick;
    using TF_Consult_Form5::executePrintDialog1;
    using TF_Consult_Form5::PrintDialog1;
};

class FormTest : public TemplatesTest
{
protected:
    // Makes a form of either template and hands it to the application, so tests do not delete it.
    // If FormCreate throws, create() has already freed the form and own() is not reached.
    template <class Form> Form *makeForm()
    {
        auto *form = TF_Single_Form5::create<Form>(app);
        app.own(form);
        return form;
    }
};

TEST_F(FormTest, windowsAndToolbarsOfBothTemplates)
{
    auto *single = makeForm<SingleProbe>();
    EXPECT_EQ(single->windowTitle(), "<Inserir um Título>");
    EXPECT_TRUE(single->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(single->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(single->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(single->button("B_Sair")->text(), "&Sair");
    EXPECT_EQ(single->button("B_Sair")->toolTip(), "Fechar a tela");
    ASSERT_TRUE(showActive(single));
    single->resize(700, 500); // sizeable
    // Pending events are handled first, so the size compared is the one the window settles on.
    QTest::qWait(0);
    EXPECT_EQ(single->size(), QSize(700, 500));
    auto *sair1 = single->findChild<QAction *>("Sair1");
    ASSERT_TRUE(sair1);
    EXPECT_EQ(sair1->text(), "&Sair");
    EXPECT_EQ(sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(single->findChild<QMenu *>("PopupMenu3")->actions().contains(sair1));

    auto *consult = makeForm<ConsultProbe>();
    EXPECT_EQ(consult->windowTitle(), "F_Consult_Form5");
    EXPECT_TRUE(consult->windowFlags() & Qt::WindowMaximizeButtonHint);
    struct Button
    {
        const char *name, *caption, *hint, *toolTip;
        bool visible;
    };
    // findChildren searches the whole form, so one more tool button anywhere in it, or another
    // order of creation, fails the comparison.
    QStringList order;
    for (QToolButton *b : consult->findChildren<QToolButton *>())
        order << b->objectName();
    EXPECT_EQ(order, QStringList({"B_Sair", "B_Localiza", "b_detalhe", "b_imprime", "b_grafico"}));
    // B_Localiza has a status tip but no tool tip, and b_grafico starts hidden.
    for (const Button &b : {Button{"B_Sair", "&Sair", "Fechar a janela", "Fechar a janela", true},
                            Button{"B_Localiza", "&Localizar", "Localiza um registro", "", true},
                            Button{"b_detalhe", "&Detalhes", "Exibir detalhes do item selecionado",
                                   "Exibir detalhes do item selecionado", true},
                            Button{"b_imprime", "&Imprime", "Imprimir os dados da consulta",
                                   "Imprimir os dados da consulta", true},
                            Button{"b_grafico", "&Gráfico", "Exibir o gráfico da consulta",
                                   "Exibir o gráfico da consulta", false}}) {
        QToolButton *button = consult->button(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << b.name;
        EXPECT_EQ(button->statusTip(), QString::fromUtf8(b.hint)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.toolTip)) << b.name;
        // The consultation form is not shown in this test, so isVisible() would be false for every
        // button; isVisibleTo asks whether the button would appear if the form were shown.
        EXPECT_EQ(button->isVisibleTo(consult), b.visible) << b.name;
    }
}

// Kept outside the test because a local class cannot use the automatic variables of the function
// around it.
int failingFormsFreed = 0;

TEST_F(FormTest, formCreateRunsOnceAndAFailureFreesTheFormAndReachesTheCaller)
{
    auto *form = makeForm<SingleProbe>();
    form->show();
    EXPECT_EQ(form->events, QStringList({"create", "show"}));

    // Constructed directly: the first show runs it.
    SingleProbe direct(app);
    // No create() call has run FormCreate here, yet the expected events are the same: create comes
    // before show and happens once.
    direct.show();
    EXPECT_EQ(direct.events, QStringList({"create", "show"}));

    // Reset here so that the count also holds when the test is repeated in one process.
    failingFormsFreed = 0;
    struct Failing : SingleProbe
    {
        explicit Failing(ui::Application &app) : SingleProbe(app)
        {
            // Set in the constructor, the last chance before create() runs FormCreate.
            onCreate = [] { throw std::runtime_error("ORA-00942: table or view does not exist"); };
        }
        ~Failing() override { ++failingFormsFreed; }
    };
    EXPECT_THROW(TF_Single_Form5::create<Failing>(app), std::runtime_error);
    // The caller gets no pointer when create() throws, so create() itself has to delete the form:
    // zero would be a leak.
    EXPECT_EQ(failingFormsFreed, 1);
    EXPECT_TRUE(failures.isEmpty()) << "not the application's handler: the caller's";
}

// One press of Enter: where the focus and the grid's column start and where both must be
// afterwards, with the memo's text as a check that the key did or did not reach it.
struct EnterCase
{
    const char *name;
    const char *focused; // "edit", "grid", "memo"
    int gridRows;
    int gridColumn;
    const char *focusAfter;
    int gridColumnAfter;
    const char *memoAfter;
};

// googletest finds this by argument type and prints the case's name in place of the bytes of the
// struct.
void PrintTo(const EnterCase &c, std::ostream *os)
{
    *os << c.name;
}

class EnterKey : public FormTest, public ::testing::WithParamInterface<EnterCase>
{
};

TEST_P(EnterKey, movesBetweenFieldsExceptInGridsAndMemos)
{
    const EnterCase &c = GetParam();
    // A limit of 0 gives an open query with its columns but no rows, which is what the empty grid
    // case needs.
    auto query = makeQuery(
        {QStringLiteral("SELECT CODIGO, NOME, PESO, DATA FROM GADO LIMIT %1").arg(c.gridRows)});
    query->open();
    auto *form = makeForm<ConsultProbe>();
    form->model.setQuery(query.get());
    // With PESO hidden the last column has index 2, the number the wrapping case starts from.
    form->model.setFieldHidden("PESO"); // three columns: CODIGO, NOME, DATA
    ASSERT_TRUE(showActive(form));
    form->grid->setSelectedColumn(c.gridColumn);
    form->memo->setPlainText("a");
    // With the cursor at the end, Enter turns "a" into "a\n"; at the start the line break would
    // come before the letter.
    form->memo->moveCursor(QTextCursor::End);
    const QMap<QString, QWidget *> widgets{{"edit", form->edit},
                                           {"grid", form->grid},
                                           {"memo", form->memo},
                                           {"lastEdit", form->lastEdit}};
    QWidget *focused = widgets.value(c.focused);
    focused->setFocus();
    // The two spies show who received the key: the grid still gets it besides the move to the next
    // column, while the edit does not.
    QSignalSpy gridActivated(form->grid, &QAbstractItemView::activated);
    QSignalSpy editReturn(form->edit, &QLineEdit::returnPressed);

    QTest::keyClick(focused, Qt::Key_Return);

    EXPECT_EQ(QApplication::focusWidget(), widgets.value(c.focusAfter));
    EXPECT_EQ(form->grid->selectedColumn(), c.gridColumnAfter);
    EXPECT_EQ(form->memo->toPlainText(), QString::fromUtf8(c.memoAfter));
    EXPECT_EQ(editReturn.count(), 0) << "a single-line edit never sees the Enter";
    // An item view activates its current item, and a grid without rows has none, so the empty case
    // is left out.
    if (QString(c.focused) == "grid" && c.gridRows > 0) {
        EXPECT_EQ(gridActivated.count(), 1) << "the grid gets the key too";
    }
    // Enter must not set off the exit button either.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(failures.isEmpty());
}

// The column moves by one and wraps after the last: 0 goes to 1, and 2 goes back to 0. The move
// from 1 to 2 in the empty grid shows that it depends on the columns and not on a current row.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterKey,
    ::testing::Values(EnterCase{"EditGoesToNextControl", "edit", 3, 0, "grid", 0, "a"},
                      EnterCase{"GridGoesToNextColumn", "grid", 3, 0, "grid", 1, "a"},
                      EnterCase{"GridLastColumnWrapsToFirst", "grid", 3, 2, "grid", 0, "a"},
                      EnterCase{"EmptyGridStillMovesItsColumn", "grid", 0, 1, "grid", 2, "a"},
                      EnterCase{"MemoGetsALineBreak", "memo", 3, 0, "memo", 0, "a\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks a plain QTableView on the entry template, with the keypad's Enter where the cases above
// send Return. The row stays at 1 while the column wraps from 2, the last of three, to 0.
TEST_F(FormTest, enterInAPlainItemViewMovesItsCurrentColumn)
{
    auto *form = makeForm<SingleProbe>();
    // The form outlives this local model; a Qt item view lets go of its model when the model is
    // destroyed.
    QStandardItemModel model(2, 3);
    auto *view = new QTableView;
    view->setModel(&model);
    form->area()->layout()->addWidget(view);
    ASSERT_TRUE(showActive(form));
    view->setCurrentIndex(model.index(1, 2));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Enter);
    EXPECT_EQ(view->currentIndex(), model.index(1, 0));
    EXPECT_EQ(QApplication::focusWidget(), view);
}

TEST_F(FormTest, escapeClosesAFormOfEitherTemplateThroughItsExitButton)
{
    for (bool consult : {false, true}) {
        SCOPED_TRACE(consult ? "consult" : "single");
        // The two probes come from different instances of ProbeForm and share no probe base, so
        // each keeps its own pointer and the common parts are picked below.
        SingleProbe *single = consult ? nullptr : makeForm<SingleProbe>();
        ConsultProbe *consultForm = consult ? makeForm<ConsultProbe>() : nullptr;
        QWidget *form = consult ? static_cast<QWidget *>(consultForm) : single;
        // Both branches are lvalues of the same type, so this refers to the form's own list and
        // sees the entry that Escape adds later.
        const QStringList &events = consult ? consultForm->events : single->events;
        QWidget *memo = consult ? static_cast<QWidget *>(consultForm->memo) : single->memo;
        ASSERT_TRUE(showActive(form));
        memo->setFocus();
        // The key goes to the memo, a control that handles keys itself, so the shortcut has to
        // work from inside it. The single "sair" entry shows that the exit handler ran, and only
        // once.
        QTest::keyClick(memo, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(events.filter("sair").size(), 1);
    }
}

TEST_F(FormTest, exitButtonClosesAModalForm)
{
    auto *form = makeForm<ConsultProbe>();
    // Queued before exec(), which blocks: the click then happens inside the form's own event loop.
    // If the button did not end that loop, the test would hang here.
    QTimer::singleShot(0, form, [form] { form->button("B_Sair")->click(); });
    form->exec();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->events.filter("sair").size(), 1);
}

TEST_F(FormTest, searchButtonOnlyTakesTheFocusFromTheEditedControl)
{
    auto *form = makeForm<ConsultProbe>();
    ASSERT_TRUE(showActive(form));
    form->edit->setFocus();
    QTest::keyClicks(form->edit, "BOI");
    // The spy starts after the typing, so it counts only the edit's loss of focus. QLineEdit emits
    // editingFinished at that moment, and code that waits for a finished entry depends on it.
    QSignalSpy left(form->edit, &QLineEdit::editingFinished);
    // click() does not move the focus by itself as a mouse press can, so it leaves the edit only
    // through the button's handler.
    form->button("B_Localiza")->click();
    EXPECT_EQ(left.count(), 1);
    EXPECT_FALSE(form->edit->hasFocus());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(services.messages().isEmpty());
}

TEST_F(FormTest, printerDialogGoesThroughTheDialogServices)
{
    auto *form = makeForm<ConsultProbe>();
    services.setPrintAnswer(false);
    EXPECT_FALSE(form->executePrintDialog1());
    services.setPrintAnswer(true);
    EXPECT_TRUE(form->executePrintDialog1());
    // Both requests are recorded, the refused one too, which shows that each call asked the
    // services anew.
    EXPECT_EQ(services.printRequests().size(), 2);
}

// ---- ordering by a title click ---------------------------------------------------------------

struct OrderCase
{
    const char *name;
    // The query's lines before the clicks; expected holds all its lines after them, so a line lost
    // or added anywhere fails the case.
    QStringList statement;
    QStringList clicks; // field names, in order
    QStringList expected;
    QList<int> codes; // CODIGO of the rows, in the order shown
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class TitleClick : public FormTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(TitleClick, ordersByTheClickedColumn)
{
    const OrderCase &c = GetParam();
    auto query = makeQuery(c.statement);
    query->open();
    auto *form = makeForm<ConsultProbe>();
    form->model.setQuery(query.get());
    form->bindTitleClick(form->grid);
    // The signal is emitted without a mouse, and the column is looked up again for each click
    // because the click before it has reopened the query.
    for (const QString &field : c.clicks)
        emit form->grid->titleClicked(form->model.columnOfField(field));

    EXPECT_EQ(query->sql(), c.expected);
    // Asserted, because the rows are read from the model next.
    ASSERT_TRUE(query->isOpen());
    QList<int> codes;
    for (int row = 0; row < form->model.rowCount(); ++row)
        codes << form->model.value(row, form->model.columnOfField("CODIGO")).toInt();
    EXPECT_EQ(codes, c.codes);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    // A null override cursor means that the wait cursor set for the reopening has been taken off
    // again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

const QString kSelect = QLatin1String(templatestest::kSelectGado);
const QString kFrom = QLatin1String(templatestest::kFromGado);

// By name the rows come as 2, 3, 1 and by weight as 3, 1, 2. The condition PESO > 310 leaves out
// row 3, so ordering by name then gives 2, 1. In the last case the marker line followed by other
// text stays, while the later, indented marker is written anew and the old ordering lines DATA and
// DESC go with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleClick,
    ::testing::Values(
        OrderCase{"FirstClickAppendsBothMarkersAndTheOrdering",
                  {kSelect, kFrom},
                  {"NOME"},
                  {kSelect, kFrom, "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                   "ORDER BY \"NOME\""},
                  {2, 3, 1}},
        OrderCase{"SecondClickReplacesTheOrdering",
                  {kSelect, kFrom},
                  {"NOME", "PESO"},
                  {kSelect, kFrom, "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                   "ORDER BY \"PESO\""},
                  {3, 1, 2}},
        OrderCase{"SameTitleTwiceStaysAscending",
                  {kSelect, kFrom},
                  {"PESO", "PESO"},
                  {kSelect, kFrom, "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                   "ORDER BY \"PESO\""},
                  {3, 1, 2}},
        OrderCase{"DoubleQuoteInTheNameIsDoubled",
                  {kSelect, kFrom},
                  {"LOTE\"A"},
                  {kSelect, kFrom, "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                   "ORDER BY \"LOTE\"\"A\""},
                  {2, 3, 1}},
        OrderCase{"SearchConditionBetweenTheMarkersStays",
                  {kSelect, kFrom, "/* Clausula WHERE */", "WHERE PESO > 310",
                   "/* Clausula ORDER BY */", "ORDER BY CODIGO"},
                  {"NOME"},
                  {kSelect, kFrom, "/* Clausula WHERE */", "WHERE PESO > 310",
                   "/* Clausula ORDER BY */", "ORDER BY \"NOME\""},
                  {2, 1}},
        OrderCase{"FromTheLastOrderByMarkerOnIsReplaced",
                  {kSelect, kFrom, "/* Clausula WHERE */", "/* Clausula ORDER BY */ /* old */",
                   "  /* Clausula ORDER BY */", "ORDER BY DATA", "DESC"},
                  {"PESO"},
                  {kSelect, kFrom, "/* Clausula WHERE */", "/* Clausula ORDER BY */ /* old */",
                   "/* Clausula ORDER BY */", "ORDER BY \"PESO\""},
                  {3, 1, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FormTest, titleClickOnTheScreenReordersUnderTheHourglass)
{
    auto query = makeQuery({kSelect, kFrom});
    query->open();
    auto *form = makeForm<ConsultProbe>();
    form->model.setQuery(query.get());
    form->bindTitleClick(form->grid);
    ASSERT_TRUE(showActive(form));
    // Filled while the query reports that it is open. The connection is made after the first open,
    // so exactly one entry is expected, from the reopening; an arrow in the list would mean that
    // no override cursor was set.
    QList<Qt::CursorShape> cursorAtOpen;
    QObject::connect(query.get(), &dbe::Query::opened, [&] {
        const QCursor *cursor = QApplication::overrideCursor();
        cursorAtOpen << (cursor ? cursor->shape() : Qt::ArrowCursor);
    });

    templatestest::clickTitle(form->grid, form->model.columnOfField("NOME"));

    EXPECT_EQ(query->sql().last(), "ORDER BY \"NOME\"");
    EXPECT_EQ(cursorAtOpen, QList<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->model.value(0, 0).toInt(), 2) << "BOI first";
}

TEST_F(FormTest, failedReopeningReachesTheHandlerWithTheCursorRestored)
{
    auto query = makeQuery({kSelect, kFrom});
    query->open();
    auto *form = makeForm<ConsultProbe>();
    form->model.setQuery(query.get());
    form->bindTitleClick(form->grid);
    // A marker that is neither null nor ever dereferenced: finding null afterwards proves that the
    // handler ran and that the cursor was already restored by then.
    const QCursor *cursorInHandler = reinterpret_cast<const QCursor *>(1);
    // This handler takes the place of the one set before, so it has to fill failures itself.
    app.setExceptionHandler([&](QObject *, const std::exception &e) {
        failures << QString::fromUtf8(e.what());
        cursorInHandler = QApplication::overrideCursor();
    });
    // Dropped while the form still holds the open result, so the title click finds its column and
    // only the reopening fails.
    exec("DROP TABLE GADO");

    emit form->grid->titleClicked(form->model.columnOfField("PESO"));

    // Asserted, because failures[0] is read next.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("GADO", Qt::CaseInsensitive)) << failures[0].toStdString();
    EXPECT_EQ(cursorInHandler, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(query->sql().last(), "ORDER BY \"PESO\"") << "the statement keeps the ordering";
    // The failed reopening leaves the query closed, and the model then shows neither rows nor
    // columns.
    EXPECT_FALSE(query->isOpen());
    EXPECT_EQ(form->model.rowCount(), 0);
    EXPECT_EQ(form->model.columnCount(), 0);
}

TEST_F(FormTest, titleClickOnAGridWithoutAQueryDoesNothing)
{
    auto *form = makeForm<ConsultProbe>();
    QStandardItemModel model(2, 2);
    // Replaces the probe's query model with a plain one before binding, so the click on column 1,
    // which exists, finds no query to order and must leave neither a failure nor a wait cursor.
    form->grid->setModel(&model);
    form->bindTitleClick(form->grid);
    emit form->grid->titleClicked(1);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
