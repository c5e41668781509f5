/*
 * Builds the frame shared by the entry and consultation windows: toolbar band, font, white text
 * and fixed border in the constructor, centring at the first showing. The two free functions take
 * any form, so windows outside this class can use them too.
 */
#include "TF_Global_Form5.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

namespace {
constexpr int kSeparatorWidthPx = 1;
}

void setFixedSingleBorder(QWidget *form)
{
    // The form needs its layout before this call, as layout() is dereferenced; the constructor's
    // band is built first for that.
    form->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    form->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void centreOnScreen(QWidget *form)
{
    QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
}

TF_Global_Form5::TF_Global_Form5(QWidget *parent)
    : QDialog(parent), m_band(ToolbarBand::build(this))
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    Panel_ToolBar = m_band.Panel_ToolBar;
    Panel_TopToolBar = m_band.Panel_TopToolBar;
    ToolBar1 = m_band.ToolBar1;
    Bevel_Panel = m_band.Bevel_Panel;
    Panel_Separator_1 = m_band.addGap(QStringLiteral("Panel_Separator_1"), kSeparatorWidthPx);
    Panel_Separator_1->setAutoFillBackground(true);
    QPalette white = Panel_Separator_1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_Separator_1->setPalette(white);
    setFixedSingleBorder(this);
}

void TF_Global_Form5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; neither
    // they nor later showings move the window again.
    if (!m_centred && !event->spontaneous()) {
        m_centred = true;
        centreOnScreen(this);
    }
}
