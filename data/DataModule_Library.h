#pragma once

// The shared data module: the one connection component every query of the module reaches by
// the alias "Data_Base", the language dispatcher the forms' translators follow, and the
// localizer of the controls' built-in texts.

#include "platform/dbe/Database.h"
#include "platform/ui/LanguageDispatcher.h"

#include <QObject>

namespace ui {
class ControlTextLocalizer;
}

class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *parent = nullptr);
    ~TDataModule_Library() override; // releases an adopted handle; never closes the host's

    dbe::Database *Database1 = nullptr;
    ui::LanguageDispatcher *siLangDispatcher_Main = nullptr;
    ui::ControlTextLocalizer *cxLocalizer = nullptr;

    // Log-on of the module's own: enables the role, sets the session's language parameters and
    // company (DEFAULT COMPANY, 1 when missing or not a number). Not run on adoption.
    void Database1AfterConnect(QObject *Sender);
    // Loads "traducaodevexpress.ini" from the host's executable folder when it exists.
    void DataModuleCreate(QObject *Sender);
    // Makes the company the current company of the database session.
    void SetEmpresa(double codigo_empresa);

    // The connection alias every module query names.
    static constexpr const char *Alias = "Data_Base";
};
