/*
 * Shows a report on screen in a modal window with page navigation, zoom and printing. Execute
 * hands the report to the viewer and runs the dialog; the buttons, menu entries and page field
 * then drive the viewer, whose signals write the page number and status text back. Handlers run
 * under runGuarded, so an exception goes to the application instead of escaping into Qt. The flag
 * Executed delays the production of the whole report until the page field is first entered after a
 * showing.
 */
#include "TF_Preview.h"

#include "ToolbarBand.h"

#include "TF_Global_Form5.h"
#include "TNumEdit.h"
#include "platform/report/ScreenViewer.h"
#include "platform/ui/Application.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr int kToolBarHeightPx = 55;
constexpr int kStatusHeightPx = 15;
constexpr int kNavigationButtonPx = 25;
constexpr int kPageFieldWidthPx = 60;
constexpr int kPageMarginPx = 30;
constexpr int kPageStepIncrements = 10; // Page Up/Down scroll this many increments

// One entry of the zoom list. The percentage is read just for the Percentage setting; the other
// two settings carry 0.
struct ZoomItem
{
    const char *text;
    report::ScreenViewer::ZoomSetting setting;
    int percent; // for ZoomSetting::Percentage
};

using Zoom = report::ScreenViewer::ZoomSetting;
// The list box is filled in this order and a choice is found again by its text, so the texts must
// differ from one another. Page width must stay first: FormShow selects entry 0 without applying
// it, relying on the constructor having set that zoom.
const ZoomItem kZoomItems[] = {
    {"Largura da Página", Zoom::PageWidth, 0},
    {"Página Inteira", Zoom::WholePage, 0},
    {"Tamanho Normal", Zoom::Percentage, 100},
    {"10%", Zoom::Percentage, 10},
    {"25%", Zoom::Percentage, 25},
    {"50%", Zoom::Percentage, 50},
    {"75%", Zoom::Percentage, 75},
    {"100%", Zoom::Percentage, 100},
    {"150%", Zoom::Percentage, 150},
};

QToolButton *flatButton(QWidget *parent, const QString &name, const QString &hint,
                        QStyle::StandardPixmap picture)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // A click leaves the focus where it is, so using a navigation button does not trigger the page
    // field's exit handling.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(parent->style()->standardIcon(picture));
    return button;
}

// A sunken box titled by a navy label, its controls in a row below the title.
QFrame *titledBox(QWidget *parent, const QString &name, const QString &title, QHBoxLayout *&row)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::Panel);
    box->setFrameShadow(QFrame::Sunken);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    auto *label = new QLabel(title, box);
    setNavyText(label, false);
    layout->addWidget(label);
    // Created without a parent; addLayout below gives it to the box's layout, which then owns it.
    // The caller gets it through the reference parameter to add its controls.
    row = new QHBoxLayout;
    row->setSpacing(1);
    layout->addLayout(row);
    return box;
}

} // namespace

// Connects a signal to a handler of this class, which receives the sending object as its argument.
// The lambda takes no parameters, so values the signal carries, such as a checked flag or a list
// index, are dropped and the handler reads the state from the control.
template <typename Sender, typename Signal>
void TF_Preview::bind(Sender *sender, Signal signal, void (TF_Preview::*handler)(QObject *))
{
    connect(sender, signal, this, [this, sender, handler] {
        ui::runGuarded(m_app, sender, [&] { (this->*handler)(sender); });
    });
}

