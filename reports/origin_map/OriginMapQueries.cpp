#include "reports/origin_map/OriginMapQueries.h"

#include <QString>

namespace origin_map {

namespace {

QStringList lines(const char *text)
{
    QStringList result = QString::fromUtf8(text).split(QLatin1Char('\n'));
    while (!result.isEmpty() && result.first().trimmed().isEmpty())
        result.removeFirst();
    return result;
}

} // namespace

const QStringList &companyListSql()
{
    static const QStringList sql = lines(R"(
SELECT CODIGO_EMPRESA, RAZAO_SOCIAL
  FROM (SELECT empresa.codigo_empresa,
               to_char(empresa.codigo_empresa,'09')||' - '|| empresa.razao_social razao_social
          FROM zorva_fis.empresa empresa
         WHERE zorva.permissao_empresa(empresa.codigo_empresa) = 1)
 ORDER BY RAZAO_SOCIAL)");
    return sql;
}

// Three levels, inside out:
//  B      the lot x producer's invoice joins of the period, with ACERTADO = 1 when the lot was
//         settled for the invoice's property (or for no property in particular); equal rows
//         (two invoices of one property) are kept once, so the counts below run once for them;
//  rows   candidate rows, equal rows kept once: carcass counts and weights, and the rendering
//         heads, all only where the lot counts for the property. Rendering heads are the lot's
//         own counts when it has any, else its rendering slaughter records by sex (the same
//         precedence as the rendering summary);
//  lines  grouped per owner, lot and origin; the outermost select adds the window totals.
// The lines come by day, lot (or slaughter sequence) and origin; the keys after those (the rest
// of a line's group: lot and sequence, owner, SIF) order the lines that tie on them (two
// properties of one lot and origin) the same way on every backend.
// COALESCE keeps an empty town part from blanking the whole origin on every backend. Species
// and typifications are small code tables: filtering by "IN (their ids)" lets the database seek
// the lot's rows by (lot, species) or (lot, typification) instead of visiting each one.
const QStringList &originMapSql()
{
    static const QStringList sql = lines(R"(
SELECT DATA_INICIO,
       DATA_FIM,
       DATA,
       LOTE,
       NOME,
       PROPRIETARIO,
       PROCEDENCIA,
       SIF,
       QTD_MACHO,
       SUM(QTD_MACHO) OVER (PARTITION BY DATA) TOTAL_QTD_MACHO_DATA,
       SUM(QTD_MACHO) OVER () TOTAL_QTD_MACHO_PERIODO,
       PESO_MACHO,
       SUM(PESO_MACHO) OVER (PARTITION BY DATA) TOTAL_PESO_MACHO_DATA,
       SUM(PESO_MACHO) OVER () TOTAL_PESO_MACHO_PERIODO,
       QTD_FEMEA,
       SUM(QTD_FEMEA) OVER (PARTITION BY DATA) TOTAL_QTD_FEMEA_DATA,
       SUM(QTD_FEMEA) OVER () TOTAL_QTD_FEMEA_PERIODO,
       PESO_FEMEA,
       SUM(PESO_FEMEA) OVER (PARTITION BY DATA) TOTAL_PESO_FEMEA_DATA,
       SUM(PESO_FEMEA) OVER () TOTAL_PESO_FEMEA_PERIODO,
       SUM(QTD_MACHO + QTD_FEMEA) OVER () TOTAL_GERAL_QTD,
       SUM(PESO_MACHO + PESO_FEMEA) OVER () TOTAL_GERAL_PESO
  FROM (SELECT :DATA_INICIO DATA_INICIO,
               :DATA_FIM DATA_FIM,
               DATA,
               NUMERO_LOTE LOTE,
               SEQUENCIA,
               NOME,
               FANTASIA PROPRIETARIO,
               PROCEDENCIA,
               SIF,
               SUM(QUANTIDADE_MACHO) - SUM(QTDE_GRAXA_BOI) QTD_MACHO,
               SUM(PESO_MACHO) PESO_MACHO,
               SUM(QUANTIDADE_FEMEA) - SUM(QTDE_GRAXA_VACA) QTD_FEMEA,
               SUM(PESO_FEMEA) PESO_FEMEA
          FROM (SELECT  DISTINCT
                       B.DATA,
                       B.PROCEDENCIA,
                       CASE WHEN B.ACERTADO = 1 THEN
                            (SELECT COUNT(CP.ID_CARCACA_PESAGEM)
                               FROM ZORVA_PEC.CARCACA_PESAGEM CP
                              WHERE CP.ID_LOTE_ABATE = B.ID_LOTE_ABATE
                                AND CP.ID_ESPECIE_GADO IN (SELECT ID_ESPECIE_GADO
                                                             FROM ZORVA_PEC.ESPECIE_GADO
                                                            WHERE SEXO = 'M'))
                       ELSE 0 END QUANTIDADE_MACHO,
                       CASE WHEN B.ACERTADO = 1 THEN
                            (SELECT COALESCE(SUM(CP.PESO1 + CP.PESO2), 0)
                               FROM ZORVA_PEC.CARCACA_PESAGEM CP
                              WHERE CP.ID_LOTE_ABATE = B.ID_LOTE_ABATE
                                AND CP.ID_ESPECIE_GADO IN (SELECT ID_ESPECIE_GADO
                                                             FROM ZORVA_PEC.ESPECIE_GADO
                                                            WHERE SEXO = 'M'))
                       ELSE 0 END PESO_MACHO,
                       CASE WHEN B.ACERTADO = 1 THEN
                            (SELECT COUNT(CP.ID_CARCACA_PESAGEM)
                               FROM ZORVA_PEC.CARCACA_PESAGEM CP
                              WHERE CP.ID_LOTE_ABATE = B.ID_LOTE_ABATE
                                AND CP.ID_ESPECIE_GADO IN (SELECT ID_ESPECIE_GADO
                                                             FROM ZORVA_PEC.ESPECIE_GADO
                                                            WHERE SEXO = 'F'))
                       ELSE 0 END QUANTIDADE_FEMEA,
                       CASE WHEN B.ACERTADO = 1 THEN
                            (SELECT COALESCE(SUM(CP.PESO1 + CP.PESO2), 0)
                               FROM ZORVA_PEC.CARCACA_PESAGEM CP
                              WHERE CP.ID_LOTE_ABATE = B.ID_LOTE_ABATE
                                AND CP.ID_ESPECIE_GADO IN (SELECT ID_ESPECIE_GADO
                                                             FROM ZORVA_PEC.ESPECIE_GADO
                                                            WHERE SEXO = 'F'))
                       ELSE 0 END PESO_FEMEA,
                       B.NOME,
                       B.FANTASIA,
                       B.NUMERO_LOTE,
                       B.SEQUENCIA,
                       CASE WHEN B.ACERTADO = 0 THEN 0
                            WHEN B.GRAXA_PROPRIA = 1 THEN COALESCE(B.QTDE_GRAXA_BOI, 0)
                            ELSE (SELECT COUNT(*)
                                    FROM ZORVA_PEC.REGISTRO_ABATE RA
                                   WHERE RA.ID_LOTE_ABATE = B.ID_LOTE_ABATE
                                     AND RA.ID_TIPIFICACAO IN (SELECT ID_TIPIFICACAO_GADO
                                                                 FROM ZORVA_PEC.TIPIFICACAO_GADO
                                                                WHERE GRAXARIA = 1)
                                     AND RA.ID_ESPECIE IN (SELECT ID_ESPECIE_GADO
                                                             FROM ZORVA_PEC.ESPECIE_GADO
                                                            WHERE SEXO = 'M'))
                       END QTDE_GRAXA_BOI,
                       CASE WHEN B.ACERTADO = 0 THEN 0
                            WHEN B.GRAXA_PROPRIA = 1 THEN COALESCE(B.QTDE_GRAXA_VACA, 0)
                            ELSE (SELECT COUNT(*)
                                    FROM ZORVA_PEC.REGISTRO_ABATE RA
                                   WHERE RA.ID_LOTE_ABATE = B.ID_LOTE_ABATE
                                     AND RA.ID_TIPIFICACAO IN (SELECT ID_TIPIFICACAO_GADO
                                                                 FROM ZORVA_PEC.TIPIFICACAO_GADO
                                                                WHERE GRAXARIA = 1)
                                     AND RA.ID_ESPECIE IN (SELECT ID_ESPECIE_GADO
                                                             FROM ZORVA_PEC.ESPECIE_GADO
                                                            WHERE SEXO = 'F'))
                       END QTDE_GRAXA_VACA,
                       B.SIF
                  FROM (SELECT DISTINCT L.ID_LOTE_ABATE,
                               L.DATA,
                               L.NUMERO_LOTE,
                               L.SEQUENCIA,
                               L.QTDE_GRAXA_BOI,
                               L.QTDE_GRAXA_VACA,
                               CASE WHEN COALESCE(L.QTDE_GRAXA_BOI, 0) > 0
                                      OR COALESCE(L.QTDE_GRAXA_VACA, 0) > 0
                                    THEN 1 ELSE 0 END GRAXA_PROPRIA,
                               COALESCE(C.DESCRICAO, '') || ' - ' || COALESCE(C.UF, '') PROCEDENCIA,
                               E.NOME,
                               E.FANTASIA,
                               EMP.SIF,
                               CASE WHEN EXISTS (SELECT 1
                                                   FROM ZORVA_PEC.ACERTO_LOTE AL
                                                   LEFT JOIN ZORVA_PEC.ACERTO AC ON AC.ID_ACERTO = AL.ID_ACERTO
                                                  WHERE AL.ID_LOTE_ABATE = L.ID_LOTE_ABATE
                                                    AND (AC.ID_PROPRIEDADE_RURAL IS NULL
                                                         OR AC.ID_PROPRIEDADE_RURAL = PR.ID_PROPRIEDADE_RURAL))
                                    THEN 1 ELSE 0 END ACERTADO
                          FROM ZORVA_PEC.LOTE_ABATE L
                          JOIN ZORVA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
                          JOIN ZORVA_PEC.NOTA_FISCAL_PRODUTOR NF ON NF.ID_ORDEM_COMPRA_GADO = OC.ID_ORDEM_COMPRA_GADO
                          JOIN ZORVA_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = NF.ID_PROPRIEDADE_RURAL
                          JOIN ZORVA_VEN.ENTIDADE E ON E.ID_ENTIDADE = PR.ID_ENTIDADE
                          LEFT JOIN ZORVA_FIN.CEP CE ON CE.CEP = PR.CEP
                          LEFT JOIN ZORVA_FIN.CIDADE C ON C.ID_CIDADE = CE.CODIGO_CIDADE
                          JOIN ZORVA_FIS.EMPRESA EMP ON EMP.CODIGO_EMPRESA = OC.CODIGO_EMPRESA
                         WHERE OC.CODIGO_EMPRESA = :CODIGO_EMPRESA
                           AND trunc(L.DATA_INICIO) BETWEEN :DATA_INICIO AND :DATA_FIM
                           AND L.SITUACAO_LOTE = 'C'
                           AND EXISTS (SELECT 1
                                         FROM ZORVA_PEC.ACERTO A
                                        WHERE A.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
                                          AND A.DATA = trunc(L.DATA_INICIO)
                                          AND A.CANCELADO = 0)) B)
         GROUP BY NOME, FANTASIA, NUMERO_LOTE, SEQUENCIA, DATA, PROCEDENCIA, SIF)
 ORDER BY DATA, DECODE(:ORDENACAO, 0, LOTE, SEQUENCIA), PROCEDENCIA,
          LOTE, SEQUENCIA, NOME, PROPRIETARIO, SIF)");
    return sql;
}

// Three branches over the settled lots of the period: counted rendering records for lots without
// counts of their own, then the lots' own male and female counts. The lot names no species for
// its female rendering heads, so that row says "VACA". The rows come by day and lot; species and
// heads order the rows of one lot the same way on every backend.
const QStringList &renderingSummarySql()
{
    static const QStringList sql = lines(R"(
SELECT L.NUMERO_LOTE NUMERO_LOTE,
       EG.DESCRICAO DESCRICAO,
       L.DATA DATA,
       COUNT(*) QTDE_CABECAS
  FROM ZORVA_PEC.LOTE_ABATE L
  JOIN ZORVA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  JOIN ZORVA_PEC.REGISTRO_ABATE RA ON RA.ID_LOTE_ABATE = L.ID_LOTE_ABATE
  JOIN ZORVA_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = RA.ID_ESPECIE
 WHERE OC.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND trunc(L.DATA_INICIO) BETWEEN :DATA_INICIO AND :DATA_FIM
   AND L.SITUACAO_LOTE = 'C'
   AND EXISTS (SELECT 1
                 FROM ZORVA_PEC.ACERTO A
                WHERE A.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
                  AND A.DATA = trunc(L.DATA_INICIO)
                  AND A.CANCELADO = 0)
   AND NOT (COALESCE(L.QTDE_GRAXA_BOI, 0) > 0 OR COALESCE(L.QTDE_GRAXA_VACA, 0) > 0)
   AND RA.ID_TIPIFICACAO IN (SELECT ID_TIPIFICACAO_GADO
                               FROM ZORVA_PEC.TIPIFICACAO_GADO
                              WHERE GRAXARIA = 1)
 GROUP BY L.NUMERO_LOTE, EG.DESCRICAO, L.DATA
UNION ALL
SELECT L.NUMERO_LOTE NUMERO_LOTE,
       COALESCE(EG.DESCRICAO, 'BOI') DESCRICAO,
       L.DATA DATA,
       L.QTDE_GRAXA_BOI QTDE_CABECAS
  FROM ZORVA_PEC.LOTE_ABATE L
  JOIN ZORVA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  LEFT JOIN ZORVA_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = L.ID_ESPECIE_GRAXA_MACHO
 WHERE OC.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND trunc(L.DATA_INICIO) BETWEEN :DATA_INICIO AND :DATA_FIM
   AND L.SITUACAO_LOTE = 'C'
   AND EXISTS (SELECT 1
                 FROM ZORVA_PEC.ACERTO A
                WHERE A.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
                  AND A.DATA = trunc(L.DATA_INICIO)
                  AND A.CANCELADO = 0)
   AND L.QTDE_GRAXA_BOI > 0
UNION ALL
SELECT L.NUMERO_LOTE NUMERO_LOTE,
       'VACA' DESCRICAO,
       L.DATA DATA,
       L.QTDE_GRAXA_VACA QTDE_CABECAS
  FROM ZORVA_PEC.LOTE_ABATE L
  JOIN ZORVA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
 WHERE OC.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND trunc(L.DATA_INICIO) BETWEEN :DATA_INICIO AND :DATA_FIM
   AND L.SITUACAO_LOTE = 'C'
   AND EXISTS (SELECT 1
                 FROM ZORVA_PEC.ACERTO A
                WHERE A.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
                  AND A.DATA = trunc(L.DATA_INICIO)
                  AND A.CANCELADO = 0)
   AND L.QTDE_GRAXA_VACA > 0
 ORDER BY DATA, NUMERO_LOTE, DESCRICAO, QTDE_CABECAS)");
    return sql;
}

} // namespace origin_map
