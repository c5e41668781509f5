// The demo data set: a deterministic, realistic picture of a few slaughterhouses buying cattle
// from producers in the Brazilian cattle states. Same options, same rows.
#include "Inserter.h"
#include "Server.h"
#include "Tables.h"
#include "postgres/Postgres.h"

#include "dbe/Connection.h"
#include "dbe/DateText.h"
#include "dbe/Session.h"

#include <QBuffer>
#include <QImage>
#include <QTime>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

namespace server {
namespace {

// Portable draws: the engine's sequence is fixed by the standard, the reductions are ours.
class Random
{
public:
    explicit Random(quint32 seed) : m_engine(seed) {}
    // Both ends can come out: between(1, 4) takes the engine's value modulo 4 and adds 1. high
    // must not be below low; at high = low - 1 the divisor would be zero.
    int between(int low, int high) { return low + int(m_engine() % quint32(high - low + 1)); }
    // The engine yields 32-bit values, so dividing by 2^32 gives 0 up to but not including 1. That
    // is why chance(0) never holds and chance(1) always does.
    double uniform() { return m_engine() / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    bool chance(double probability) { return uniform() < probability; }
    // Draws by position, so inserting or reordering entries in a list changes the rows a given
    // seed produces. The list must not be empty. An entry that appears twice is twice as likely,
    // which writeHeads uses to weight the species.
    template <typename T> const T &pick(const std::vector<T> &items)
    {
        return items[size_t(between(0, int(items.size()) - 1))];
    }

private:
    // One sequence feeds the whole data set. A draw that is added, dropped or moved shifts the
    // draws after it, and with them the rows written from there on.
    std::mt19937 m_engine;
};

struct Company
{
    // Codes run 1, 2, 3 in array order: writeDay turns a code into an index by subtracting 1 and
    // uses that index on kCompanies again.
    int code;
    const char *name;
    const char *sif;
    // qRgb sets the alpha bits, so a real colour, even black, differs from 0.
    QRgb colour;  // logo colour; 0 means no logo
    // The shares add up to 1; pickCompany treats them as consecutive slices of the range from 0 to
    // 1.
    double share; // of the day's lots
};

const Company kCompanies[] = {
    {1, "Frigorífico Bom Pasto Ltda", "1821", qRgb(128, 24, 24), 0.50},
    {2, "Frigorífico Vale do Rio Pardo S.A.", "3407", qRgb(20, 70, 130), 0.35},
    {3, "Matadouro São Judas Tadeu Ltda", "4523", 0, 0.15},
};

struct Town
{
    const char *name;
    const char *state;
    // Written without padding, so it needs five digits with no leading zero to give an eight-digit
    // code: 79002 becomes 79002000 and, for some towns, also 79002970.
    int cepPrefix; // first five digits of the town's postal codes
};

const Town kTowns[] = {
    {"CAMPO GRANDE", "MS", 79002},
    {"DOURADOS", "MS", 79800},
    {"TRÊS LAGOAS", "MS", 79600},
    {"CORUMBÁ", "MS", 79300},
    {"PONTA PORÃ", "MS", 79900},
    {"NAVIRAÍ", "MS", 79950},
    {"NOVA ANDRADINA", "MS", 79750},
    {"AQUIDAUANA", "MS", 79200},
    {"COXIM", "MS", 79400},
    {"PARANAÍBA", "MS", 79500},
    {"RIO BRILHANTE", "MS", 79130},
    {"MARACAJU", "MS", 79150},
    {"BONITO", "MS", 79290},
    {"CAMAPUÃ", "MS", 79420},
    {"RIBAS DO RIO PARDO", "MS", 79180},
    {"CUIABÁ", "MT", 78005},
    {"RONDONÓPOLIS", "MT", 78700},
    {"CÁCERES", "MT", 78200},
    {"BARRA DO GARÇAS", "MT", 78600},
    {"SINOP", "MT", 78550},
    {"JUÍNA", "MT", 78320},
    {"ALTA FLORESTA", "MT", 78580},
    {"TANGARÁ DA SERRA", "MT", 78300},
    {"ÁGUA BOA", "MT", 78635},
    {"PONTES E LACERDA", "MT", 78250},
    {"GOIÂNIA", "GO", 74000},
    {"RIO VERDE", "GO", 75900},
    {"JATAÍ", "GO", 75800},
    {"MINEIROS", "GO", 75830},
    {"SÃO LUÍS DE MONTES BELOS", "GO", 76100},
    {"IPORÁ", "GO", 76200},
    {"PORANGATU", "GO", 76550},
    {"MORRINHOS", "GO", 75650},
    {"GOIÁS", "GO", 76600},
    {"UBERABA", "MG", 38000},
    {"UBERLÂNDIA", "MG", 38400},
    {"MONTES CLAROS", "MG", 39400},
    {"GOVERNADOR VALADARES", "MG", 35000},
    {"TEÓFILO OTONI", "MG", 39800},
    {"PARACATU", "MG", 38600},
    {"ITUIUTABA", "MG", 38300},
    {"FRUTAL", "MG", 38200},
    {"ARAÇATUBA", "SP", 16000},
    {"PRESIDENTE PRUDENTE", "SP", 19000},
    {"SÃO JOSÉ DO RIO PRETO", "SP", 15000},
    {"BARRETOS", "SP", 14780},
    {"ANDRADINA", "SP", 16900},
    {"MARÍLIA", "SP", 17500},
    {"UMUARAMA", "PR", 87500},
    {"PARANAVAÍ", "PR", 87700},
    {"LONDRINA", "PR", 86000},
    {"GUARAPUAVA", "PR", 85000},
    {"ARAGUAÍNA", "TO", 77800},
    {"GURUPI", "TO", 77400},
    {"PARAÍSO DO TOCANTINS", "TO", 77600},
    {"REDENÇÃO", "PA", 68550},
    {"MARABÁ", "PA", 68500},
    {"XINGUARA", "PA", 68557},
    {"JI-PARANÁ", "RO", 76900},
    {"ARIQUEMES", "RO", 76870},
    {"CACOAL", "RO", 76960},
    {"ITAPETINGA", "BA", 45700},
    {"VITÓRIA DA CONQUISTA", "BA", 45000},
    {"BARREIRAS", "BA", 47800},
};

// Postal codes that lie in no known town.
const char *const kCepsWithoutTown[] = {"79999000", "78899000", "68899000"};
// A postal code that the postal code table does not know.
const char *const kUnknownCep = "99999999";

struct Species
{
    int id;
    const char *name;
    char sex;
    double halfLow, halfHigh; // half-carcass weight, kg
};

enum SpeciesId { Boi = 1, Vaca, Novilho, Novilha, Touro };
// Ordered by id from 1 without gaps, because writeHeads finds a species at index id - 1. A new
// species goes at the end of both the enum and this array.
const Species kSpecies[] = {
    {Boi, "BOI", 'M', 130, 170},         {Vaca, "VACA", 'F', 100, 130},
    {Novilho, "NOVILHO", 'M', 120, 150}, {Novilha, "NOVILHA", 'F', 95, 120},
    {Touro, "TOURO", 'M', 145, 170},
};

struct Typification
{
    int id;
    const char *name;
    int rendering;
};

enum TypificationId {
    Normal = 1,
    ContusaoLeve,
    ContusaoGrave,
    Cisticercose,
    Condenado,
    Tuberculose
};
// The ids are written as given, and writeHeads stores the enum values in the slaughter records, so
// each value it can choose needs a row here.
const Typification kTypifications[] = {
    {Normal, "NORMAL", 0},
    {ContusaoLeve, "CONTUSÃO LEVE", 0},
    {ContusaoGrave, "CONTUSÃO GRAVE - APROVEITAMENTO CONDICIONAL", 0},
    {Cisticercose, "CISTICERCOSE - TRATAMENTO PELO FRIO", 0},
    {Condenado, "CONDENADO - GRAXARIA", 1},
    {Tuberculose, "TUBERCULOSE - GRAXARIA", 1},
};

const std::vector<QString> kFirstNames = {
    "JOÃO",    "JOSÉ",      "ANTÔNIO", "FRANCISCO", "CARLOS",    "PAULO",   "PEDRO",   "LUCAS",
    "MARCOS",  "LUIZ",      "GABRIEL", "RAFAEL",    "DANIEL",    "MARCELO", "BRUNO",   "EDUARDO",
    "RODRIGO", "SEBASTIÃO", "MARIA",   "ANA",       "FRANCISCA", "ANTÔNIA", "ADRIANA", "JULIANA",
    "MÁRCIA",  "FERNANDA",  "HELENA",  "VALDIR",    "OSMAR",     "ADEMIR",  "GERALDO", "WALDEMAR"};
const std::vector<QString> kSurnames = {
    "SILVA",   "SANTOS",     "OLIVEIRA", "SOUZA",     "RODRIGUES", "FERREIRA", "ALVES",
    "PEREIRA", "LIMA",       "GOMES",    "COSTA",     "RIBEIRO",   "MARTINS",  "CARVALHO",
    "ALMEIDA", "LOPES",      "SOARES",   "FERNANDES", "VIEIRA",    "BARBOSA",  "ROCHA",
    "DIAS",    "NASCIMENTO", "ANDRADE",  "MOREIRA",   "NUNES",     "MENDES",   "FREITAS",
    "CARDOSO", "TEIXEIRA",   "CAMARGO",  "QUEIROZ",   "BORGES",    "PRADO",    "MACHADO"};
const std::vector<QString> kFarmNames = {
    "BOA VISTA",     "SANTA RITA", "SÃO JOÃO",      "SANTA FÉ",   "TRÊS IRMÃOS",
    "ESPERANÇA",     "BOM JARDIM", "SÃO FRANCISCO", "PRIMAVERA",  "SANTA MARIA",
    "DOIS CÓRREGOS", "RECANTO",    "ÁGUA LIMPA",    "BELA VISTA", "SANTA LUZIA",
    "PARAÍSO",       "ALVORADA",   "SÃO JOSÉ",      "RIO BONITO", "CAPÃO ALTO",
    "PIRATININGA",   "SERRA AZUL", "MORRO ALTO",    "BURITI",     "ARAPONGA"};

// With one or two properties each, this gives 180 to 360 properties, enough for the special ids in
// propertyCep to occur under any seed.
constexpr int kProducers = 180;

QDateTime stamp(const QDate &day, const QTime &time = QTime(0, 0))
{
    return dbe::wallClock(day, time);
}

// A small bitmap file: the company's colour with a white disc and a band.
QByteArray logo(QRgb colour)
{
    QImage image(96, 48, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The disc is centred on (24, 24) with radius 18; the band covers x from 51 to 89 and
            // y from 21 to 27.
            const int dx = x - 24, dy = y - 24;
            if (dx * dx + dy * dy <= 18 * 18 || (x > 50 && x < 90 && y > 20 && y < 28))
                image.setPixel(x, y, qRgb(255, 255, 255));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes straight into bytes. A failed save throws, which makes writeDemoData roll
    // back instead of storing an incomplete logo.
    if (!image.save(&buffer, "BMP"))
        throw std::runtime_error("cannot write the demo logo as a bitmap");
    return bytes;
}

// Both operands draw from the same range and are added, so the order in which the compiler
// evaluates them does not affect the result.
double weight(Random &random, const Species &species)
{
    // The mean of two draws: weights cluster in the middle of the range.
    const double half = (random.between(species.halfLow, species.halfHigh) +
                         random.between(species.halfLow, species.halfHigh)) /
                        2;
    // Rounds to one decimal: draws of 140.12 and 150.30 have the mean 145.21, which becomes 1452
    // and then 145.2.
    return qRound(half * 10) / 10.0;
}

class Writer
{
public:
    Writer(dbe::Connection &connection, const DemoOptions &options)
        : m_connection(connection), m_options(options), m_random(options.seed)
    {}

    // The order of the steps matters: writeProducers picks from the postal codes that
    // writeReferenceData collects, and writeLot picks from the properties that writeProducers
    // collects. Call it once per Writer, since the counters and both lists are not reset.
    DemoSummary write()
    {
        clear();
        writeReferenceData();
        writeProducers();
        for (int day = 0; day < m_options.days; ++day)
            writeDay(m_options.start.addDays(day));
        // These inserters live as long as the Writer and collect rows across all days, so they are
        // flushed here, once. The list names a table before the tables whose rows carry its ids.
        for (Inserter *rows : {&m_order, &m_invoice, &m_lot, &m_weighing, &m_record, &m_settlement,
                               &m_settlementLot})
            rows->flush();
        return m_summary;
    }

private:
    struct Property
    {
        int id;
        int producer;
    };

    void clear()
    {
        // Deletes in the order in which schema::tables() lists the tables; those not marked
        // plantData keep their rows. This runs inside the caller's transaction, so a later failure
        // brings the old rows back.
        for (const schema::Table &table : schema::tables()) {
            if (table.plantData)
                m_connection.execute(QStringLiteral("DELETE FROM ") + table.qualifiedName(), {});
        }
    }

    void writeReferenceData()
    {
        Inserter company(m_connection, "ZORVA_FIS.EMPRESA",
                         {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "LOGOTIPO", "SIF"});
        Inserter permission(m_connection, "ZORVA.PERMISSAO_EMPRESA", {"USUARIO", "CODIGO_EMPRESA"});
        for (const Company &c : kCompanies) {
            company.row({c.code, QString::fromUtf8(c.name),
                         c.colour ? dbe::Value(logo(c.colour)) : dbe::Value(),
                         QString::fromLatin1(c.sif)});
            if (c.code != 3) // the demo user does not see the third company
                permission.row({QString::fromLatin1(kDemoUser), c.code});
            // Counts the third company too, although the demo user has no permission row for it.
            ++m_summary.companies;
        }

        Inserter town(m_connection, "ZORVA_FIN.CIDADE", {"ID_CIDADE", "DESCRICAO", "UF"});
        Inserter cep(m_connection, "ZORVA_FIN.CEP", {"CEP", "CODIGO_CIDADE"});
        int townId = 0;
        for (const Town &t : kTowns) {
            // Town ids follow the array order from 1, and the postal code rows below reuse the
            // current id.
            town.row({++townId, QString::fromUtf8(t.name), QString::fromLatin1(t.state)});
            // Every town has its main code; some have a rural code as well.
            for (int suffix : {0, 970}) {
                // The main code has suffix 0 and skips the draw through the short circuit; the
                // rural code is kept for about half of the towns.
                if (suffix && !m_random.chance(0.5))
                    continue;
                const QString code =
                    QStringLiteral("%1%2").arg(t.cepPrefix).arg(suffix, 3, 10, QChar('0'));
                cep.row({code, townId});
                // Collects only codes that have a town. The townless codes written below stay out,
                // so an ordinary property always resolves to a town.
                m_ceps.push_back(code);
            }
        }
        for (const char *code : kCepsWithoutTown)
            cep.row({QString::fromLatin1(code), dbe::Value()});

        Inserter species(m_connection, "ZORVA_PEC.ESPECIE_GADO",
                         {"ID_ESPECIE_GADO", "DESCRICAO", "SEXO"});
        // These names are plain ASCII, so fromLatin1 reads them correctly; a name with an accent
        // would need fromUtf8, as the towns use.
        for (const Species &s : kSpecies)
            species.row({s.id, QString::fromLatin1(s.name), QString(QChar(s.sex))});

        Inserter typification(m_connection, "ZORVA_PEC.TIPIFICACAO_GADO",
                              {"ID_TIPIFICACAO_GADO", "DESCRICAO", "GRAXARIA"});
        for (const Typification &t : kTypifications)
            typification.row({t.id, QString::fromUtf8(t.name), t.rendering});
        for (Inserter *rows : {&company, &permission, &town, &cep, &species, &typification})
            rows->flush();
    }

    // Producers (people and a few farming companies) with one or two rural properties each.
    void writeProducers()
    {
        Inserter entity(m_connection, "ZORVA_VEN.ENTIDADE", {"ID_ENTIDADE", "NOME", "FANTASIA"});
        Inserter property(m_connection, "ZORVA_PEC.PROPRIEDADE_RURAL",
                          {"ID_PROPRIEDADE_RURAL", "ID_ENTIDADE", "DESCRICAO", "CEP"});
        for (int producer = 1; producer <= kProducers; ++producer) {
            QString name, tradeName;
            if (m_random.chance(0.08)) {
                // Picked once and kept, so that the full name and the trade name carry the same
                // farm.
                const QString farm = m_random.pick(kFarmNames);
                name = QStringLiteral("AGROPECUÁRIA %1 LTDA").arg(farm);
                tradeName = QStringLiteral("AGROPECUÁRIA %1").arg(farm);
            } else {
                // Three separate statements fix the order of the draws. As arguments of one call
                // they could be evaluated in any order, and the same seed could give different
                // names under another compiler.
                const QString first = m_random.pick(kFirstNames);
                const QString middle = m_random.pick(kSurnames);
                const QString last = m_random.pick(kSurnames);
                name = QStringLiteral("%1 %2 %3").arg(first, middle, last);
                tradeName = QStringLiteral("%1 %2").arg(first, last);
            }
            entity.row({producer, name, tradeName});

            const int properties = m_random.chance(0.35) ? 2 : 1;
            for (int i = 0; i < properties; ++i) {
                // Ids run from 1 without gaps, which leaves 0 free to mean "no property" in
                // writeSettlement.
                const int id = int(m_properties.size()) + 1;
                const QString farm = QStringLiteral("FAZENDA %1").arg(m_random.pick(kFarmNames));
                property.row({id, producer, farm, propertyCep(id)});
                m_properties.push_back({id, producer});
            }
        }
        entity.flush();
        property.flush();
    }

    // Mostly a known town's code; a few properties lack one or name one no table knows.
    QString propertyCep(int propertyId)
    {
        // Choosing the exceptions by id rather than by chance guarantees them for every seed: ids
        // 13 and 110 get a null code, 41 and 138 the unknown one, 67 and 164 a townless one. These
        // cases take no draw.
        switch (propertyId % 97) {
        case 13:
            return QString();
        case 41:
            return QString::fromLatin1(kUnknownCep);
        case 67:
            // The 3 is the length of kCepsWithoutTown. Id 67 gives index 1 and id 164 gives index
            // 2.
            return QString::fromLatin1(kCepsWithoutTown[propertyId % 3]);
        default:
            return m_random.pick(m_ceps);
        }
    }

    const Company &pickCompany()
    {
        // A draw of 0.6 is not below 0.50, so 0.50 is subtracted and the remaining 0.1 falls below
        // 0.35: company 2.
        double draw = m_random.uniform();
        for (const Company &c : kCompanies) {
            if (draw < c.share)
                return c;
            draw -= c.share;
        }
        // Reached only if rounding in the subtractions leaves a remainder not below the last
        // share.
        return kCompanies[0];
    }

    void writeDay(const QDate &day)
    {
        // Lot numbers and slaughter sequences run per company and day; the slaughter order
        // differs from the numbering.
        std::vector<std::vector<int>> lotsOfCompany(std::size(kCompanies));
        // All lots of the day are assigned to companies first; the lots are then written company
        // by company, so lot ids within a day are grouped by company.
        for (int i = 0; i < m_options.lotsPerDay; ++i)
            lotsOfCompany[size_t(pickCompany().code - 1)].push_back(i);
        for (size_t c = 0; c < lotsOfCompany.size(); ++c) {
            const int count = int(lotsOfCompany[c].size());
            std::vector<int> sequence;
            for (int i = 1; i <= count; ++i)
                sequence.push_back(i);
            // A Fisher-Yates shuffle: position i swaps with a random position from 0 to i, itself
            // included. With no lot or one lot the loop does not run.
            for (int i = count - 1; i > 0; --i)
                std::swap(sequence[size_t(i)], sequence[size_t(m_random.between(0, i))]);
            // If the shuffle gives 3, 1, 2, the lot numbered 1 is slaughtered third and the lot
            // numbered 2 first.
            for (int i = 0; i < count; ++i)
                writeLot(kCompanies[c], day, i + 1, sequence[size_t(i)]);
        }
    }

    void writeLot(const Company &company, const QDate &day, int number, int sequence)
    {
        // The running count doubles as the lot's id, so ids continue across companies and days and
        // the summary ends at the last id.
        const int lot = ++m_summary.lots;
        const int order = lot; // one purchase order per lot
        const QDateTime dayStamp = stamp(day);

        // The upper bound of 4 days is repeated in demoOptionsProblem, which keeps these dates
        // storable; change both together.
        m_order.row({order, company.code, stamp(day.addDays(-m_random.between(1, 4)))});

        // Invoices: usually one property; some orders two properties, some two invoices of one.
        const Property &main =
            m_properties[size_t(m_random.between(0, int(m_properties.size()) - 1))];
        // The first entry is also the property the settlement names. The reference to it stays
        // valid because nothing is added to m_properties once the lots are being written.
        std::vector<int> invoiced{main.id};
        const double kind = m_random.uniform();
        if (kind < 0.10)
            invoiced.push_back(
                m_properties[size_t(m_random.between(0, int(m_properties.size()) - 1))].id);
        else if (kind < 0.15)
            invoiced.push_back(main.id);
        if (m_random.chance(0.003))
            invoiced.clear(); // invoice not yet entered
        for (int property : invoiced) {
            const int invoice = ++m_invoices;
            m_invoice.row({invoice, order, property, 10000 + invoice});
        }

        // About 4 percent of the lots stay open: they get status A and no settlement.
        const bool closed = !m_random.chance(0.04);
        // Sequence 1 starts between 05:55 and 06:05, sequence 2 between 06:20 and 06:30. The
        // random offset of at most ten minutes is shorter than the 25-minute step.
        const QTime start = QTime(5, 30).addSecs(sequence * 25 * 60 + m_random.between(0, 600));
        dbe::Value graxaBoi, graxaVaca, especieGraxa;
        // For the other lots all three values stay empty, which differs from a count of 0, a value
        // the draws below can also give.
        if (m_random.chance(0.005)) { // the lot carries rendering counts of its own
            graxaBoi = m_random.between(0, 3);
            graxaVaca = m_random.between(0, 2);
            if (m_random.chance(0.7))
                especieGraxa = m_random.chance(0.5) ? int(Boi) : int(Touro);
        }
        m_lot.row({lot, order, dayStamp, stamp(day, start), number, sequence,
                   QString::fromLatin1(closed ? "C" : "A"), graxaBoi, graxaVaca, especieGraxa});

        writeHeads(lot);
        // Property 0 tells writeSettlement that there is no invoice to take a property from.
        if (closed)
            writeSettlement(lot, order, dayStamp, invoiced.empty() ? 0 : main.id);
    }

    void writeHeads(int lot)
    {
        // A lot is of males, of females, or mixed.
        static const std::vector<int> males{Boi, Boi, Boi, Novilho, Novilho, Touro};
        // Repeated entries act as weights: here three heads in four are Vaca on average, and in
        // the list above half are Boi.
        static const std::vector<int> females{Vaca, Vaca, Vaca, Novilha};
        static const std::vector<int> mixed{Boi, Boi, Vaca, Vaca, Novilho, Novilha};
        const double profile = m_random.uniform();
        // Gives 45 percent male lots, 35 percent female and 20 percent mixed. Heads are drawn one
        // by one, so a mixed lot can still turn out to be of one sex.
        const std::vector<int> &kinds = profile < 0.45 ? males : profile < 0.8 ? females : mixed;

        const int heads = m_random.between(12, 30);
        for (int head = 0; head < heads; ++head) {
            const Species &species = kSpecies[m_random.pick(kinds) - 1];
            // The same id goes into the weighing and the slaughter record, so both rows of a head
            // can be matched by it. It runs on across lots.
            const qint64 id = ++m_summary.heads;
            const double first = weight(m_random, species);
            dbe::Value second;
            if (!m_random.chance(0.003)) // the second half was not weighed
                second = weight(m_random, species);
            m_weighing.row({id, lot, species.id, first, second});

            const double draw = m_random.uniform();
            // One draw is cut into slices from the bottom up: 0.7 percent Condenado, 0.3
            // Tuberculose, 2 ContusaoLeve, 0.5 ContusaoGrave, 0.5 Cisticercose and the remaining
            // 96 Normal. A draw of 0.008 gives Tuberculose, 0.032 gives ContusaoGrave.
            const int typification = draw < 0.01    ? (draw < 0.007 ? Condenado : Tuberculose)
                                     : draw < 0.03  ? ContusaoLeve
                                     : draw < 0.035 ? ContusaoGrave
                                     : draw < 0.04  ? Cisticercose
                                                    : Normal;
            m_record.row({id, lot, typification, species.id});
        }
    }

    // The lot's settlement, on the lot's day. Some name no property; a few were cancelled and
    // done again, and a few were cancelled only.
    void writeSettlement(int lot, int order, const QDateTime &day, int property)
    {
        // Captures by reference, so it sees property after it may be set to 0 below. The increment
        // comes first, and the link row then uses the same settlement id.
        const auto settle = [&](bool cancelled) {
            m_settlement.row({++m_settlements, order, day, cancelled ? 1 : 0,
                              property ? dbe::Value(property) : dbe::Value()});
            m_settlementLot.row({m_settlements, lot});
        };
        // Decided once per lot, so a cancelled settlement and its replacement name the same
        // property or both name none.
        if (m_random.chance(0.10))
            property = 0;
        // The two conditions overlap on purpose: a draw of 0.003 writes only a cancelled
        // settlement, 0.01 a cancelled one followed by a valid one, and 0.5 only a valid one.
        const double draw = m_random.uniform();
        if (draw < 0.02)
            settle(true);
        if (draw >= 0.005)
            settle(false);
    }

    // Must stay declared above the inserters: members are initialised in declaration order, and
    // their initialisers use this reference.
    dbe::Connection &m_connection;
    DemoOptions m_options;
    Random m_random;
    DemoSummary m_summary;
    std::vector<QString> m_ceps;
    std::vector<Property> m_properties;
    int m_invoices = 0;
    int m_settlements = 0;

    // In this and the following inserters the column list must keep the order of the values passed
    // to row().
    Inserter m_order{m_connection,
                     "ZORVA_PEC.ORDEM_COMPRA_GADO",
                     {"ID_ORDEM_COMPRA_GADO", "CODIGO_EMPRESA", "DATA"}};
    Inserter m_invoice{
        m_connection,
        "ZORVA_PEC.NOTA_FISCAL_PRODUTOR",
        {"ID_NOTA_FISCAL_PRODUTOR", "ID_ORDEM_COMPRA_GADO", "ID_PROPRIEDADE_RURAL", "NUMERO"}};
    Inserter m_lot{m_connection,
                   "ZORVA_PEC.LOTE_ABATE",
                   {"ID_LOTE_ABATE", "ID_ORDEM_COMPRA_GADO", "DATA", "DATA_INICIO", "NUMERO_LOTE",
                    "SEQUENCIA", "SITUACAO_LOTE", "QTDE_GRAXA_BOI", "QTDE_GRAXA_VACA",
                    "ID_ESPECIE_GRAXA_MACHO"}};
    Inserter m_weighing{
        m_connection,
        "ZORVA_PEC.CARCACA_PESAGEM",
        {"ID_CARCACA_PESAGEM", "ID_LOTE_ABATE", "ID_ESPECIE_GADO", "PESO1", "PESO2"}};
    Inserter m_record{m_connection,
                      "ZORVA_PEC.REGISTRO_ABATE",
                      {"ID_REGISTRO_ABATE", "ID_LOTE_ABATE", "ID_TIPIFICACAO", "ID_ESPECIE"}};
    Inserter m_settlement{
        m_connection,
        "ZORVA_PEC.ACERTO",
        {"ID_ACERTO", "ID_ORDEM_COMPRA_GADO", "DATA", "CANCELADO", "ID_PROPRIEDADE_RURAL"}};
    Inserter m_settlementLot{m_connection, "ZORVA_PEC.ACERTO_LOTE", {"ID_ACERTO", "ID_LOTE_ABATE"}};
};

} // namespace

// Returns an empty string when the options can be used, otherwise the text that writeDemoData
// throws. Zero days and zero lots are accepted.
QString demoOptionsProblem(const DemoOptions &options)
{
    if (options.days < 0 || options.days > kMaxDemoDays)
        return QStringLiteral("the demo data covers 0 to %1 days").arg(kMaxDemoDays);
    if (options.lotsPerDay < 0 || options.lotsPerDay > kMaxDemoLotsPerDay)
        return QStringLiteral("the demo data has 0 to %1 lots a day").arg(kMaxDemoLotsPerDay);
    // Purchase orders fall up to four days before their lots' day.
    const QDate first = dbe::firstStorableDate().addDays(4);
    const QDate last = dbe::lastStorableDate();
    // The last day is start plus days - 1, so 10 days from the 1st end on the 10th. With 0 days
    // the start itself is checked. The number of days was bounded above, before it enters the date
    // arithmetic.
    if (!options.start.isValid() || options.start < first ||
        options.start.addDays(std::max(options.days - 1, 0)) > last)
        return QStringLiteral("the demo days must lie between %1 and %2, the dates a database "
                              "keeps")
            .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate));
    return {};
}

DemoSummary writeDemoData(const QString &database, const DemoOptions &options)
{
    // Checked before the database is touched, so bad options change nothing.
    const QString problem = demoOptionsProblem(options);
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    initDatabase(database);
    registerRoutines();
    dbe::Session session; // a session of its own: the writer's connection is nobody else's
    const dbe::Handle handle = session.open(connectionParams(database));
    dbe::Connection &connection = session.connection(handle);
    const bool postgres = dbe::isPostgresUrl(database);
    // One transaction spans the demo user, the deletions and the new rows: other connections see
    // either the old data or the complete new set.
    connection.begin();
    try {
        if (postgres)
            postgres::ensureDemoUser(connection);
        // The Writer is a temporary, so it and its inserters are gone before the commit.
        DemoSummary summary = Writer(connection, options).write();
        // Must come before the VACUUM below, which PostgreSQL refuses inside a transaction block.
        connection.commit();
        // Fresh statistics, so that the planner knows the new rows, and the visibility map,
        // so that the report reads carcasses and slaughter records from their indexes alone.
        if (postgres)
            connection.execute(QStringLiteral("VACUUM ANALYZE"), {});
        session.close(handle);
        return summary;
    } catch (...) {
        // A failure after the commit, such as in VACUUM, arrives here with no transaction open;
        // the new rows then stay, though the caller still gets the exception.
        if (connection.inTransaction())
            connection.rollback();
        session.close(handle);
        // Rethrows the original exception with its type intact, after the connection has been
        // closed.
        throw;
    }
}

} // namespace server