TF_Preview::TF_Preview(ui::Application &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    // Replaces the flags QDialog sets by default: an ordinary window that can be minimised and
    // maximised, even when it has a parent.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Creates the toolbar controls. This and buildMenu must come before the bind calls, which use
    // the pointers they set.
    buildToolBar();
    layout->addWidget(ToolBar1);

    ppViewer1 = new report::ScreenViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setBackgroundColor(palette().color(QPalette::Dark));
    ppViewer1->setPageColor(palette().color(QPalette::Base));
    ppViewer1->setPageMargin(kPageMarginPx);
    ppViewer1->setZoomPercentage(100);
    // Matches the first entry of kZoomItems, which the zoom box shows when the window opens.
    ppViewer1->setZoomSetting(report::ScreenViewer::ZoomSetting::PageWidth);
    ppViewer1->setFailureHandler(
        [this](const std::exception &error) { m_app.handleException(ppViewer1, error); });
    // The stretch factor gives the viewer the remaining height, as the toolbar and the status line
    // have fixed heights.
    layout->addWidget(ppViewer1, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kStatusHeightPx);
    auto *statusLayout = new QHBoxLayout(Panel1);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont statusFont = L_Status->font();
    statusFont.setBold(true);
    L_Status->setFont(statusFont);
    QPalette statusPalette = L_Status->palette();
    statusPalette.setColor(QPalette::WindowText, Qt::black);
    L_Status->setPalette(statusPalette);
    statusLayout->addWidget(L_Status);
    layout->addWidget(Panel1);

    buildMenu();

    bind(B_Sair, &QToolButton::clicked, &TF_Preview::B_SairClick);
    bind(B_Imprime, &QToolButton::clicked, &TF_Preview::B_ImprimeClick);
    bind(SpeedButton3, &QToolButton::clicked, &TF_Preview::SpeedButton3Click);
    bind(SpeedButton4, &QToolButton::clicked, &TF_Preview::SpeedButton4Click);
    bind(SpeedButton5, &QToolButton::clicked, &TF_Preview::SpeedButton5Click);
    bind(SpeedButton6, &QToolButton::clicked, &TF_Preview::SpeedButton6Click);
    bind(BrisalComboBox1, &QComboBox::activated, &TF_Preview::BrisalComboBox1Change);
    bind(ppViewer1, &report::ScreenViewer::pageChanged, &TF_Preview::ppViewer1PageChange);
    bind(ppViewer1, &report::ScreenViewer::statusChanged, &TF_Preview::ppViewer1StatusChange);
    bind(Imprime1, &QAction::triggered, &TF_Preview::Imprime1Click);
    bind(Irparapgina1, &QAction::triggered, &TF_Preview::Irparapgina1Click);
    bind(Zoom1, &QAction::triggered, &TF_Preview::Zoom1Click);
    bind(Sair1, &QAction::triggered, &TF_Preview::Sair1Click);
    // The page field offers assignable callbacks here, so bind cannot be used; each one is wrapped
    // in runGuarded by hand for the same effect.
    NumEdit1->OnEnter = [this](QObject *sender) {
        ui::runGuarded(m_app, sender, [&] { NumEdit1Enter(sender); });
    };
    NumEdit1->OnExit = [this](QObject *sender) {
        ui::runGuarded(m_app, sender, [&] { NumEdit1Exit(sender); });
    };
    NumEdit1->OnKeyDown = [this](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
        ui::runGuarded(m_app, sender, [&] { NumEdit1KeyDown(sender, key, shift); });
    };
}

// The controls are children of this window, directly or through its panels, so Qt deletes them
// with it.
TF_Preview::~TF_Preview() = default;

void TF_Preview::buildToolBar()
{
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    static_cast<QFrame *>(ToolBar1)->setFrameShape(QFrame::StyledPanel);
    ToolBar1->setFixedHeight(kToolBarHeightPx);
    auto *bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);

    B_Sair = flatButton(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("Fechar a janela"),
                        QStyle::SP_DialogCloseButton);
    B_Imprime = flatButton(ToolBar1, QStringLiteral("B_Imprime"),
                           QStringLiteral("Imprimir o relatório"), QStyle::SP_FileIcon);
    // Where the icon theme has no printer picture, fromTheme gives a null icon and the file icon
    // set above stays.
    const QIcon printer = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!printer.isNull())
        B_Imprime->setIcon(printer);
    for (auto [button, caption] : {std::pair{B_Sair, "&Sair"}, {B_Imprime, "&Imprime"}}) {
        button->setText(QString::fromUtf8(caption));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setNavyText(button, true);
        bar->addWidget(button);
    }
    ToolButton7 = new QFrame(ToolBar1);
    ToolButton7->setObjectName(QStringLiteral("ToolButton7"));
    static_cast<QFrame *>(ToolButton7)->setFrameShape(QFrame::VLine);
    bar->addWidget(ToolButton7);

    Panel4 = new QWidget(ToolBar1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *boxes = new QHBoxLayout(Panel4);
    boxes->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *pagination = nullptr;
    Panel2 = titledBox(Panel4, QStringLiteral("Panel2"), QStringLiteral("Paginação"), pagination);
    SpeedButton3 = flatButton(Panel2, QStringLiteral("SpeedButton3"),
                              QStringLiteral("Primeira página"), QStyle::SP_MediaSkipBackward);
    SpeedButton4 = flatButton(Panel2, QStringLiteral("SpeedButton4"),
                              QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setAlignment(Qt::AlignHCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    QFont pageFont = NumEdit1->font();
    pageFont.setBold(true);
    pageFont.setPointSize(10);
    NumEdit1->setFont(pageFont);
    NumEdit1->setFixedWidth(kPageFieldWidthPx);
    SpeedButton5 = flatButton(Panel2, QStringLiteral("SpeedButton5"),
                              QStringLiteral("Próxima página"), QStyle::SP_MediaSeekForward);
    SpeedButton6 = flatButton(Panel2, QStringLiteral("SpeedButton6"),
                              QStringLiteral("Última página"), QStyle::SP_MediaSkipForward);
    // The order here is the order on screen. The casts give the list one element type, and the
    // page field is left out of the square size because it has its own width.
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton3), static_cast<QWidget *>(SpeedButton4),
                       static_cast<QWidget *>(NumEdit1), static_cast<QWidget *>(SpeedButton5),
                       static_cast<QWidget *>(SpeedButton6)}) {
        if (w != NumEdit1)
            w->setFixedSize(kNavigationButtonPx, kNavigationButtonPx);
        pagination->addWidget(w);
    }

    QHBoxLayout *zoom = nullptr;
    Panel3 = titledBox(Panel4, QStringLiteral("Panel3"), QStringLiteral("Zoom"), zoom);
    BrisalComboBox1 = new QComboBox(Panel3);
    BrisalComboBox1->setObjectName(QStringLiteral("BrisalComboBox1"));
    BrisalComboBox1->setToolTip(QStringLiteral("Zoom"));
    BrisalComboBox1->setEditable(false);
    for (const ZoomItem &item : kZoomItems)
        BrisalComboBox1->addItem(QString::fromUtf8(item.text));
    zoom->addWidget(BrisalComboBox1);

    boxes->addWidget(Panel2);
    boxes->addWidget(Panel3);
    bar->addWidget(Panel4);
    bar->addStretch();
    // The flat buttons refuse the focus, so in the toolbar Tab moves between just these two
    // controls.
    setTabOrder(NumEdit1, BrisalComboBox1);
}

