/*
 * Builds lists of SQL statements that replace a table of the database with a view that is slow,
 * endless or costly to compile. Each list first drops the table so the view can take its name, and
 * the lists are run after the installation's SQL. pointsOfOneRow is the one-row points view that
 * repeatedCharacters fills with an expression. manyCostlyExpressions and nestedViews create helper
 * views before their final points view.
 */
#include "HostileViews.h"

QStringList slowView(const QString &table, const QString &columns)
{
    // The recursive CTE has no stop condition, so the view yields rows without end. The where
    // clause holds for every row, yet it forces a trim of a long run of 'z' plus n against a set
    // of 'y' and 'z' characters, so every row is costly.
    return {QStringLiteral("drop table %1").arg(table),
            QStringLiteral("create view %1 as with recursive r(n) as (select 0 union all "
                           "select n + 1 from r) select %2 from r "
                           "where length(trim(replace(hex(zeroblob(1800)), '0', 'z') || n, "
                           "replace(hex(zeroblob(150)), '0', 'y') || 'z')) >= 0")
                .arg(table, columns)};
}

QStringList pointsOfOneRow(const QString &pointX)
{
    // The columns and the ConfigID of 1 match what is read from points, so a read of curve 1 finds
    // this single row.
    return {QStringLiteral("drop table points"),
            QStringLiteral("create view points as select 1 as ID, 1 as ConfigID, 0 as PointNumber, "
                           "%1 as PointX, 0 as PointY")
                .arg(pointX)};
}

QStringList repeatedCharacters(const QString &function)
{
    QStringList calls;
    // The letters 'a' to 'j' give ten calls, e.g. printf('%.*c', 2147483647, 'a'). They are joined
    // with || inside a single length().
    for (char c = 'a'; c < 'k'; ++c)
        calls << QStringLiteral("%1('%.*c', 2147483647, '%2')").arg(function).arg(QLatin1Char(c));
    return pointsOfOneRow("length(" + calls.join(" || ") + ")");
}

QStringList manyCostlyExpressions()
{
    // Thirty views w0..w29 of 130 trim calls each are cross-joined in one points view, so
    // preparing it expands all 3900 calls into one statement.
    QStringList sql{QStringLiteral("drop table points")}, names, columns;
    for (int v = 0; v < 30; ++v) {
        QStringList calls;
        for (int k = 0; k < 130; ++k)
            calls << QStringLiteral("trim(a, b || '%1_%2')").arg(v).arg(k);
        sql << QStringLiteral("create view w%1 as select %2 as c from (select "
                              "replace(hex(zeroblob(1800)), '0', 'z') as a, "
                              "replace(hex(zeroblob(150)), '0', 'y') || 'z' as b)")
                   .arg(v)
                   .arg(calls.join(" || "));
        names << QStringLiteral("w%1").arg(v);
        columns << QStringLiteral("w%1.c").arg(v);
    }
    sql << QStringLiteral("create view points as select 1 as ID, 1 as ConfigID, 0 as PointNumber, "
                          "length(%1) as PointX, 0 as PointY from %2")
               .arg(columns.join(" || "), names.join(", "));
    return sql;
}

QStringList nestedViews()
{
    // v0 is 300 copies of the single value of table n. Each v%1 joins v%2 with itself, so
    // expanding v11 reaches 2^11 = 2048 copies of v0 while still yielding one row.
    QStringList columns;
    for (int c = 0; c < 300; ++c)
        columns << QStringLiteral("n as c%1").arg(c);
    QStringList sql{QStringLiteral("drop table points"), QStringLiteral("create table n (n)"),
                    QStringLiteral("insert into n values (1)"),
                    QStringLiteral("create view v0 as select %1 from n").arg(columns.join(", "))};
    for (int v = 1; v <= 11; ++v)
        sql << QStringLiteral("create view v%1 as select x.* from v%2 x, v%2 y").arg(v).arg(v - 1);
    sql << QStringLiteral("create view points as select 1 as ID, 1 as ConfigID, 0 as PointNumber, "
                          "c0 as PointX, 0 as PointY from v11");
    return sql;
}
