/*
 * Builds the white band across the top of a form and fills its toolbar from left to right. build()
 * has to run first: it creates ToolBar1 and the layout that addButton() and addGap() insert into.
 * Layouts place everything except the bevel line, which an event filter moves whenever the band is
 * resized. The widgets belong to their Qt parents, so the returned struct only carries pointers
 * and may be copied freely.
 */
#include "ToolbarBand.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The spacer and toolbar take 5 + 30 = 35 of these 37 pixels. The 3-pixel bevel starts at 34, so
// it overlaps the toolbar's last row.
constexpr int kBandHeightPx = 37;
constexpr int kTopSpacerHeightPx = 5;
constexpr int kToolBarHeightPx = 30;
constexpr int kBevelHeightPx = 3;
constexpr int kButtonHeightPx = 26;
const QColor kNavy(0, 0, 128);

QWidget *whitePanel(QWidget *parent, const QString &name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    // Without this a plain child widget leaves its background unpainted and the white set below
    // would not show.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    return panel;
}

// Keeps the bevel on the band's lower edge, over whatever lies there.
class BevelPlacer : public QObject
{
public:
    // The band is the filter's parent, so the filter is deleted with it.
    BevelPlacer(QWidget *band, QFrame *bevel) : QObject(band), m_bevel(bevel) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *band = static_cast<QWidget *>(watched);
            // For a band 800 wide and 37 high this gives (0, 34, 800, 3).
            m_bevel->setGeometry(0, band->height() - kBevelHeightPx, band->width(), kBevelHeightPx);
            m_bevel->raise();
        }
        // False lets the band still handle the event itself.
        return false;
    }

private:
    QFrame *m_bevel;
};

} // namespace

ToolbarBand ToolbarBand::build(QWidget *form)
{
    ToolbarBand band;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    band.Panel_ToolBar = whitePanel(form, QStringLiteral("Panel_ToolBar"));
    band.Panel_ToolBar->setFixedHeight(kBandHeightPx);
    auto *bandLayout = new QVBoxLayout(band.Panel_ToolBar);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);

    band.Panel_TopToolBar = whitePanel(band.Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    band.Panel_TopToolBar->setFixedHeight(kTopSpacerHeightPx);
    bandLayout->addWidget(band.Panel_TopToolBar);

    band.ToolBar1 = whitePanel(band.Panel_ToolBar, QStringLiteral("ToolBar1"));
    band.ToolBar1->setFixedHeight(kToolBarHeightPx);
    auto *toolLayout = new QHBoxLayout(band.ToolBar1);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->setSpacing(0);
    // This stretch must stay the last item, since buttons and gaps are inserted just before it,
    // which keeps them packed to the left.
    toolLayout->addStretch();
    bandLayout->addWidget(band.ToolBar1);
    bandLayout->addStretch();

    band.Bevel_Panel = new QFrame(band.Panel_ToolBar);
    band.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    band.Bevel_Panel->setFrameShape(QFrame::HLine);
    band.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    band.Panel_ToolBar->installEventFilter(new BevelPlacer(band.Panel_ToolBar, band.Bevel_Panel));

    band.clientArea = new QWidget(form);
    band.clientArea->setObjectName(QStringLiteral("ClientArea"));
    formLayout->addWidget(band.Panel_ToolBar);
    formLayout->addWidget(band.clientArea, 1);
    return band;
}

void setNavyText(QWidget *widget, bool bold)
{
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
    QPalette palette = widget->palette();
    // Buttons draw their caption with ButtonText, labels with WindowText, so setting both serves
    // either kind.
    palette.setColor(QPalette::ButtonText, kNavy);
    palette.setColor(QPalette::WindowText, kNavy);
    widget->setPalette(palette);
}

QToolButton *ToolbarBand::addButton(const QString &objectName, const QString &caption,
                                    const QString &hint, int widthPx)
{
    auto *button = new QToolButton(ToolBar1);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // toolbar buttons never take the focus from a field
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(widthPx, kButtonHeightPx);
    setNavyText(button, true);
    auto *layout = static_cast<QHBoxLayout *>(ToolBar1->layout());
    // With two widgets present count() is 3, so the new one goes in at index 2 and the stretch
    // moves to 3.
    layout->insertWidget(layout->count() - 1, button); // before the closing stretch
    return button;
}

QWidget *ToolbarBand::addGap(const QString &objectName, int widthPx)
{
    auto *gap = new QWidget(ToolBar1);
    gap->setObjectName(objectName);
    gap->setFixedWidth(widthPx);
    auto *layout = static_cast<QHBoxLayout *>(ToolBar1->layout());
    layout->insertWidget(layout->count() - 1, gap);
    return gap;
}