void TF_Preview::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Creates one entry that serves both as a menu line and as a window-wide shortcut; the action
    // belongs to the window, not to the menu.
    auto item = [this](const QString &name, const QString &caption, const QKeySequence &key) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action); // the shortcut works wherever the focus is in the window
        PopupMenu1->addAction(action);
        return action;
    };
    Imprime1 = item(QStringLiteral("Imprime1"), QStringLiteral("Imprime"),
                    QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Irparapgina1 = item(QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 =
        item(QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    // Qt handles shortcuts before ordinary key presses, so Escape takes the path of the exit
    // button rather than QDialog's own Escape handling.
    Sair1 = item(QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
}

void TF_Preview::Execute(report::Report *Report)
{
    // The report is set before exec(), so it is in place when the window is shown. exec() returns
    // when the window closes.
    ppViewer1->setReport(Report);
    // Opened maximised; restored, it keeps four fifths of the screen, centred, rather than the
    // few pixels its layout asks for.
    const QScreen *screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // An available area of 1920 x 1040 gives 1536 x 832, placed at 192, 104 from its corner.
    // expandedTo keeps the window from falling below what its controls need.
    const QSize restored = (available.size() * 4 / 5).expandedTo(minimumSizeHint());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, restored, available));
    // Set after the geometry, so that the geometry above is the one the window returns to when it
    // is restored.
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TF_Preview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show coming from the window system, such as a restore after minimising, must not run
    // FormShow again: it would reset the zoom box, the focus and Executed while the report is
    // being read.
    if (event->spontaneous())
        return;
    ui::runGuarded(m_app, this, [this] { FormShow(this); });
}

void TF_Preview::contextMenuEvent(QContextMenuEvent *event)
{
    // Reached when the control under the mouse has not handled the request itself. The chosen
    // action runs its bound handler.
    PopupMenu1->exec(event->globalPos());
}

void TF_Preview::FormShow(QObject *)
{
    // Cleared at each showing, so that a window executed again with another report produces that
    // report's pages too.
    Executed = false;
    BrisalComboBox1->setCurrentIndex(0); // activated() is not emitted: the zoom stays
    // The viewer has the focus at first: pages are produced as they are shown, and the whole
    // report only once the page field is entered.
    ppViewer1->scrollArea()->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::SpeedButton3Click(QObject *)
{
    // The four navigation handlers do not write the page field; ppViewer1PageChange does so when
    // the viewer signals a change.
    ppViewer1->firstPage();
}

void TF_Preview::SpeedButton4Click(QObject *)
{
    ppViewer1->priorPage();
}

void TF_Preview::SpeedButton5Click(QObject *)
{
    ppViewer1->nextPage();
}

void TF_Preview::SpeedButton6Click(QObject *)
{
    ppViewer1->lastPage();
}

void TF_Preview::NumEdit1Enter(QObject *)
{
    if (Executed)
        return;
    // The flag is set after the call, so if producing the pages throws, the next entry into the
    // field tries again.
    ppViewer1->produceAllPages();
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject *)
{
    // Runs when the focus leaves the field and also, through NumEdit1KeyDown, on Enter.
    const TNumEdit::Number value = NumEdit1->Value();
    // The check precedes the conversion to int, which is undefined for values out of range. 2.5
    // fails the first test, since trunc gives 2; 3000000000 fails the second, being above
    // 2147483647.
    if (value != std::trunc(value) || std::fabs(value) > std::numeric_limits<int>::max()) {
        QLocale locale;
        // The message shows the number without thousands separators but with the locale's decimal
        // sign: 1234.5 reads 1234,5 in a Brazilian locale.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const QString text = locale.toString(double(value), 'g', 20);
        // The viewer stays where it is; the field shows that page again rather than the
        // typed number rounded.
        NumEdit1->setValue(ppViewer1->absolutePageNo());
        // Thrown after the field has been reset, so if the error message takes the focus, the exit
        // handling that follows finds a valid page number. The runGuarded wrappers from the
        // constructor catch it.
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    }
    ppViewer1->gotoPage(int(value)); // unchecked: the viewer clamps
}

// Lets the page field scroll and turn the viewer's pages while it keeps the focus. Key is not
// changed here, and setValue on a scroll bar limits its argument to the bar's range, so the steps
// below need no checks of their own.
void TF_Preview::NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    QScrollBar *vertical = ppViewer1->verticalScrollBar();
    QScrollBar *horizontal = ppViewer1->horizontalScrollBar();
    // The scroll bar's maximum already is the content height less the visible height.
    const int bottom = vertical->maximum();
    // Keys on the numeric keypad carry an extra modifier, which is masked out so that Ctrl+Home
    // works there too. Ctrl with Shift does not count: it scrolls within the page.
    const bool ctrlAlone = (Shift & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        // Above the top edge, scrolls up: with a single step of 20 that is 200, and from 150 it
        // stops at 0. At the top edge it goes to the previous page and shows its lower end, so
        // reading continues backwards. The maximum is read again there, because bottom was taken
        // before the page change.
        if (vertical->value() != 0) {
            vertical->setValue(vertical->value() - kPageStepIncrements * vertical->singleStep());
        } else {
            ppViewer1->priorPage();
            vertical->setValue(vertical->maximum());
        }
        break;
    case Qt::Key_PageDown:
        // A page that fits the window has a maximum of 0, so its value already equals bottom and
        // each press turns the page. Otherwise the page turns once its lower end is reached, and
        // the next one starts at its top.
        if (vertical->value() == bottom) {
            ppViewer1->nextPage();
            vertical->setValue(0);
        } else {
            vertical->setValue(vertical->value() + kPageStepIncrements * vertical->singleStep());
        }
        break;
    case Qt::Key_Home:
        if (ctrlAlone)
            ppViewer1->firstPage();
        else
            vertical->setValue(0);
        break;
    case Qt::Key_End:
        if (ctrlAlone)
            ppViewer1->lastPage();
        else
            vertical->setValue(vertical->maximum());
        break;
    case Qt::Key_Up:
        // The arrow keys move one increment and stop at the edges; they do not turn the page.
        vertical->setValue(vertical->value() - vertical->singleStep());
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + vertical->singleStep());
        break;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
        break;
    default:
        break;
    }
}

