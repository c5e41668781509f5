/*
 * Turns an INI text into one key-to-text table per language and looks up control texts in the
 * table of the selected language, with a compiled-in English table behind it. loadFromFile() reads
 * the bytes and hands them to loadFromData(), which parses them and replaces the language list and
 * the tables. The index and the active flag are left alone by a load, so loading, choosing a
 * language and activating may come in any order; text() checks them at each lookup. Controls ask
 * through the static controlText(), which also works with no localizer set.
 */
#include "ControlTextLocalizer.h"

#include "io/InputFile.h"

#include <QFile>
#include <QPointer>
#include <algorithm>

namespace ui {

namespace {

// Does not own the localizer: QPointer turns null when the object is destroyed, and controlText()
// then falls back to the built-in texts.
QPointer<ControlTextLocalizer> s_current;

// Sections of an INI file: section name -> key -> value; keys and values trimmed.
using IniSections = QHash<QString, QHash<QString, QString>>;

IniSections parseIni(const QString &content)
{
    IniSections sections;
    QString section;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith('#'))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            // operator[] creates the entry, so a section without keys still exists and
            // loadFromData() finds an empty [Languages]. A header seen twice adds to the same
            // section.
            sections[section];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Only the first '=' divides, so Grid.SummarySum=SUM= gives the value "SUM=". A repeated
        // key keeps its last value.
        sections[section].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return sections;
}

} // namespace

ControlTextLocalizer::ControlTextLocalizer(QObject *parent) : QObject(parent) {}

ControlTextLocalizer::~ControlTextLocalizer() = default;

bool ControlTextLocalizer::loadFromFile(const QString &path)
{
    QByteArray content;
    try {
        // A FIFO under the name would block every start of the host; a link to a device like
        // /dev/zero would never end.
        content = io::readRegularFile(path, MaxFileBytes);
    } catch (const io::ReadError &error) {
        m_languages.clear();
        m_texts.clear();
        m_error = error.message();
        emit textsChanged();
        return false;
    }
    return loadFromData(content, path);
}

bool ControlTextLocalizer::loadFromData(const QByteArray &content, const QString &source)
{
    m_languages.clear();
    m_texts.clear();
    IniSections sections = parseIni(QString::fromUtf8(content));
    const auto languages = sections.constFind(QStringLiteral("Languages"));
    if (languages == sections.cend()) {
        m_error = QStringLiteral("No [Languages] section in %1").arg(source);
        emit textsChanged();
        return false;
    }
    // Count comes from the file: only as many languages as it names, and never more than the
    // cap. A missing NameN within that range keeps its index with an empty name.
    int count = std::clamp(languages->value(QStringLiteral("Count")).toInt(), 0, MaxLanguages);
    // Cuts count to just past the last NameN present: Count=5 with only Name0 and Name2 gives 3,
    // and Name2 stays at index 2.
    int named = 0;
    for (int i = 0; i < count; ++i)
        if (languages->contains(QStringLiteral("Name%1").arg(i)))
            named = i + 1;
    count = named;
    for (int i = 0; i < count; ++i) {
        const QString name = languages->value(QStringLiteral("Name%1").arg(i));
        m_languages.append(name);
        // A language without a section of its own gets an empty table, so its keys fall back to
        // the built-in texts.
        m_texts.insert(name, sections.value(name));
    }
    m_error.clear();
    emit textsChanged();
    return true;
}

void ControlTextLocalizer::setLanguageIndex(int index)
{
    m_index = index;
    emit textsChanged();
}

void ControlTextLocalizer::setActive(bool active)
{
    m_active = active;
    emit textsChanged();
}

QString ControlTextLocalizer::text(const QString &key) const
{
    if (m_active && m_index >= 0 && m_index < m_languages.size()) {
        const QString translated = m_texts.value(m_languages.at(m_index)).value(key);
        // An entry left empty in the file counts as missing.
        if (!translated.isEmpty())
            return translated;
    }
    return builtInText(key);
}

QString ControlTextLocalizer::builtInText(const QString &key)
{
    static const QHash<QString, QString> texts = {
        {"DateEdit.Today", "Today"},
        {"DateEdit.Clear", "Clear"},
        {"DateEdit.Ok", "OK"},
        {"DateEdit.Cancel", "Cancel"},
        {"DateEdit.InvalidDate", "Invalid date"},
        {"ComboBox.Select", "Select"},
        {"RadioGroup.None", "None"},
        {"CheckBox.Checked", "Checked"},
        {"CheckBox.Unchecked", "Unchecked"},
        {"Grid.NoDataToDisplay", "<No data to display>"},
        {"Grid.GroupByBox", "Drag a column header here to group by that column"},
        {"Grid.Total", "Total"},
        {"Grid.SummarySum", "SUM="},
        {"Grid.SummaryCount", "COUNT="},
        {"Grid.SummaryMin", "MIN="},
        {"Grid.SummaryMax", "MAX="},
        {"Grid.SummaryAverage", "AVG="},
        {"Grid.SortAscending", "Sort Ascending"},
        {"Grid.SortDescending", "Sort Descending"},
        {"Grid.ClearSorting", "Clear Sorting"},
        {"Grid.Find", "Find"},
        {"Grid.ClearFind", "Clear"},
    };
    // An unknown key gives an empty string.
    return texts.value(key);
}

ControlTextLocalizer *ControlTextLocalizer::current()
{
    return s_current.data();
}

void ControlTextLocalizer::setCurrent(ControlTextLocalizer *localizer)
{
    s_current = localizer;
}

QString ControlTextLocalizer::controlText(const QString &key)
{
    return s_current ? s_current->text(key) : builtInText(key);
}

} // namespace ui
