#pragma once

class QFrame;
class QToolButton;
class QVBoxLayout;
class QWidget;
class QString;

// Navy text, bold or not: the toolbar buttons and titles of the report windows.
void setNavyText(QWidget *widget, bool bold);

// The white toolbar band along the top of the report and entry windows: Panel_ToolBar holding
// Panel_TopToolBar (a spacer), ToolBar1 and Bevel_Panel (the line along its lower edge).
struct ToolbarBand
{
    QWidget *Panel_ToolBar = nullptr;
    QWidget *Panel_TopToolBar = nullptr;
    QWidget *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QWidget *clientArea = nullptr; // below the band, for the form's own controls

    // Lays the band and a client area out on form (which must have no layout yet).
    static ToolbarBand build(QWidget *form);
    // A flat toolbar button: caption below the glyph area, bold navy text, hint as tool tip.
    QToolButton *addButton(const QString &objectName, const QString &caption, const QString &hint,
                           int widthPx);
    // A fixed-width gap (divider or separator panel) in the toolbar.
    QWidget *addGap(const QString &objectName, int widthPx);
};