void TF_Preview::ppViewer1PageChange(QObject *)
{
    // Keeps the field in step with the viewer, whichever button, key or typed number caused the
    // change.
    NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(QObject *)
{
    L_Status->setText(ppViewer1->status());
}

void TF_Preview::BrisalComboBox1Change(QObject *)
{
    // Looks the choice up by its text: "75%" calls setZoomPercentage(75), while "Página Inteira"
    // calls setZoomSetting(WholePage) and ignores its percentage.
    const QString text = BrisalComboBox1->currentText();
    for (const ZoomItem &item : kZoomItems) {
        if (text != QString::fromUtf8(item.text))
            continue;
        if (item.setting == report::ScreenViewer::ZoomSetting::Percentage)
            ppViewer1->setZoomPercentage(item.percent);
        else
            ppViewer1->setZoomSetting(item.setting);
        break;
    }
    // Moving the focus here also runs NumEdit1Enter, so the first zoom choice after a showing can
    // produce the whole report.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::B_ImprimeClick(QObject *)
{
    ppViewer1->print();
}

void TF_Preview::B_SairClick(QObject *)
{
    // Closing ends the event loop that Execute started with exec().
    close();
}

void TF_Preview::Imprime1Click(QObject *)
{
    // Goes through the button, so both routes share one handler and a disabled button would block
    // the menu entry as well. An exception is caught by the button's own guard.
    B_Imprime->click();
}

void TF_Preview::Irparapgina1Click(QObject *)
{
    // Entering the field triggers NumEdit1Enter, so the pages are produced before a number is
    // typed.
    NumEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TF_Preview::Zoom1Click(QObject *)
{
    BrisalComboBox1->setFocus(Qt::ShortcutFocusReason);
}

void TF_Preview::Sair1Click(QObject *)
{
    // Like Imprime1Click, hands over to the button, so menu, Escape and button close the window
    // the same way.
    B_Sair->click();
}
