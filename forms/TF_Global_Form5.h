#pragma once

#include "forms/ToolbarBand.h"

#include <QDialog>

class QFrame;

// The root window frame of the entry and consultation windows: a fixed-size window with the
// white toolbar band on top. No behaviour of its own. Derived forms put their buttons into
// ToolBar1 (through band()) and their controls into clientArea().
class TF_Global_Form5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

    ToolbarBand &band() { return m_band; }
    QWidget *clientArea() const { return m_band.clientArea; }

    QWidget *Panel_ToolBar = nullptr;
    QWidget *Panel_TopToolBar = nullptr;
    QWidget *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QWidget *Panel_Separator_1 = nullptr;

private:
    ToolbarBand m_band;
    bool m_centred = false;
};

// Fixed single border, centred on the screen at the first showing: shared by the templates.
void setFixedSingleBorder(QWidget *form);
void centreOnScreen(QWidget *form);
