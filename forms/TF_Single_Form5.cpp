// The single-screen template of the entry windows.
#include "TF_Single_Form5.h"

#include "platform/ui/Application.h"
#include "platform/ui/FormKeys.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QShowEvent>
#include <QToolButton>

namespace {
// Builds the exit button, the pop-up menu and the key preview, and routes their events through
// runGuarded to virtual handlers. Creation has two steps: the constructor makes the widgets, then
// runFormCreate calls FormCreate once, from create or else from the first showEvent. Esc and the
// menu item both trigger Sair1, which clicks B_Sair, whose handler closes the window.
constexpr int kButtonWidthPx = 65;
}

TF_Single_Form5::TF_Single_Form5(ui::Application &app, QWidget *parent)
    : TF_Global_Form5(parent), m_app(app)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    // Sizeable, where the root frame is fixed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // A layout with a fixed-size constraint also writes the widget's own size limits, so the
    // constraint is lifted first and the maximum size after it.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    B_Sair = band().addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                              QStringLiteral("Fechar a tela"), kButtonWidthPx);
    setHint(B_Sair, QStringLiteral("Fechar a tela"), true);
    connect(B_Sair, &QToolButton::clicked, this,
            [this] { runGuarded(B_Sair, [this] { B_SairClick(B_Sair); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(Sair1); // its shortcut works wherever the focus is in the form
    connect(Sair1, &QAction::triggered, this,
            [this] { runGuarded(Sair1, [this] { Sair1Click(Sair1); }); });

    m_keyPreview = std::make_unique<ui::KeyPreview>(
        this, [this](QChar &key) { runGuarded(this, [&] { FormKeyPress(this, key); }); });
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::setHint(QToolButton *button, const QString &hint, bool shown)
{
    button->setStatusTip(hint);
    button->setToolTip(shown ? hint : QString());
}

void TF_Single_Form5::runFormCreate()
{
    if (m_created)
        return;
    // Set before the call because FormCreate processes waiting messages: if one of them shows the
    // form, showEvent must not start a second creation. It also means that a FormCreate that
    // throws is not tried again.
    m_created = true;
    FormCreate(this);
}

void TF_Single_Form5::FormCreate(QObject *)
{
    ui::Application::processMessages();
}

void TF_Single_Form5::FormShow(QObject *) {}

void TF_Single_Form5::FormKeyPress(QObject *, QChar &Key)
{
    if (ui::enterMovesToNextField(focusWidget(), Key))
        focusNextChild();
}

void TF_Single_Form5::B_SairClick(QObject *)
{
    close();
}

void TF_Single_Form5::Sair1Click(QObject *)
{
    // Clicking the button, not calling its handler, keeps one way out: a disabled B_Sair also
    // stops Esc and the menu item.
    B_Sair->click();
}

void TF_Single_Form5::runGuarded(QObject *Sender, const std::function<void()> &f)
{
    ui::runGuarded(m_app, Sender, f);
}

void TF_Single_Form5::showEvent(QShowEvent *event)
{
    if (!m_created)
        runGuarded(this, [this] { runFormCreate(); });
    TF_Global_Form5::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not run FormShow again, since derived forms reset fields there.
    if (!event->spontaneous())
        runGuarded(this, [this] { FormShow(this); });
}

void TF_Single_Form5::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is the field-to-field key: it never presses a default button.
        event->accept();
        return;
    case Qt::Key_Escape:
        // Esc that a control let through (the shortcut normally takes it first).
        event->accept();
        Sair1->trigger();
        return;
    default:
        TF_Global_Form5::keyPressEvent(event);
    }
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent *event)
{
    // The result of exec is not needed, as the chosen item acts through Sair1's own connection.
    PopupMenu3->exec(event->globalPos());
}
