// The configuration database: the parameter catalogue, the curve library's names and its points.
#include "MainForm.h"

#include "ConfigDatabase.h"
#include "ExeInfo.h"
#include "Exceptions.h"
#include "TTimer.h"
#include "ui_MainForm.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXYSeries>

namespace {
// Column lists handed to OpenQuery along with each query.
const QStringList pointsFields{QStringLiteral("ID"), QStringLiteral("ConfigID"),
                               QStringLiteral("PointNumber"), QStringLiteral("PointX"),
                               QStringLiteral("PointY")};
const QStringList sensorProfileFields{
    QStringLiteral("ID"),         QStringLiteral("SensorID"), QStringLiteral("Name"),
    QStringLiteral("DefValue"),   QStringLiteral("CurrentValue"),
    QStringLiteral("Multiplier"), QStringLiteral("Units"),    QStringLiteral("Note"),
    QStringLiteral("Readonly"),   QStringLiteral("Type"),     QStringLiteral("Length")};
const QStringList profNamesFields{QStringLiteral("ID"), QStringLiteral("Name")};

// E.g. pointsSql(3) selects the rows whose ConfigID is 3, ordered by PointNumber.
QString pointsSql(int curve)
{
    return QStringLiteral("select * from points where ConfigID = %1 order by PointNumber").arg(curve);
}

// The columns' widths: a longer text is cut as the column would hold it.
constexpr int ParamNameLength = 20;
constexpr int CurveNameLength = 80;

// An integer column; false when the row holds no 32-bit integer there.
bool intValue(const QSqlQuery &query, int column, int &value)
{
    // value is left as it was when the column holds no such integer.
    const std::optional<int> number = ConfigDatabase::IntegerValue(query.value(column));
    if (number)
        value = *number;
    return number.has_value();
}
} // namespace

// Must run before the Load methods, which use the three queries created here on the one
// connection. The file sits beside the executable, and ConfigPoints is opened on curve 1 at once.
void TMForm::OpenDatabase()
{
    ABSDatabase = std::make_unique<ConfigDatabase>();
    const QString fileName = QDir::toNativeSeparators(
        ExeInfo::executableDir() + QLatin1Char('/') + QLatin1String(ConfigDatabase::DefaultFileName));
    ABSDatabase->Open(fileName);
    ConfigPoints = std::make_unique<QSqlQuery>(ABSDatabase->database());
    SensorProfile = std::make_unique<QSqlQuery>(ABSDatabase->database());
    ProfNames = std::make_unique<QSqlQuery>(ABSDatabase->database());
    ABSDatabase->OpenQuery(*ConfigPoints, QStringLiteral("ConfigPoints"), pointsSql(1),
                              pointsFields);
}

// Every row with a valid ID p names parameter p in every sensor. For each s below MirrorOffset,
// both Sensors[s] and Sensors[s + MirrorOffset] get the name cut to 20 characters, ID p and
// NodeIndex 1. A later row with the same ID overwrites the name.
void TMForm::LoadSensorCatalogue()
{
    QSqlQuery &query = *SensorProfile;
    ABSDatabase->OpenQuery(query, QStringLiteral("SensorProfile"),
                              QStringLiteral("select * from SensorProfile order by ID"),
                              sensorProfileFields);
    const int idColumn = query.record().indexOf(QStringLiteral("ID"));
    const int nameColumn = query.record().indexOf(QStringLiteral("Name"));
    while (query.next()) {
        int p = 0;
        // A parameter number without a slot is not the model's to hold.
        if (!intValue(query, idColumn, p) || p < 0 || p >= ParamCount)
            continue;
        const QString name = query.value(nameColumn).toString().left(ParamNameLength);
        for (int s = 0; s < MirrorOffset; ++s) {
            for (strSProfile *sensor : {&Sensors[s], &Sensors[s + MirrorOffset]}) {
                strSProfileParam &slot = sensor->Params[p];
                slot.NodeIndex = 1;
                slot.ID = p;
                slot.Name = name;
            }
        }
    }
    ABSDatabase->CheckRowsRead(query, QStringLiteral("SensorProfile"));
}

// Names are collected before the combo box is touched, so when the limit is passed the query is
// finished and the exception leaves the box as it was. A name longer than 80 characters is cut.
void TMForm::LoadProfileNames()
{
    QSqlQuery &query = *ProfNames;
    ABSDatabase->OpenQuery(query, QStringLiteral("ProfNames"),
                              QStringLiteral("Select * from ProfNames order by ID"), profNamesFields);
    const int nameColumn = query.record().indexOf(QStringLiteral("Name"));
    QStringList names;
    while (query.next()) {
        if (names.size() == ConfigDatabase::MaxCurveNames) {
            query.finish();
            throw EDatabaseError(QStringLiteral("ProfNames: more than %1 curve names")
                                     .arg(ConfigDatabase::MaxCurveNames));
        }
        names.append(query.value(nameColumn).toString().left(CurveNameLength));
    }
    ABSDatabase->CheckRowsRead(query, QStringLiteral("ProfNames"));
    ui->ProfComboBox->clear();
    ui->ProfComboBox->addItems(names);
}

// n is used as the ConfigID. Series1 is padded to CurvePoints. Each row whose PointNumber, PointX
// and PointY are integers, with a number within 0..CurvePoints-1, sets that point, and a later
// duplicate number wins. The refresh timer is enabled only after CheckRowsRead returns.
void TMForm::LoadCurvePoints(int n)
{
    QSqlQuery &query = *ConfigPoints;
    ABSDatabase->OpenQuery(query, QStringLiteral("ConfigPoints"), pointsSql(n), pointsFields);
    const int numberColumn = query.record().indexOf(QStringLiteral("PointNumber"));
    const int xColumn = query.record().indexOf(QStringLiteral("PointX"));
    const int yColumn = query.record().indexOf(QStringLiteral("PointY"));

    QList<QPointF> points = Series1->points();
    while (points.size() < CurvePoints)
        points.append(QPointF(0, 0));
    // The series is not emptied first: a point the curve does not name keeps what it had.
    while (query.next()) {
        int number = 0, x = 0, y = 0;
        if (!intValue(query, numberColumn, number) || number < 0 || number >= CurvePoints)
            continue;
        if (!intValue(query, xColumn, x) || !intValue(query, yColumn, y))
            continue;
        points[number] = QPointF(x, y);
    }
    ABSDatabase->CheckRowsRead(query, QStringLiteral("ConfigPoints"));
    Series1->replace(points);
    RefreshTimer->setEnabled(true);
}

void TMForm::ProfComboBoxChange(QObject *)
{
    // The combo's index is passed as the ConfigID, so index 2 loads ConfigID 2.
    LoadCurvePoints(ui->ProfComboBox->currentIndex());
}

// The handler is called directly so that the first entry's points load here; with no names the
// index stays -1, and ConfigID -1 is queried.
void TMForm::SelectFirstCurve()
{
    LoadProfileNames();
    ui->ProfComboBox->setCurrentIndex(0);
    ProfComboBoxChange(ui->ProfComboBox);
}
