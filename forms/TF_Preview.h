#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TNumEdit;

namespace report {
class Report;
class ScreenViewer;
} // namespace report
namespace ui {
class Application;
}

// The window that shows a report on screen: the engine's screen viewer with a toolbar (close,
// print, page navigation with a page field, zoom list), a status line and a pop-up menu whose
// shortcuts work wherever the focus is. Modal: Execute returns when the window is closed.
class TF_Preview : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Preview(ui::Application &app, QWidget *parent = nullptr);
    ~TF_Preview() override;

    // Connects Report to the viewer and shows the window modally until it is closed.
    void Execute(report::Report *Report);

    report::ScreenViewer *viewer() const { return ppViewer1; }
    bool isExecuted() const { return Executed; } // the whole report produced this showing

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FormShow(QObject *Sender);
    void SpeedButton3Click(QObject *Sender);
    void SpeedButton4Click(QObject *Sender);
    void SpeedButton5Click(QObject *Sender);
    void SpeedButton6Click(QObject *Sender);
    void NumEdit1Enter(QObject *Sender);
    void NumEdit1Exit(QObject *Sender);
    void NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject *Sender);
    void ppViewer1StatusChange(QObject *Sender);
    void BrisalComboBox1Change(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void B_SairClick(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Irparapgina1Click(QObject *Sender);
    void Zoom1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);

    void buildToolBar();
    void buildMenu();
    // Connects a no-argument signal to a handler run under the application's failure handling.
    template <typename Sender, typename Signal>
    void bind(Sender *sender, Signal signal, void (TF_Preview::*handler)(QObject *));

    ui::Application &m_app;
    bool Executed = false;

    QWidget *ToolBar1 = nullptr;
    QToolButton *B_Sair = nullptr;
    QToolButton *B_Imprime = nullptr;
    QWidget *ToolButton7 = nullptr;
    QWidget *Panel4 = nullptr;
    QWidget *Panel2 = nullptr;
    QWidget *Panel3 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    TNumEdit *NumEdit1 = nullptr;
    QComboBox *BrisalComboBox1 = nullptr;
    report::ScreenViewer *ppViewer1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *L_Status = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Imprime1 = nullptr;
    QAction *Irparapgina1 = nullptr;
    QAction *Zoom1 = nullptr;
    QAction *Sair1 = nullptr;
};
