#pragma once

// The single-screen template of the entry windows: an exit button, Esc to close and Enter as a
// field-to-field key, on the root window frame.

#include "forms/TF_Global_Form5.h"

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolButton;

namespace ui {
class Application;
class KeyPreview;
} // namespace ui

// A sizeable window (system menu and minimise box, no maximise box, black text) with "&Sair" in
// the toolbar and the pop-up menu PopupMenu3, whose item Sair1 ("&Sair", Esc) clicks B_Sair.
// The form sees every typed key before the focused control (FormKeyPress): Enter moves to the
// next field, except in data grids (next column) and multi-line editors (a line break).
//
// Derived forms override the virtual handlers. FormCreate runs after construction, when virtual
// calls reach the derived form: create forms with TF_Single_Form5::create<Form>(...). As a
// safety net it also runs, guarded, before the form is first shown.
class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(ui::Application &app, QWidget *parent = nullptr);
    ~TF_Single_Form5() override;

    // Constructs a form and runs its FormCreate. A failure there frees the form and reaches the
    // caller, as a failed creation does.
    template <class Form, class... Args> static Form *create(Args &&...args)
    {
        std::unique_ptr<Form> form(new Form(std::forward<Args>(args)...));
        static_cast<TF_Single_Form5 *>(form.get())->runFormCreate();
        return form.release();
    }
    bool isCreated() const { return m_created; }

    ui::Application &application() const { return m_app; }

    // A toolbar button's hint: kept as its status tip, and shown as its tool tip when `shown`.
    static void setHint(QToolButton *button, const QString &hint, bool shown);

protected:
    // Handlers, each taking the sender.
    virtual void FormCreate(QObject *Sender); // processes the window messages waiting
    virtual void FormShow(QObject *Sender);   // nothing; for derived forms
    // Every typed character before the focused control sees it; clearing Key consumes it.
    virtual void FormKeyPress(QObject *Sender, QChar &Key);
    virtual void B_SairClick(QObject *Sender); // closes the form
    virtual void Sair1Click(QObject *Sender);  // clicks B_Sair

    // Runs f under the application's failure handling (no exception leaves it).
    void runGuarded(QObject *Sender, const std::function<void()> &f);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    QToolButton *B_Sair = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QAction *Sair1 = nullptr;

private:
    void runFormCreate();

    ui::Application &m_app;
    std::unique_ptr<ui::KeyPreview> m_keyPreview;
    bool m_created = false;
};
