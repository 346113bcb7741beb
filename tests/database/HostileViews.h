#pragma once

#include <QString>
#include <QStringList>

// Statements that replace a table of the installation's database by a view that would hold the
// start-up, to follow the installation's SQL.

// A view of endless rows, each of which costs the engine about two milliseconds in a few dozen
// steps (a trim of a value near the length limit): the step budget alone would let one statement
// run for half an hour.
QStringList slowView(const QString &table, const QString &columns);

// The points view as one row whose PointX is what the expression gives.
QStringList pointsOfOneRow(const QString &pointX);

// Ten calls of printf or format in one step, each repeating a %c as often as the precision says,
// whatever the length limit: seconds a call.
QStringList repeatedCharacters(const QString &function);

// Views of a hundred trim() calls each on values near the length limit, joined into one row: a
// statement on it works them all off before its first step, seconds without a check between.
QStringList manyCostlyExpressions();

// Each view joins the one before it with itself, all of them three hundred columns wide: the
// engine expands them while it compiles, for most of a minute before its first step.
QStringList nestedViews();
