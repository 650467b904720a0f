#pragma once

#include "ReportLayout.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace kavuro::reports {

// The period a transaction report covers, as its layouts print it.
struct ReportPeriod
{
    QString start; // "DD/MM/YYYY"
    QString end;

    static ReportPeriod of(QDate from, QDate to);
};

// What the page headers print besides the layout's own captions.
struct ReportHeading
{
    QString companyName;
    ReportPeriod period;
    QDate printDate = QDate::currentDate();
    QLocale locale = QLocale();
};

// The report layouts, band by band.
namespace ReportLayouts {

ReportLayout rptTarjetas(const ReportHeading& heading); // card holder statement
ReportLayout rptCajeros(const ReportHeading& heading);  // cashier report
ReportLayout rptSucursal(const ReportHeading& heading); // branch report
ReportLayout rptNoUsado(const ReportHeading& heading);  // balance and points
// "Saldos pendientes": what is owed at the date in heading.period.end.
ReportLayout rptSaldosPendientes(const ReportHeading& heading);
// "Puntos por vencer": the cards whose points lapse in heading.period.
ReportLayout rptPuntosPorVencer(const ReportHeading& heading);

// "Datos del titular": what is held about one holder, a section per group
// (Seccion): personal data (P1, P2), consent history (K1..K5 under HK1..HK5)
// and the rows of every card held (T1..T7 under HT1..HT7).
ReportLayout rptDatosTitular(const ReportHeading& heading);

} // namespace ReportLayouts

} // namespace kavuro::reports
