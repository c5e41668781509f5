#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ui {

// Translates the built-in texts of the controls (date edit buttons, grid texts, ...). Loads a
// translation file in this INI layout (UTF-8; ';' or '#' start comment lines):
//
//   [Languages]
//   Count=3
//   Name0=English
//   Name1=Portuguese
//   Name2=Spanish
//
//   [Portuguese]
//   DateEdit.Today=Hoje
//   DateEdit.Clear=Limpar
//
// Languages are selected by index, counting from 0 in the order of the Name entries. Count is
// capped at MaxLanguages, and a Count beyond the Name entries present gives only those. While
// inactive, or for a key the selected language lacks, text() gives the built-in text.
class ControlTextLocalizer : public QObject
{
    Q_OBJECT
public:
    explicit ControlTextLocalizer(QObject *parent = nullptr);
    ~ControlTextLocalizer() override;

    static constexpr int MaxLanguages = 64;
    // The most a control-text file may hold (the sample has 2 kB).
    static constexpr qint64 MaxFileBytes = 1 << 20;

    // Replaces what was loaded before. False (and nothing loaded) when the file is missing,
    // unreadable, no regular file (a FIFO, a device) or over MaxFileBytes, or lacks the
    // [Languages] section; errorString() tells why.
    bool loadFromFile(const QString &path);
    // The same for the file's contents; `source` names it in errorString().
    bool loadFromData(const QByteArray &content, const QString &source);
    QString errorString() const { return m_error; }

    QStringList languages() const { return m_languages; }
    int languageIndex() const { return m_index; }
    void setLanguageIndex(int index); // -1 or an index beyond the list selects none

    bool isActive() const { return m_active; }
    void setActive(bool active);

    QString text(const QString &key) const;
    static QString builtInText(const QString &key);

    // The localizer the controls consult; nullptr gives the built-in texts.
    static ControlTextLocalizer *current();
    static void setCurrent(ControlTextLocalizer *localizer);
    // text() of the current localizer, or the built-in text.
    static QString controlText(const QString &key);

signals:
    void textsChanged(); // after loading, activation or a change of language

private:
    QStringList m_languages;
    QHash<QString, QHash<QString, QString>> m_texts; // language name -> key -> text
    int m_index = -1;
    bool m_active = false;
    QString m_error;
};

} // namespace ui
